#!/usr/bin/env bash
# Builds one configure preset of CMakePresets.json into build/<name>: native
# (default), sanitize or win32.
#
# Usage: scripts/build.sh [native|sanitize|win32]
#
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs (default: every core).
set -euo pipefail
source "$(dirname "$0")/usage.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-native}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

case "$kind" in
  native | sanitize | win32) ;;
  *) usage_error "unknown build: $kind (native, sanitize or win32)" ;;
esac
[ $# -le 1 ] || usage_error "one build at a time"

cd "$root"
cmake --preset "$kind" >/dev/null
cmake --build --preset "$kind" -j "$jobs"
