#!/usr/bin/env bash
# Fuzzes the plug-in's input surfaces with libFuzzer.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   each named target (all by default)
#                                           for SECONDS (default 60) on every core
#                                           (or on TESSALY_FUZZ_JOBS cores)
#   scripts/fuzz.sh --list                  the target names, one per line
#
# Builds build/fuzz with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on). Seeds come from fixtures/fuzz/<target>/; the growing corpus stays in
# build/fuzz/corpus/<target>/ and findings land in build/fuzz/findings/<target>/.
# Exits non-zero when any target has a finding. A finding, once fixed, belongs
# in fixtures/fuzz/<target>/, which the test command replays.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

targets_all() {
  for source in "$root"/tests/fuzz/*_fuzz.cpp; do
    basename "$source" _fuzz.cpp
  done
}

if [ "${1:-}" = --list ]; then
  targets_all
  exit 0
fi

seconds=60
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(targets_all)
fi
for target in "${targets[@]}"; do
  [ -f "$root/tests/fuzz/${target}_fuzz.cpp" ] ||
    { echo "no fuzz target '$target' (scripts/fuzz.sh --list)" >&2; exit 2; }
done

command -v clang++ >/dev/null || { echo "fuzzing needs clang" >&2; exit 2; }
jobs=${TESSALY_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_FUZZ=ON \
  >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzz}"

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  cp -n "$root/fixtures/fuzz/$target"/* "$corpus/" 2>/dev/null || true
  echo "== $target: $seconds s on $jobs cores"
  # Run from the program's folder: targets that load the plug-in find it there.
  if ! (cd "$build/bin" && "./${target}_fuzz" -fork="$jobs" -max_total_time="$seconds" \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" \
      >"$build/$target.log" 2>&1); then
    status=1
  fi
  tail -n 4 "$build/$target.log"
  if [ -n "$(ls -A "$findings")" ]; then
    echo "$target: findings in $findings" >&2
    status=1
  fi
done
exit $status
