#!/usr/bin/env bash
# Builds the benchmarks in a Release configuration and prints one table: the
# text primitives beside glibc memmem, absl::StrReplaceAll and
# curl_easy_escape; whole requests through the real module at 4 KiB to 64 MiB
# pages beside one memchr pass; FindText beside std::string_view::find in the
# 32-bit Windows build under Wine. Every figure is a median of interleaved
# repetitions, ours and the reference measured in the same run.
#
#   scripts/bench.sh [REPETITIONS]   (default 9)
#
# Not part of the test command. Raw results stay in build/bench/ and
# build/bench-win32/.
set -euo pipefail
source "$(dirname "$0")/usage.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
repetitions=${1:-9}
[ $# -le 1 ] && [[ "$repetitions" =~ ^[1-9][0-9]*$ ]] || usage_error "not a number of repetitions: $*"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

scripts/install-deps.sh bench

native="$root/build/bench"
cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON >/dev/null
cmake --build "$native" -j "$jobs" --target text_bench request_bench >/dev/null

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
echo "== FindText in the 32-bit build under Wine" >&2
source scripts/wine-env.sh
wine "$win32/bin/find_bench_win32.exe" | tr -d '\r' >"$win32/find.txt"
wineserver -w

python3 bench/table.py "$native/text.json" "$native/request.json" "$win32/find.txt"
