#!/usr/bin/env bash
# Soaks the plug-in module: REQUESTS requests (default 100,000) in one process
# over the bundled site, every ending in turn, with a finished download after
# every few; the plug-in loads and releases its add-on libraries on every
# request, as in a host. Prints the private memory every 10,000 requests and,
# before and after the requests and after unloading the module, the next
# thread-local storage slot, the open handles (descriptors natively), the
# threads and the add-on libraries still loaded (none is the sound answer),
# then the time the soak took. Not part of the test command.
#
# Usage: scripts/soak.sh [--win32] [REQUESTS]
#   natively: tessaly_com.so (build/native)
#   --win32:  tessaly_com.dll under Wine (build/win32)
set -euo pipefail
source "$(dirname "$0")/usage.sh"
root=$(cd "$(dirname "$0")/.." && pwd)

kind=native
if [ "${1:-}" = --win32 ]; then
  kind=win32
  shift
fi
requests=${1:-100000}
[ $# -le 1 ] && [[ "$requests" =~ ^[0-9]+$ ]] || usage_error "not a number of requests: $*"

"$root/scripts/build.sh" "$kind" >/dev/null
manifest="$root/fixtures/site/manifest.txt"
start=$SECONDS
# The plug-in's warning box for the unsupported link is the host's: the soak
# program records it.
if [ "$kind" = win32 ]; then
  source "$root/scripts/wine-env.sh"
  wine "$root/build/win32/bin/soak.exe" "$requests" "$(winepath -w "$manifest")"
  wineserver -w
else
  "$root/build/native/bin/soak" "$requests" "$manifest"
fi
echo "soak of $requests requests ($kind): $((SECONDS - start)) s"
