#!/usr/bin/env bash
# Builds the release in one go: installs what is missing, builds the Win32
# preset and packs it with scripts/pack-release.sh into
# build/release/tessaly_com-<version>-win32.zip, with its SHA-256 beside it
# (tessaly_com-<version>-win32.zip.sha256, for sha256sum -c), checking the
# packed DLL under Wine; ends with the zip's path, the zip's and the DLL's
# SHA-256.
#
#   scripts/release.sh [--sign CERT.pem KEY.pem [--passphrase-file FILE]
#                       [--timestamp URL]]
#
# With --sign the DLL in the zip carries an Authenticode signature made with
# the given certificate and key (scripts/sign-dll.sh); without it, none.
#
# The zip's entries carry the time of the last commit (SOURCE_DATE_EPOCH,
# unless it is set already) in a fixed order, so the same sources give the
# same zip, byte for byte; a signed zip differs from that only by the DLL's
# signature.
#
#   scripts/release.sh --verify [SIGNED.zip --cert CERT.pem]
#
# builds the last commit twice instead, from two clones at different paths,
# one after the other, under different time zones and umasks, and fails unless
# both give the same DLL and the same zip. Given a signed zip, it also checks
# that zip's DLL against the DLL the clones built: its signature verifies
# against CERT.pem, and without its signature it is that DLL, byte for byte.
#
#   scripts/release.sh --verify-signed SIGNED.zip --cert CERT.pem
#
# does that check against one clone's build alone, for a zip someone
# downloaded.
set -euo pipefail
source "$(dirname "$0")/usage.sh"
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { usage_error "the arguments do not fit its usage"; }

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
  scripts/pack-release.sh build/win32 build/release "$@"
}

# Releases the last commit in a fresh clone at $1, with the umask $2 and the
# time zone $3; the clone's output goes to $1.out.
release_in_clone() {
  local clone=$1 mask=$2 zone=$3 head
  head=$(git rev-parse HEAD)
  git clone -q "$root" "$clone"
  git -C "$clone" -c advice.detachedHead=false checkout -q "$head"
  echo "== release of $head in $clone" >&2
  (cd "$clone" && umask "$mask" && env -u SOURCE_DATE_EPOCH TZ="$zone" scripts/release.sh) \
    >"$clone.out"
}

# Unpacks the DLL of the zip $1 into the folder $2.
unpack_dll() {
  mkdir -p "$2"
  (cd "$2" && cmake -E tar xf "$1" tessaly_com.dll)
  [ -f "$2/tessaly_com.dll" ] || { echo "release: $1 holds no tessaly_com.dll" >&2; exit 1; }
}

warn_uncommitted() {
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release: builds commit $(git rev-parse HEAD); changes not committed are not in it" >&2
  fi
}

# Checks the DLL of the signed zip $1 against the certificate $2 and the DLL
# the sources built, $3; the folder $4 is kept for the failure's report.
check_signed() {
  unpack_dll "$1" "$4/signed"
  scripts/sign-dll.sh check "$4/signed/tessaly_com.dll" "$3" "$2" || {
    echo "release: $1 fails its check; the builds are kept in $4" >&2
    exit 1
  }
}

# The signed zip and the certificate, $1 and $2, are optional.
verify() {
  local signed_zip=${1:-} cert=${2:-}
  warn_uncommitted
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-verify.XXXXXX")
  # Paths of different lengths, so that a path in the bytes would show.
  local first="$work/a" second="$work/b/the-second-clone"
  mkdir -p "$work/b"
  release_in_clone "$first" 022 UTC
  release_in_clone "$second" 077 Pacific/Kiritimati

  local zip_a zip_b
  zip_a=$(head -n 1 "$first.out")
  zip_b=$(head -n 1 "$second.out")
  unpack_dll "$zip_a" "$work/dll-a"
  unpack_dll "$zip_b" "$work/dll-b"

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
  tail -n 2 "$first.out"
  if [ -n "$signed_zip" ]; then
    check_signed "$signed_zip" "$cert" "$work/dll-a/tessaly_com.dll" "$work"
  fi
  rm -rf "$work"
}

# The signed zip $1 against the certificate $2.
verify_signed() {
  local signed_zip=$1 cert=$2
  warn_uncommitted
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-verify.XXXXXX")
  release_in_clone "$work/clone" 022 UTC
  unpack_dll "$(head -n 1 "$work/clone.out")" "$work/built"
  check_signed "$signed_zip" "$cert" "$work/built/tessaly_com.dll" "$work"
  rm -rf "$work"
}

# The files named on the command line are the caller's: their paths are made
# absolute before the script moves to the sources.
mode=${1:-}
[ $# = 0 ] || shift
args=()
case "$mode" in
  "") mode=release ;;
  --sign)
    mode=release
    [ $# -ge 2 ] || usage
    args=(--sign "$(realpath -m "$1")" "$(realpath -m "$2")")
    shift 2
    while [ $# -gt 0 ]; do
      [ $# -ge 2 ] || usage
      case "$1" in
        --passphrase-file) args+=("$1" "$(realpath -m "$2")") ;;
        --timestamp) args+=("$1" "$2") ;;
        *) usage ;;
      esac
      shift 2
    done
    ;;
  --verify | --verify-signed)
    if [ $# -gt 0 ] || [ "$mode" = --verify-signed ]; then
      [ $# = 3 ] && [ "$2" = --cert ] || usage
      args=("$(realpath -m "$1")" "$(realpath -m "$3")")
      # Before the builds, which take minutes.
      for file in "${args[@]}"; do
        [ -f "$file" ] || { echo "release: no file $file" >&2; exit 2; }
      done
    fi
    ;;
  *) usage ;;
esac
cd "$root"
case "$mode" in
  release) release "${args[@]}" ;;
  --verify) verify "${args[@]}" ;;
  --verify-signed) verify_signed "${args[@]}" ;;
esac
