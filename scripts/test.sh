#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, the frame and thread tests under ThreadSanitizer, each fuzz target
# for a bounded time, the Windows build and the end-to-end suite under Wine. Set
# KORVEX_FUZZ_SECONDS to change the fuzzing time (default 30: six targets, about three minutes).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${KORVEX_FUZZ_SECONDS:-30}

"$root/scripts/setup.sh"

echo "== native build and unit tests"
"$root/scripts/build.sh" native
(cd "$root/build/native" && ctest --output-on-failure -j "$jobs")

echo "== unit tests from a clone of HEAD with nothing beside it (no ../shared)"
# The committed repository alone must pass: a fresh clone into an empty temporary folder, its
# native build and CTest. Uncommitted changes are not part of this run.
standalone=$(mktemp -d)
trap 'rm -rf "$standalone"' EXIT
git clone -q --no-hardlinks "$root" "$standalone/korvex"
git -C "$standalone/korvex" checkout -q "$(git -C "$root" rev-parse HEAD)"
if [ -e "$standalone/shared" ] || [ "$(ls -A "$standalone")" != korvex ]; then
  echo "the clone's folder is not empty beside it"; exit 1
fi
cmake -S "$standalone/korvex" -B "$standalone/korvex/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKORVEX_WERROR=ON -DKORVEX_BENCH=OFF >/dev/null
cmake --build "$standalone/korvex/build/native" -j "$jobs" --target korvex_tests korvex-render >/dev/null
(cd "$standalone/korvex/build/native" && ctest --output-on-failure -j "$jobs" | tail -3)
rm -rf "$standalone"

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
cmake --build "$root/build/tsan" -j "$jobs" --target korvex_frame_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$root/build/tsan/tests/korvex_frame_tests" --gtest_brief=1

echo "== fuzzing, ${fuzz_seconds} s per target"
# Two thirds of the time on inputs up to 64 KiB, one third on inputs up to 4 MiB, where a reader's
# memory in proportion to the file shows (the ASE target checks the mesh against the file's size).
cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEX_FUZZ=ON -DKORVEX_BENCH=OFF \
      -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$root/build/fuzz" -j "$jobs"
small_seconds=$(( fuzz_seconds * 2 / 3 ))
large_seconds=$(( fuzz_seconds - small_seconds ))
for fuzzer in "$root"/build/fuzz/tests/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$root/build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  if [ -d "$root/tests/fuzz/seeds/$name" ]; then seeds+=("$root/tests/fuzz/seeds/$name"); fi
  if [ "$name" = ase_reader_fuzz ]; then
    seeds+=("$root/tests/models/ase")  # the sample models, and more of them where ../shared is
    if [ -d "$root/../shared/models" ]; then seeds+=("$root/../shared/models"); fi
  fi
  echo "-- $name"
  # -timeout=60: the fuzz build is unoptimised and instrumented, and a valid picture or model of
  # millions of elements takes seconds there on a loaded machine; a real hang still shows.
  for phase in "$small_seconds 65536" "$large_seconds 4194304"; do
    set -- $phase
    [ "$1" -gt 0 ] || continue
    "$fuzzer" -max_total_time="$1" -max_len="$2" -rss_limit_mb=2048 -timeout=60 \
              -artifact_prefix="$root/build/fuzz/" "$corpus" "${seeds[@]}" \
              2>"$root/build/fuzz/$name.log" || { tail -40 "$root/build/fuzz/$name.log"; exit 1; }
    tail -1 "$root/build/fuzz/$name.log"
  done
done

echo "== Windows build"
"$root/scripts/build.sh" windows

if [ -x "$root/tests/e2e/run_e2e.sh" ]; then
  echo "== end-to-end under Wine"
  "$root/tests/e2e/run_e2e.sh"
fi
echo "== all tests passed"
