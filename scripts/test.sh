#!/usr/bin/env bash
# Runs every test: the native build, the native build under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the Win32 build under Wine. Installs
# what is missing first. CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL
# set the number of jobs (default: every core).
#
# Usage: scripts/test.sh
set -euo pipefail
source "$(dirname "$0")/usage.sh"
[ $# = 0 ] || usage_error "takes no argument: $1"
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh

echo "== layers"
scripts/check-layers.py --self-test
scripts/check-layers.py

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

for kind in native sanitize; do
  echo "== $kind build"
  scripts/build.sh "$kind"
  echo "== $kind tests"
  ctest --test-dir "build/$kind" --output-on-failure \
    -j "${CTEST_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"
done

echo "== win32 build"
scripts/build.sh win32
echo "== win32 tests (under Wine)"
source scripts/wine-env.sh
# One Wine program at a time: concurrent first starts of a prefix fail.
ctest --test-dir build/win32 --output-on-failure -j 1
wineserver -w
