#!/usr/bin/env bash
# The whole test run: dependencies, a normal build with its tests, the same
# sources built with clang (warnings only; its tests are not run), a build
# under AddressSanitizer + UndefinedBehaviorSanitizer with the same tests, and
# the threaded tests (files named test_*thread*.cpp) under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)

bash scripts/deps.sh

run_suite() {   # <build dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

echo "== build and test"
# Warnings fail this build, so none creeps back in.
run_suite build -DQ5_WERROR=ON
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 900

# A second compiler objects to things the first lets pass. This build comes
# after the tests, so its failure is about the code's form, never a broken
# test, and before the long sanitizer runs, so it shows within minutes.
echo "== clang build (warnings are errors)"
run_suite build-clang -DQ5_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
run_suite build-asan -DQ5_SANITIZE=ON -DQ5_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 1800

mapfile -t THREAD_TARGETS < <(cd tests && ls */test_*thread*.cpp 2>/dev/null | sed -E 's#^([^/]+)/(test_[^.]+)\.cpp$#\1_\2#')
if ((${#THREAD_TARGETS[@]})); then
  echo "== ThreadSanitizer"
  cmake -S "$ROOT" -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ5_TSAN=ON -DQ5_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "$JOBS" --target "${THREAD_TARGETS[@]}"
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$JOBS" --timeout 1800 -L threads
fi

echo "== fuzzing the preset readers (a minute each)"
bash tests/fuzz/run_fuzz.sh 60
