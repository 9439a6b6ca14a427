#!/usr/bin/env bash
# Builds the two preset fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time from the seed
# documents. Any finding fails the run and leaves its input in the work
# folder. Usage: tests/fuzz/run_fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
SECONDS_PER_TARGET=${1:-60}
OUT=${Q5_FUZZ_DIR:-$ROOT/build-fuzz}
CXX=${FUZZ_CXX:-clang++}
mkdir -p "$OUT"

SOURCES=(
  "$ROOT"/shell/presets/*.cpp
  "$ROOT"/shell/params.cpp
  "$ROOT"/platform/iparam.cpp
  "$ROOT"/platform/plugin_base.cpp
)
FLAGS=(-std=c++20 -O2 -g -fno-omit-frame-pointer
       -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -I"$ROOT"/shell/presets -I"$ROOT"/platform -I"$ROOT"/shell -I"$ROOT"/engine -I"$ROOT"/tests/presets)

echo "-- building the fuzz targets"
mkdir -p "$OUT/obj"
pids=()
OBJECTS=()
for src in "${SOURCES[@]}"; do
  obj="$OUT/obj/$(basename "$(dirname "$src")")_$(basename "$src" .cpp).o"
  OBJECTS+=("$obj")
  "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
for target in fuzz_state_chunk fuzz_preset_file; do
  "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "$ROOT/tests/fuzz/$target.cpp" "${OBJECTS[@]}" -ltinyxml -o "$OUT/$target"
done

run() {  # <target> <seed folder>
  local target=$1 seeds=$2
  local work="$OUT/corpus-$target"
  mkdir -p "$work"
  echo "-- running $target for ${SECONDS_PER_TARGET}s"
  ( cd "$OUT" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "./$target" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "$work" "$seeds" ) 2>&1 | tee "$OUT/$target.log" | grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' || true
  # tee hides the fuzzer's status: a finding shows as a crash file.
  if grep -qE '==[0-9]+==ERROR|^SUMMARY: |Test unit written to' "$OUT/$target.log"; then
    echo "$target: finding, see $OUT/$target.log"
    return 1
  fi
  grep -q 'stat::number_of_executed_units' "$OUT/$target.log" || { echo "$target: did not finish"; return 1; }
}

run fuzz_state_chunk "$ROOT/tests/fuzz/seeds/state"
run fuzz_preset_file "$ROOT/tests/fuzz/seeds/preset"
