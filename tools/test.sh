#!/usr/bin/env bash
# Builds Lirenta and runs every test: the full suite (with the plug-in in a
# test host), then the engine, document-model, editor and plug-in-link tests
# again under AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded
# tests under ThreadSanitizer. The sanitizer folders leave out the plug-in's
# own JUCE build and its host: its link is tested there without them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

JOBS=$(nproc)
GEN=(-G Ninja)
# Window tests run on a virtual X server (24-bit, 1280 x 800).
XVFB=(xvfb-run -a -s "-screen 0 1280x800x24")

echo "== build and test"
cmake -S . -B build "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIRENTA_SANITIZE=OFF -DLIRENTA_TSAN=OFF -DLIRENTA_BUILD_JUCE=ON >/dev/null
cmake --build build -j "$JOBS"
"${XVFB[@]}" ctest --test-dir build -j "$JOBS" --output-on-failure

echo "== end to end: the editor program driven on a virtual screen of its own"
E2E_OUT=$PWD/build/e2e-output
VST3_BUNDLE=$(ls -d build/plugin/lirenta_plugin_artefacts/*/VST3/*.vst3 | head -n 1)
/usr/bin/python3 tests/e2e/e2e.py --editor build/lirenta-editor --build-dir build --out "$E2E_OUT" \
  --host build/tests/lirenta-recording-host --vst3 "$VST3_BUNDLE" --host-link

echo "== engine, model, editor and plug-in link under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan "${GEN[@]}" -DCMAKE_BUILD_TYPE=Debug -DLIRENTA_SANITIZE=ON -DLIRENTA_TSAN=OFF \
  -DLIRENTA_BUILD_BENCH=OFF -DLIRENTA_BUILD_JUCE=ON -DLIRENTA_BUILD_PLUGIN=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "${XVFB[@]}" ctest --test-dir build-asan -j "$JOBS" -L 'engine|model|editor|plugin' --output-on-failure \
  -E '^editor_import_scores$'
# (The import of real scores drives the release program through its windows
# for minutes; its readers and commands run here in their own tests.)

echo "== threaded tests under ThreadSanitizer"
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
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp \
  "${XVFB[@]}" ctest --test-dir build-tsan -j "$JOBS" -L 'engine|model|editor|plugin' -R 'Thread|Concurren|Stress' --output-on-failure

echo "== the end-to-end test's screenshots and audio are in $E2E_OUT"
