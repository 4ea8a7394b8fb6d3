#!/usr/bin/env bash
# Packs the release from a built Win32 build folder (scripts/release.sh builds
# it first): installs the package's files, strips the DLL, signs it when
# asked, packs tessaly_com.dll, the user's read-me, the changelog and the
# licence into OUT_DIR/tessaly_com-<version>-win32.zip with its SHA-256
# beside it (tessaly_com-<version>-win32.zip.sha256, for sha256sum -c), and
# checks what it packed. Ends with the zip's path, the zip's and the DLL's
# SHA-256.
#
# Usage: SOURCE_DATE_EPOCH=SECONDS scripts/pack-release.sh BUILD_DIR OUT_DIR
#          [--sign CERT.pem KEY.pem [--passphrase-file FILE] [--timestamp URL]]
#
# OUT_DIR is emptied first. --sign and what follows it are scripts/sign-dll.sh
# sign's: the zip then holds the signed DLL, and its checksum covers that zip.
set -euo pipefail
source "$(dirname "$0")/usage.sh"
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { usage_error "the arguments do not fit its usage"; }
[ $# -ge 2 ] || usage
build=$(cd "$1" && pwd)
out=$2
shift 2
sign_args=()
if [ $# -gt 0 ]; then
  [ "$1" = --sign ] && [ $# -ge 3 ] || usage
  sign_args=("$2" "$3")
  shift 3
  sign_args+=("$@")
fi

# The files of the zip, in their order.
package_files=(tessaly_com.dll README.txt CHANGELOG.txt LICENSE.txt)
# What release_test checks on the packed DLL: everything but the thousands of
# reloads, which take long and which the test command runs on the build's
# own DLL, of which this is a stripped copy, and the checks of tessaly-host.exe,
# which the zip does not hold.
packed_dll_checks='-*ReloadTest.*:ToolFileTest.*'

cache="$build/CMakeCache.txt"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cache")
objcopy=$(sed -n 's/^CMAKE_OBJCOPY:FILEPATH=//p' "$cache")
[ -n "$version" ] && [ -n "$objcopy" ] || {
  echo "pack-release: $build is no configured Win32 build folder" >&2
  exit 2
}
zip_name="tessaly_com-$version-win32.zip"
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage="$out/stage"
cmake --install "$build" --prefix "$stage" >&2

# Stripped as strip would, and with the eight-character section names of a
# plain PE image. The build's debugging information makes the linker keep
# longer names (.eh_frame), which need a COFF string table after the image;
# its 14 bytes left the file's size off a multiple of 8, where a signature
# must start, so that signing padded the file and the signed file without its
# signature was no longer this one. objcopy writes the header's checksum of
# the new file (release_test checks it) and, with SOURCE_DATE_EPOCH at 0,
# leaves the header with no time in it, as the linker wrote it.
SOURCE_DATE_EPOCH=0 "$objcopy" --strip-all --long-section-names disable "$stage/tessaly_com.dll"

if [ ${#sign_args[@]} -gt 0 ]; then
  "$root/scripts/sign-dll.sh" sign "${sign_args[@]:0:2}" "$stage/tessaly_com.dll" \
    "$stage/tessaly_com.signed.dll" "${sign_args[@]:2}"
  mv "$stage/tessaly_com.signed.dll" "$stage/tessaly_com.dll"
fi

"$root/scripts/pack-zip.py" "$out/$zip_name" "${package_files[@]/#/$stage/}"
(cd "$out" && sha256sum "$zip_name" >"$zip_name.sha256" && sha256sum -c --quiet "$zip_name.sha256")

# What the zip holds, unpacked again: every file there, and the DLL passing
# the release checks from a folder where it sits beside release_test and the
# add-on stand-ins, as the build's own DLL does in the build's folder.
check="$out/check"
mkdir -p "$check"
(cd "$check" && cmake -E tar xf "$out/$zip_name")
for file in "${package_files[@]}"; do
  [ -f "$check/$file" ] || { echo "pack-release: $file is missing from $zip_name" >&2; exit 1; }
done
run="$out/check-run"
mkdir -p "$run"
cp "$build/bin/release_test.exe" "$build/bin/orveladdon.dll" "$build/bin/tarnwell.dll" "$run/"
cp -R "$build/bin/variants" "$run/"
cp "$check/tessaly_com.dll" "$run/"
source "$root/scripts/wine-env.sh" >&2
if ! (cd "$run" && wine release_test.exe --gtest_filter="$packed_dll_checks") >"$out/check.log" 2>&1; then
  cat "$out/check.log" >&2
  echo "pack-release: the packed tessaly_com.dll fails its checks" >&2
  exit 1
fi
wineserver -w

echo "$out/$zip_name"
cat "$out/$zip_name.sha256"
(cd "$check" && sha256sum tessaly_com.dll)
rm -rf "$check" "$run" "$stage" "$out/check.log"
