#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the builds and tests need and the
# machine lacks: the native tool chain, GoogleTest, the MinGW-w64 cross
# compiler and 32-bit Wine, the libraries of tessaly-host, the shells and the
# manual-page tools its completions and page are checked with, the release's
# signing tool (and, given "bench", the benchmarks' libraries). Does nothing
# when everything is there.
#
# Usage: scripts/install-deps.sh [bench]
set -euo pipefail
source "$(dirname "$0")/usage.sh"
case "$#:${1:-}" in
  0: | 1:bench) ;;
  *) usage_error "unknown argument: $1" ;;
esac

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

packages=()
command -v cmake >/dev/null || packages+=(cmake)
command -v g++ >/dev/null || packages+=(g++)
command -v clang-format >/dev/null || packages+=(clang-format)
command -v python3 >/dev/null || packages+=(python3)
[ -f /usr/include/gtest/gtest.h ] || packages+=(libgtest-dev libgmock-dev)
[ -f /usr/src/googletest/CMakeLists.txt ] || packages+=(googletest)
command -v i686-w64-mingw32-g++-posix >/dev/null || packages+=(g++-mingw-w64-i686-posix)
# libcurl for tessaly-host --http (native build only).
[ -f /usr/include/x86_64-linux-gnu/curl/curl.h ] || [ -f /usr/include/curl/curl.h ] ||
  packages+=(libcurl4-openssl-dev)
# zlib, for the Windows tessaly-host's decoding of compressed pages (linked
# statically from the MinGW package) and natively for its tests.
[ -f /usr/i686-w64-mingw32/lib/libz.a ] || packages+=(libz-mingw-w64-dev)
[ -f /usr/include/zlib.h ] || packages+=(zlib1g-dev)
# tessaly-host's command line and JSON, header-only (both builds); OpenSSL's
# library and command line for the HTTPS server of its tests.
[ -f /usr/include/CLI/CLI.hpp ] || packages+=(libcli11-dev)
[ -f /usr/include/nlohmann/json.hpp ] || packages+=(nlohmann-json3-dev)
[ -f /usr/include/openssl/ssl.h ] || packages+=(libssl-dev)
command -v openssl >/dev/null || packages+=(openssl)
# strace, by which a test of tessaly-host watches the cookie jar being made.
command -v strace >/dev/null || packages+=(strace)
# osslsigncode, to sign the release's DLL and to check its signature.
command -v osslsigncode >/dev/null || packages+=(osslsigncode)
# nginx, the real web server that tessaly-host's tests start on the loopback
# interface, each with a configuration of its own; never as a service.
need_nginx=0
if ! command -v nginx >/dev/null && ! [ -x /usr/sbin/nginx ]; then
  need_nginx=1
  packages+=(nginx)
fi
# groff, to check tessaly-host's manual page as man(1) would show it.
command -v groff >/dev/null || packages+=(groff-base)
# mandoc, whose lint the manual page passes without a warning.
command -v mandoc >/dev/null || packages+=(mandoc)
# The shells whose completions the tests drive: bash with its completion
# library, zsh and fish.
[ -f /usr/share/bash-completion/bash_completion ] || packages+=(bash-completion)
command -v zsh >/dev/null || packages+=(zsh)
command -v fish >/dev/null || packages+=(fish)
# With the argument "bench": what scripts/bench.sh needs besides.
if [ "${1:-}" = bench ]; then
  [ -f /usr/include/benchmark/benchmark.h ] || packages+=(libbenchmark-dev)
  [ -f /usr/include/absl/strings/str_replace.h ] || packages+=(libabsl-dev)
  # callgrind, for --instructions, and its header for the counted request.
  command -v valgrind >/dev/null && [ -f /usr/include/valgrind/callgrind.h ] || packages+=(valgrind)
fi
need_wine=0
if ! command -v wine >/dev/null || ! dpkg -s wine32:i386 >/dev/null 2>&1; then
  need_wine=1
  packages+=(wine wine32:i386)
fi

[ ${#packages[@]} = 0 ] && exit 0

echo "installing: ${packages[*]}"
if [ $need_wine = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${packages[@]}" >/dev/null
# The package starts its service where an init system lets it (port 80):
# the tests want none of it.
if [ $need_nginx = 1 ] && command -v systemctl >/dev/null && systemctl is-active --quiet nginx; then
  as_root systemctl disable --now nginx >/dev/null 2>&1 || true
fi
