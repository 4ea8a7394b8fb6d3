#!/usr/bin/env bash
# Soaks the native plug-in module: REQUESTS requests (default 100,000) in one
# process over the bundled site, every ending in turn, with a finished
# download after every few. Prints the resident memory every 10,000 requests
# and, at the end, the open file descriptors and how many mappings of each
# add-on library are left (none is the sound answer). Not part of the test
# command. Usage: scripts/soak.sh [REQUESTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
requests=${1:-100000}
[[ "$requests" =~ ^[0-9]+$ ]] || { echo "usage: scripts/soak.sh [REQUESTS]" >&2; exit 2; }

"$root/scripts/build.sh" native >/dev/null
# The plug-in's warning box for the unsupported link is the host's: the soak
# program records it.
"$root/build/native/bin/soak" "$requests" "$root/fixtures/site/manifest.txt"
