#!/usr/bin/env bash
# Builds Lirenta and runs every test: the full suite (with the plug-in in a
# test host), then the engine, document-model, editor and plug-in-link tests
# again under AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded
# tests under ThreadSanitizer. The sanitizer folders leave out the plug-in's
# own JUCE build and its host: its link is tested there without them.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step's wall-clock and CPU time (of the programs it ran), printed when
# the next begins, so that a slow CI run shows where its time went.
children_cpu() {
  # user and system time of the script's finished children, in clock ticks
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%d\n", ($16 + $17) / hz }' "/proc/$$/stat"
}
step() {
  local now=$SECONDS cpu
  cpu=$(children_cpu)
  if [ -n "${step_name:-}" ]; then
    echo "== time of ${step_name}: $(( now - step_start )) s, CPU $(( cpu - step_cpu )) s"
  fi
  step_name=${1:-}
  step_start=$now
  step_cpu=$cpu
  [ -z "$step_name" ] || echo "== $step_name"
}

step "packages"
bash tools/setup.sh

# Every build goes through the compiler cache (ccache, its folder in the
# user's cache folder): a clone of a tree built before, in any folder,
# compiles almost nothing. What it served is printed at the end.
cache_counts() {
  # compiles served from the cache, and compiles it had to run
  ccache --print-stats 2>/dev/null | awk -F'\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses += $2 }
    END { print hits + 0, misses + 0 }'
}
read -r cache_hits cache_misses < <(cache_counts)

JOBS=$(nproc)
# Many tests wait on windows, servers and child programs: twice as many
# side by side as cores keeps the processors busy.
TEST_JOBS=$(( 2 * JOBS ))

GEN=(-G Ninja)
# Window tests run on a virtual X server (24-bit, 1280 x 800).
XVFB=(xvfb-run -a -s "-screen 0 1280x800x24")

step "configure and build"
cmake -S . -B build "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIRENTA_SANITIZE=OFF -DLIRENTA_TSAN=OFF -DLIRENTA_BUILD_JUCE=ON >/dev/null
cmake --build build -j "$JOBS"
step "tests"
"${XVFB[@]}" ctest --test-dir build -j "$TEST_JOBS" --output-on-failure

step "end to end: the editor program driven on a virtual screen of its own"
E2E_OUT=$PWD/build/e2e-output
VST3_BUNDLE=$(ls -d build/plugin/lirenta_plugin_artefacts/*/VST3/*.vst3 | head -n 1)
/usr/bin/python3 tests/e2e/e2e.py --editor build/lirenta-editor --build-dir build --out "$E2E_OUT" \
  --host build/tests/lirenta-recording-host --vst3 "$VST3_BUNDLE" --host-link

step "the plug-in in a real DAW: Ardour 7's scanners and a headless session"
tests/plugin/ardour_check.sh build

step "AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan "${GEN[@]}" -DCMAKE_BUILD_TYPE=Debug -DLIRENTA_SANITIZE=ON -DLIRENTA_TSAN=OFF \
  -DLIRENTA_BUILD_BENCH=OFF -DLIRENTA_BUILD_JUCE=ON -DLIRENTA_BUILD_PLUGIN=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
step "engine, model, editor and plug-in link tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "${XVFB[@]}" ctest --test-dir build-asan -j "$TEST_JOBS" -L 'engine|model|editor|plugin' --output-on-failure \
  -E '^editor_import_scores$'
# (The import of real scores drives the release program through its windows
# for minutes; its readers and commands run here in their own tests.)

step "ThreadSanitizer build"
cmake -S . -B build-tsan "${GEN[@]}" -DCMAKE_BUILD_TYPE=Debug -DLIRENTA_TSAN=ON -DLIRENTA_SANITIZE=OFF \
  -DLIRENTA_BUILD_BENCH=OFF -DLIRENTA_BUILD_JUCE=ON -DLIRENTA_BUILD_PLUGIN=OFF -DLIRENTA_BUILD_DEMO_VOICES=OFF >/dev/null
# Only the test programs whose sources name threaded tests are built here.
tsan_targets=()
for f in $(grep -rlE 'Thread|Concurren|Stress' tests/engine tests/editor tests/plugin --include='*.cpp' | sort); do
  dir=${f%/*}
  group=${dir##*/}
  area=${dir%/*}
  area=${area##*/}
  tsan_targets+=("test_${area}_${group}")
done
mapfile -t known < <(ninja -C build-tsan -t targets all | sed -n 's/^\(test_[a-z0-9_]*\): .*/\1/p' | sort -u)
build_targets=()
for t in $(printf '%s\n' "${tsan_targets[@]}" | sort -u); do
  if printf '%s\n' "${known[@]}" | grep -qx "$t"; then build_targets+=("$t"); fi
done
cmake --build build-tsan -j "$JOBS" --target "${build_targets[@]}"
step "threaded tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp \
  "${XVFB[@]}" ctest --test-dir build-tsan -j "$TEST_JOBS" -L 'engine|model|editor|plugin' -R 'Thread|Concurren|Stress' --output-on-failure

step
read -r hits misses < <(cache_counts)
hits=$((hits - cache_hits)) misses=$((misses - cache_misses))
if [ $((hits + misses)) -gt 0 ]; then
  echo "== compiler cache ($(ccache --get-config cache_dir)): $hits of $((hits + misses)) compiles served from it ($((100 * hits / (hits + misses)))%)"
fi
echo "== the end-to-end test's screenshots and audio are in $E2E_OUT"
