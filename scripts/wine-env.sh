#!/usr/bin/env bash
# Sourced by the scripts that run Win32 programs: a Wine prefix of the
# project's own, made once, quiet and headless.
#
# Usage: source scripts/wine-env.sh   (run on its own, it answers --help only)
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  source "$(dirname "$0")/usage.sh"
  usage_error "is sourced, not run"
fi
root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX="$root/build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix (once)"
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
fi
