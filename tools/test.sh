#!/usr/bin/env bash
# Builds Lirenta and runs every test: the full suite, then the engine and
# document-model tests again under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

JOBS=$(nproc)
GEN=(-G Ninja)

echo "== build and test"
cmake -S . -B build "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIRENTA_SANITIZE=OFF -DLIRENTA_TSAN=OFF -DLIRENTA_BUILD_JUCE=ON >/dev/null
cmake --build build -j "$JOBS"
ctest --test-dir build -j "$JOBS" --output-on-failure

echo "== engine and model under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan "${GEN[@]}" -DCMAKE_BUILD_TYPE=Debug -DLIRENTA_SANITIZE=ON -DLIRENTA_TSAN=OFF \
  -DLIRENTA_BUILD_BENCH=OFF -DLIRENTA_BUILD_JUCE=ON >/dev/null
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$JOBS" -L 'engine|model' --output-on-failure

echo "== threaded tests under ThreadSanitizer"
cmake -S . -B build-tsan "${GEN[@]}" -DCMAKE_BUILD_TYPE=Debug -DLIRENTA_TSAN=ON -DLIRENTA_SANITIZE=OFF \
  -DLIRENTA_BUILD_BENCH=OFF -DLIRENTA_BUILD_JUCE=ON -DLIRENTA_BUILD_DEMO_VOICES=OFF >/dev/null
cmake --build build-tsan -j "$JOBS"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -j "$JOBS" -L 'engine|model' -R 'Thread|Concurren|Stress' --output-on-failure
