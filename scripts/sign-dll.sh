#!/usr/bin/env bash
# Authenticode signatures on the release's DLL, made and checked with
# osslsigncode.
#
#   scripts/sign-dll.sh sign CERT.pem KEY.pem IN.dll OUT.dll
#                       [--passphrase-file FILE] [--timestamp URL]
#
# signs IN.dll with SHA-256 into OUT.dll and fails unless OUT.dll with its
# signature removed is IN.dll, byte for byte: signing only appends the
# signature and fills in the header's checksum and its pointer to the
# signature. CERT.pem holds the signing certificate (and any intermediate
# certificates after it). The key stays in its file, which must lie outside
# the source tree; osslsigncode reads it from there. Its passphrase, if it has
# one, comes from FILE, else from the environment (TESSALY_SIGN_PASSPHRASE),
# else osslsigncode asks for it on the terminal: never from the command line,
# where every user of the machine could read it. With --timestamp the RFC 3161
# time-stamp service at URL countersigns the signature, which keeps it valid
# after the certificate has expired.
#
#   scripts/sign-dll.sh check SIGNED.dll UNSIGNED.dll CERT.pem
#
# checks that the signature of SIGNED.dll verifies against CERT.pem (the
# signing certificate when it is its own issuer, else the certificate of the
# authority at the root of its chain, or a bundle of such certificates) and
# that SIGNED.dll with its signature removed is UNSIGNED.dll, byte for byte.
# Prints one line for each with the SHA-256 of the files; fails when either
# check fails.
#
# OSSLSIGNCODE names the program (default: osslsigncode).
set -euo pipefail
source "$(dirname "$0")/usage.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
osslsigncode=${OSSLSIGNCODE:-osslsigncode}

usage() { usage_error "the arguments do not fit its usage"; }

sha256() { sha256sum "$1" | cut -d ' ' -f 1; }

sign() {
  [ $# -ge 4 ] || usage
  local cert=$1 key=$2 in=$3 out=$4
  shift 4
  local passphrase_file="" timestamp=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --passphrase-file) [ $# -ge 2 ] || usage; passphrase_file=$2; shift 2 ;;
      --timestamp) [ $# -ge 2 ] || usage; timestamp=$2; shift 2 ;;
      *) usage ;;
    esac
  done
  local file
  for file in "$cert" "$key" "$in" ${passphrase_file:+"$passphrase_file"}; do
    [ -f "$file" ] || { echo "sign-dll: no file $file" >&2; exit 2; }
  done
  case "$(realpath "$key")" in
    "$(realpath "$root")"/*)
      echo "sign-dll: the key $key lies in the source tree; keep it outside" >&2
      exit 2
      ;;
  esac

  local args=(sign -h sha256 -n tessaly_com -certs "$cert" -key "$key")
  [ -z "$timestamp" ] || args+=(-ts "$timestamp")
  rm -f "$out"
  local status=0
  # osslsigncode's report goes to the log; it names the files, never the key's
  # contents or its passphrase.
  if [ -n "$passphrase_file" ]; then
    "$osslsigncode" "${args[@]}" -readpass "$passphrase_file" -in "$in" -out "$out" >&2 || status=$?
  elif [ -n "${TESSALY_SIGN_PASSPHRASE:-}" ]; then
    # printf is a shell builtin: the passphrase reaches osslsigncode through a
    # pipe, and no command line holds it.
    "$osslsigncode" "${args[@]}" -readpass <(printf '%s' "$TESSALY_SIGN_PASSPHRASE") \
      -in "$in" -out "$out" >&2 || status=$?
  else
    "$osslsigncode" "${args[@]}" -in "$in" -out "$out" >&2 || status=$?
  fi
  if [ $status != 0 ] || [ ! -f "$out" ]; then
    rm -f "$out"
    echo "sign-dll: signing $in failed" >&2
    exit 1
  fi

  local removed
  removed=$(mktemp "${TMPDIR:-/tmp}/tessaly-unsigned.XXXXXX")
  rm -f "$removed"
  if ! "$osslsigncode" remove-signature -in "$out" -out "$removed" >/dev/null ||
    ! cmp -s "$removed" "$in"; then
    rm -f "$removed" "$out"
    echo "sign-dll: $out without its signature is not $in; is the file's size a multiple of 8?" >&2
    exit 1
  fi
  rm -f "$removed"
}

check() {
  [ $# = 3 ] || usage
  local signed=$1 unsigned=$2 cert=$3
  local file
  for file in "$signed" "$unsigned" "$cert"; do
    [ -f "$file" ] || { echo "sign-dll: no file $file" >&2; exit 2; }
  done
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-check.XXXXXX")
  local name signed_sha unsigned_sha ok=1
  name=$(basename "$signed")
  signed_sha=$(sha256 "$signed")
  unsigned_sha=$(sha256 "$unsigned")

  if "$osslsigncode" verify -CAfile "$cert" -in "$signed" >"$work/verify.log" 2>&1; then
    echo "signature: $name (SHA-256 $signed_sha) verifies against $cert"
  else
    cat "$work/verify.log" >&2
    echo "signature: $name (SHA-256 $signed_sha) FAILS to verify against $cert"
    ok=0
  fi

  if ! "$osslsigncode" remove-signature -in "$signed" -out "$work/removed.dll" \
    >"$work/remove.log" 2>&1; then
    cat "$work/remove.log" >&2
    echo "sources: $name (SHA-256 $signed_sha) has no signature to remove;" \
      "the sources build SHA-256 $unsigned_sha"
    ok=0
  else
    local removed_sha
    removed_sha=$(sha256 "$work/removed.dll")
    if cmp -s "$work/removed.dll" "$unsigned"; then
      echo "sources: $name without its signature (SHA-256 $removed_sha) is the DLL" \
        "the sources build (SHA-256 $unsigned_sha)"
    else
      echo "sources: $name without its signature (SHA-256 $removed_sha) DIFFERS from the DLL" \
        "the sources build (SHA-256 $unsigned_sha)"
      ok=0
    fi
  fi
  rm -rf "$work"
  [ $ok = 1 ]
}

case "${1:-}" in
  sign) shift; sign "$@" ;;
  check) shift; check "$@" ;;
  *) usage ;;
esac
