#!/usr/bin/env bash
# Builds the release in one go: installs what is missing, builds the Win32
# preset, packs the stripped tessaly_com.dll, the user's read-me, the
# changelog and the licence into build/release/tessaly_com-<version>-win32.zip
# with its SHA-256 beside it (tessaly_com-<version>-win32.zip.sha256, for
# sha256sum -c), checks the packed DLL's file under Wine, and ends with the
# zip's path, the zip's and the DLL's SHA-256.
#
# The zip's entries carry the time of the last commit (SOURCE_DATE_EPOCH,
# unless it is set already) in a fixed order, so the same sources give the
# same zip, byte for byte.
#
# scripts/release.sh --verify builds the last commit twice instead, from two
# clones at different paths, one after the other, under different time zones
# and umasks, and fails unless both give the same DLL and the same zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The files of the zip, in their order.
package_files=(tessaly_com.dll README.txt CHANGELOG.txt LICENSE.txt)

release() {
  scripts/install-deps.sh >&2
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || {
      echo "release: no git history to take the time from; set SOURCE_DATE_EPOCH" >&2
      exit 2
    }
  fi
  export SOURCE_DATE_EPOCH
  scripts/build.sh win32 >&2

  local version zip_name out
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win32/CMakeCache.txt)
  zip_name="tessaly_com-$version-win32.zip"
  out="$root/build/release"
  rm -rf "$out"
  # strip writes SOURCE_DATE_EPOCH, or else the current time, into the PE
  # header; 0 leaves the header as the linker wrote it, with no time in it.
  SOURCE_DATE_EPOCH=0 cmake --install build/win32 --prefix "$out/stage" --strip >&2
  scripts/pack-zip.py "$out/$zip_name" "${package_files[@]/#/$out/stage/}"
  (cd "$out" && sha256sum "$zip_name" >"$zip_name.sha256" && sha256sum -c --quiet "$zip_name.sha256")

  # What the zip holds, unpacked again: every file there, and the DLL, a
  # stripped copy of the tested one, passes the checks of its file.
  local check="$out/check"
  mkdir -p "$check"
  (cd "$check" && cmake -E tar xf "$out/$zip_name")
  for file in "${package_files[@]}"; do
    [ -f "$check/$file" ] || { echo "release: $file is missing from $zip_name" >&2; exit 1; }
  done
  source scripts/wine-env.sh >&2
  if ! TESSALY_RELEASE_DLL=$(winepath -w "$check/tessaly_com.dll") \
    wine build/win32/bin/release_test.exe --gtest_filter='ReleaseFileTest.*' >"$out/check.log" 2>&1; then
    cat "$out/check.log" >&2
    echo "release: the packed tessaly_com.dll fails its checks" >&2
    exit 1
  fi
  wineserver -w

  echo "$out/$zip_name"
  cat "$out/$zip_name.sha256"
  (cd "$check" && sha256sum tessaly_com.dll)
  rm -rf "$check" "$out/stage" "$out/check.log"
}

verify() {
  local head work
  head=$(git rev-parse HEAD)
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release --verify: builds commit $head; changes not committed are not in it" >&2
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-verify.XXXXXX")
  # Paths of different lengths, so that a path in the bytes would show.
  local first="$work/a" second="$work/b/the-second-clone"
  local clone
  for clone in "$first" "$second"; do
    git clone -q "$root" "$clone"
    git -C "$clone" -c advice.detachedHead=false checkout -q "$head"
  done

  echo "== release of $head in $first" >&2
  (cd "$first" && umask 022 && env -u SOURCE_DATE_EPOCH TZ=UTC scripts/release.sh) >"$work/a.out"
  echo "== release of $head in $second" >&2
  (cd "$second" && umask 077 && env -u SOURCE_DATE_EPOCH TZ=Pacific/Kiritimati \
    scripts/release.sh) >"$work/b.out"

  local zip_a zip_b
  zip_a=$(head -n 1 "$work/a.out")
  zip_b=$(head -n 1 "$work/b.out")
  mkdir -p "$work/dll-a" "$work/dll-b"
  (cd "$work/dll-a" && cmake -E tar xf "$zip_a" tessaly_com.dll)
  (cd "$work/dll-b" && cmake -E tar xf "$zip_b" tessaly_com.dll)

  local same=1
  cmp "$work/dll-a/tessaly_com.dll" "$work/dll-b/tessaly_com.dll" >&2 || same=0
  cmp "$zip_a" "$zip_b" >&2 || same=0
  # Each clone's checksum file also fits the other clone's zip.
  (cd "$(dirname "$zip_b")" && sha256sum -c "$zip_a.sha256") >&2 || same=0
  (cd "$(dirname "$zip_a")" && sha256sum -c "$zip_b.sha256") >&2 || same=0
  if [ $same = 0 ]; then
    echo "release --verify: the two builds differ; both are kept in $work" >&2
    exit 1
  fi
  echo "release --verify: the DLL and the zip are byte for byte the same in both builds" >&2
  tail -n 2 "$work/a.out"
  rm -rf "$work"
}

case "${1:-}" in
  "") release ;;
  --verify) verify ;;
  *) echo "usage: scripts/release.sh [--verify]" >&2; exit 2 ;;
esac
