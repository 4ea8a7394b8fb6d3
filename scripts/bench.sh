#!/usr/bin/env bash
# Builds the benchmarks in a Release configuration and prints one table: the
# text primitives beside glibc memmem, absl::StrReplaceAll and
# curl_easy_escape; whole requests through the real module at 4 KiB to 64 MiB
# pages beside one memchr pass; diagnose's scan of 1 MiB to 64 MiB pages for a
# missing marker beside one memchr pass; FindText beside
# std::string_view::find in the 32-bit Windows build under Wine. Every figure is a median of interleaved
# repetitions, ours and the reference measured in the same run.
#
#   scripts/bench.sh [REPETITIONS]   (default 9)
#   scripts/bench.sh --instructions
#
# --instructions counts instead, with callgrind, the instructions of one
# request at 64 KiB, 1 MiB and 8 MiB pages, the plug-in's own apart from the
# stand-ins', the host's and the loader's, and the plug-in's split by the
# calls that take a page's bytes (bench/instructions.py), and its reads from
# memory at 8 MiB through a simulated 2 MiB last-level cache. Deterministic:
# the same build gives the same figures.
#
# Not part of the test command. Raw results stay in build/bench/ and
# build/bench-win32/.
set -euo pipefail
source "$(dirname "$0")/usage.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
case "${1:-}" in
  --instructions) [ $# = 1 ] || usage_error "--instructions takes nothing more: $*" ;;
  *) [ $# -le 1 ] && [[ "${1:-9}" =~ ^[1-9][0-9]*$ ]] || usage_error "not a number of repetitions: $*" ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

scripts/install-deps.sh bench

native="$root/build/bench"
cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON >/dev/null

if [ "${1:-}" = --instructions ]; then
  cmake --build "$native" -j "$jobs" --target request_bench >/dev/null
  counts="$native/callgrind"
  rm -rf "$counts"
  mkdir -p "$counts/as-is" "$counts/no-rep-moves"
  sizes=(65536 1048576 8388608)
  echo "== one request per size under callgrind" >&2
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$counts/as-is/out" \
    "$native/bin/request_bench" --instructions "${sizes[@]}" 2>"$counts/as-is/log"
  # callgrind counts each byte that a rep movsb or rep stosb moves as one
  # instruction; glibc takes them for copies and fills from 2 KiB up to its
  # non-temporal threshold. The same request once more with them kept off.
  GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=0xffffffffffff:glibc.cpu.x86_rep_stosb_threshold=0xffffffffffff \
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$counts/no-rep-moves/out" \
    "$native/bin/request_bench" --instructions "${sizes[@]}" 2>"$counts/no-rep-moves/log"
  # Reads from memory: a last-level cache smaller than the pages, simulated.
  mkdir -p "$counts/cache"
  valgrind --tool=callgrind --collect-atstart=no --cache-sim=yes --D1=49152,12,64 \
    --LL=2097152,16,64 --callgrind-out-file="$counts/cache/out" \
    "$native/bin/request_bench" --instructions 8388608 2>"$counts/cache/log"
  python3 bench/instructions.py "$counts/as-is"/out.* -- "$counts/no-rep-moves"/out.* \
    -- "$counts/cache"/out.*
  exit 0
fi

repetitions=${1:-9}
cmake --build "$native" -j "$jobs" --target text_bench request_bench diagnose_bench >/dev/null

win32="$root/build/bench-win32"
cmake -S "$root" -B "$win32" -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$win32" -j "$jobs" --target find_bench_win32 >/dev/null

flags=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
       --benchmark_report_aggregates_only=true --benchmark_min_time=0.1
       --benchmark_out_format=json)
echo "== text primitives" >&2
"$native/bin/text_bench" "${flags[@]}" --benchmark_out="$native/text.json" >"$native/text.log"
echo "== whole requests" >&2
"$native/bin/request_bench" "${flags[@]}" --benchmark_out="$native/request.json" \
  >"$native/request.log"
echo "== diagnose's scan of a page for a missing marker" >&2
"$native/bin/diagnose_bench" "${flags[@]}" --benchmark_out="$native/diagnose.json" \
  >"$native/diagnose.log"
echo "== FindText in the 32-bit build under Wine" >&2
source scripts/wine-env.sh
wine "$win32/bin/find_bench_win32.exe" | tr -d '\r' >"$win32/find.txt"
wineserver -w

python3 bench/table.py "$native/text.json" "$native/request.json" "$win32/find.txt" \
  --diagnose "$native/diagnose.json"
