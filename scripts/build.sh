#!/usr/bin/env bash
# Builds one configuration into build/<name>: native (default), sanitize or
# win32. Usage: scripts/build.sh [native|sanitize|win32]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-native}
jobs=$(nproc 2>/dev/null || echo 2)

case "$kind" in
  native) args=() ;;
  sanitize) args=(-DTESSALY_SANITIZE=ON) ;;
  win32) args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake") ;;
  *) echo "unknown build: $kind (native, sanitize or win32)" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$root/build/$kind" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${args[@]}" >/dev/null
cmake --build "$root/build/$kind" -j "$jobs"
