#!/usr/bin/env bash
# Fuzzes whole requests through the real plug-in module for a while (default
# 60 seconds): scripts/fuzz.sh [SECONDS]. Builds build/fuzz with clang;
# findings land in build/fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
command -v clang++ >/dev/null || { echo "fuzzing needs clang" >&2; exit 2; }
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -DCMAKE_BUILD_TYPE=Debug \
  -DTESSALY_FUZZ=ON -DTESSALY_WERROR=ON >/dev/null
cmake --build "$root/build/fuzz" -j "$(nproc 2>/dev/null || echo 2)" --target request_fuzz
corpus="$root/build/fuzz/corpus"
mkdir -p "$corpus" "$root/build/fuzz/findings"
cp "$root"/fixtures/fuzz/* "$corpus/"
cd "$root/build/fuzz/bin"
./request_fuzz -max_total_time="$seconds" -max_len=4096 \
  -artifact_prefix="$root/build/fuzz/findings/" "$corpus"
