#!/usr/bin/env bash
# From a fresh machine to a resolved link: installs what is missing, builds
# the native plug-in and the Win32 DLL, and resolves a sample link of the
# bundled site with tessaly-host.
#
# Usage: scripts/setup.sh
set -euo pipefail
source "$(dirname "$0")/usage.sh"
[ $# = 0 ] || usage_error "takes no argument: $1"
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh native
scripts/build.sh win32
echo "== the product: build/win32/bin/tessaly_com.dll"
echo "== tessaly-host resolve https://www.tessaly.com/en-us/download/details.aspx?id=1001"
build/native/bin/tessaly-host resolve --verbose \
  "https://www.tessaly.com/en-us/download/details.aspx?id=1001"
