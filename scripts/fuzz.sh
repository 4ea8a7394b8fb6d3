#!/usr/bin/env bash
# Fuzzes the plug-in's and the tool's input surfaces with libFuzzer.
#
#   scripts/fuzz.sh [-j JOBS] [SECONDS] [TARGET...]
#       each named target (all by default) for SECONDS (default 60) in JOBS
#       processes (default: every core; also TESSALY_FUZZ_JOBS)
#   scripts/fuzz.sh --list
#       the target names, one per line
#   scripts/fuzz.sh [-j JOBS] --merge [TARGET...]
#       each target's corpus minimized into fixtures/fuzz/<target>/
#       (libFuzzer's -merge=1): the named inputs stay, the hash-named ones
#       become the fewest that keep the coverage of all of them and of
#       build/fuzz/corpus/<target>/
#   scripts/fuzz.sh [-j JOBS] --coverage [--kept] [TARGET...]
#       line coverage of the plug-in's own folders by each target's corpus,
#       its seeds and saved findings, or with --kept by fixtures/fuzz/<target>/
#       alone, what the test command replays (build/fuzz-coverage:
#       <target>.coverage per file, <target>.lines line by line)
#
# Builds build/fuzz with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on). Seeds come from fixtures/fuzz/<target>/; the growing corpus stays in
# build/fuzz/corpus/<target>/ and findings land in build/fuzz/findings/<target>/.
# Ends with a line per target: executions, edges covered (of those the
# program's instrumented modules hold) and corpus size. Exits non-zero when any
# target has a finding. A finding, once fixed, belongs in
# fixtures/fuzz/<target>/ under a name that says what it was, which the test
# command replays; --merge keeps such named inputs whatever their coverage.
set -euo pipefail
source "$(dirname "$0")/usage.sh"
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

jobs=${TESSALY_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Replays each target's inputs in a build with clang's source coverage and
# reports the lines of the plug-in's own folders that they ran.
coverage() {
  local build="$root/build/fuzz-coverage" flags="-fprofile-instr-generate -fcoverage-mapping"
  local folders=(text platform core headers addons settings completion resolve plugin) target inputs
  command -v llvm-cov >/dev/null || { echo "coverage needs llvm-cov" >&2; exit 2; }
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate \
    -DCMAKE_SHARED_LINKER_FLAGS=-fprofile-instr-generate \
    -DCMAKE_MODULE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
  cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzz}" >/dev/null
  for target in "${targets[@]}"; do
    inputs=("$root/fixtures/fuzz/$target")
    for extra in "$root/build/fuzz/corpus/$target" "$root/build/fuzz/findings/$target"; do
      [ -z "$kept_only" ] && [ -n "$(ls -A "$extra" 2>/dev/null)" ] && inputs+=("$extra")
    done
    rm -rf "$build/profiles/$target"
    mkdir -p "$build/profiles/$target"
    (cd "$build/bin" && LLVM_PROFILE_FILE="$build/profiles/$target/%p-%m.profraw" \
      "./${target}_fuzz" "${inputs[@]}" >/dev/null)
    llvm-profdata merge -sparse "$build/profiles/$target"/*.profraw -o "$build/profiles/$target.profdata"
    objects=("$build/bin/${target}_fuzz")
    if grep -q "tessaly_add_fuzz_target($target MODULE" "$root/tests/fuzz/CMakeLists.txt"; then
      objects+=(-object "$build/bin/tessaly_com.so")
    fi
    llvm-cov report "${objects[@]}" -instr-profile="$build/profiles/$target.profdata" \
      "${folders[@]/#/$root/}" >"$build/$target.coverage"
    llvm-cov show "${objects[@]}" -instr-profile="$build/profiles/$target.profdata" \
      "${folders[@]/#/$root/}" >"$build/$target.lines"
    awk -v target="$target" '$1 == "TOTAL" {
      printf "%s: lines %s covered (%d of %d), functions %s\n", target, $10, $8 - $9, $8, $7 }' \
      "$build/$target.coverage"
  done
}

# The options, in any order before SECONDS and the targets.
mode=fuzz
kept_only=
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs=${2:?-j needs a number}; shift 2 ;;
    --merge) mode=merge; shift ;;
    --coverage) mode=coverage; shift ;;
    --kept) kept_only=1; shift ;;
    -*) usage_error "unknown option: $1" ;;
    *) break ;;
  esac
done
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || usage_error "jobs must be a positive number: $jobs"
[ -z "$kept_only" ] || [ "$mode" = coverage ] || usage_error "--kept goes with --coverage"
seconds=60
if [ "$mode" = fuzz ] && [[ "${1:-}" =~ ^[0-9]+$ ]]; then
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
    usage_error "no fuzz target '$target' (scripts/fuzz.sh --list)"
done
if [ "$mode" = coverage ]; then
  coverage
  exit 0
fi

command -v clang++ >/dev/null || { echo "fuzzing needs clang" >&2; exit 2; }
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_FUZZ=ON \
  -DTESSALY_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzz}"

# An input named by its SHA-1, as libFuzzer names what it keeps.
is_hash_named() { [[ "$(basename "$1")" =~ ^[0-9a-f]{40}$ ]]; }

# Minimizes each target's corpus into fixtures/fuzz/<target>/: the named
# inputs (seeds written by hand, fixed findings) start the merge and stay;
# of the rest, libFuzzer keeps the smallest inputs that add coverage.
merge() {
  local target kept work out input named merged
  for target in "${targets[@]}"; do
    kept="$root/fixtures/fuzz/$target"
    work="$build/merge/$target"
    out="$work/out"
    rm -rf "$work"
    mkdir -p "$out" "$build/corpus/$target"
    for input in "$kept"/*; do
      is_hash_named "$input" || cp "$input" "$out/"
    done
    named=$(ls -A "$out" | wc -l)
    if ! (cd "$build/bin" && "./${target}_fuzz" -merge=1 "$out" "$kept" "$build/corpus/$target" \
        >"$work/merge.log" 2>&1); then
      echo "$target: the merge failed (see $work/merge.log)" >&2
      exit 1
    fi
    for input in "$kept"/*; do
      if is_hash_named "$input"; then rm "$input"; fi
    done
    merged=0
    for input in "$out"/*; do
      if is_hash_named "$input"; then
        cp "$input" "$kept/"
        merged=$((merged + 1))
      fi
    done
    echo "$target: $named named and $merged merged inputs, $(du -cb "$kept"/* | tail -n 1 | cut -f 1) bytes"
  done
}

if [ "$mode" = merge ]; then
  merge
  exit 0
fi

# The last progress line of a run: "#EXECS: cov: N ft: N corp: N ...", in the
# forking runner's form or the plain one's.
summary() {
  local log=$1 last edges
  last=$(grep -E '^#[0-9]+:? ' "$log" | tail -n 1 || true)
  edges=$(grep -oE 'Loaded [0-9]+ modules +\([0-9]+ inline 8-bit counters\)' "$log" | head -n 1 |
    grep -oE '\([0-9]+' | tr -d '(' || true)
  awk -v line="$last" -v edges="${edges:-?}" 'BEGIN {
    n = split(line, f, " "); execs = f[1]; gsub(/[#:]/, "", execs)
    for (i = 1; i < n; i++) { if (f[i] == "cov:") cov = f[i + 1]; if (f[i] == "corp:") corp = f[i + 1] }
    printf "executions %s, edges %s of %s, corpus %s\n", execs, cov, edges, corp }'
}

status=0
report=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  cp -n "$root/fixtures/fuzz/$target"/* "$corpus/" 2>/dev/null || true
  echo "== $target: $seconds s in $jobs processes"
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
  report+=("$target: $(summary "$build/$target.log")")
done
echo "== summary"
printf '%s\n' "${report[@]}"
exit $status
