#!/usr/bin/env bash
# Sourced at the top of each script, before it does anything: its usage is
# the comment block that opens the script (one text for --help and for a
# wrong argument). --help and -h print it on standard output and end the
# script with 0; usage_error prints a problem and the usage on standard error
# and ends it with 2.
#
# Usage, in a script of scripts/: source "$(dirname "$0")/usage.sh"
#        then, for a wrong argument: usage_error "PROBLEM"

usage_text() {
  awk 'NR == 1 && /^#!/ { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0"
}

usage_error() {
  echo "${0##*/}: $1" >&2
  usage_text >&2
  exit 2
}

case "${1:-}" in
  -h | --help) usage_text; exit 0 ;;
esac
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  usage_error "is sourced, not run"
fi
