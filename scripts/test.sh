#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, the frame and thread tests under ThreadSanitizer, each fuzz target for a bounded time, the Windows build and the
# end-to-end suite under Wine. Set KORVEX_FUZZ_SECONDS to change the fuzzing time (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${KORVEX_FUZZ_SECONDS:-60}

"$root/scripts/setup.sh"

echo "== native build and unit tests"
"$root/scripts/build.sh" native
(cd "$root/build/native" && ctest --output-on-failure -j "$jobs")

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEX_SANITIZE=ON \
      -DKORVEX_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$root/build/sanitize" -j "$jobs" --target korvex_tests korvex-render
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$root/build/sanitize/tests/korvex_tests" --gtest_shuffle --gtest_brief=1

echo "== frame and thread tests under ThreadSanitizer"
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_BENCH=OFF \
      -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" --target korvex_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$root/build/tsan/tests/korvex_tests" --gtest_brief=1 \
  --gtest_filter='WorkerPool*:FrameDriver*:*Golden*:*Bands*'

echo "== fuzzing, ${fuzz_seconds} s per target"
cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEX_FUZZ=ON -DKORVEX_BENCH=OFF \
      -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$root/build/fuzz" -j "$jobs"
for fuzzer in "$root"/build/fuzz/tests/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$root/build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="$root/tests/fuzz/seeds/$name"
  models="$root/../shared/models"  # the sample models seed the ASE reader's fuzzing too
  echo "-- $name"
  "$fuzzer" -max_total_time="$fuzz_seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
            -artifact_prefix="$root/build/fuzz/" "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) \
            $( [ "$name" = ase_reader_fuzz ] && [ -d "$models" ] && echo "$models" ) \
            2>"$root/build/fuzz/$name.log" || { tail -40 "$root/build/fuzz/$name.log"; exit 1; }
  tail -1 "$root/build/fuzz/$name.log"
done

echo "== Windows build"
"$root/scripts/build.sh" windows

if [ -x "$root/tests/e2e/run_e2e.sh" ]; then
  echo "== end-to-end under Wine"
  "$root/tests/e2e/run_e2e.sh"
fi
echo "== all tests passed"
