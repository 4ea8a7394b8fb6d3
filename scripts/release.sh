#!/usr/bin/env bash
# Builds the release package in one go: installs what is missing, builds the
# Win32 configuration, packs tessaly_com.dll (stripped), the user's read-me
# and the licence into build/release/tessaly_com-<version>-win32.zip, checks
# the packed DLL's file (exports, imports, version) under Wine, and prints
# the zip's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh >&2
scripts/build.sh win32 >&2

out="$root/build/release"
rm -rf "$out"
(cd build/win32 && cpack -G ZIP -B "$out" >&2)
zip=$(ls "$out"/tessaly_com-*-win32.zip)

# The packed DLL is a stripped copy of the tested one: check its file again.
check="$out/check"
mkdir -p "$check"
(cd "$check" && cmake -E tar xf "$zip")
source scripts/wine-env.sh >&2
if ! TESSALY_RELEASE_DLL=$(winepath -w "$check/tessaly_com.dll") \
  wine build/win32/bin/release_test.exe --gtest_filter='ReleaseFileTest.*' >"$out/check.log" 2>&1; then
  cat "$out/check.log" >&2
  echo "release: the packed tessaly_com.dll fails its checks" >&2
  exit 1
fi
wineserver -w
rm -rf "$check" "$out/_CPack_Packages" "$out/check.log"
echo "$zip"
