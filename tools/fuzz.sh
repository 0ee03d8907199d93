#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz and runs
# one of them.
#   tools/fuzz.sh                 lists the targets
#   tools/fuzz.sh <name> [secs]   runs fuzz_<name> for secs seconds (default 60)
# The corpus grows in build-fuzz/corpus/<name>; a crash leaves its input in
# build-fuzz/artifacts/<name>/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "targets:"
  for f in tests/fuzz/fuzz_*.cpp; do basename "$f" .cpp | sed 's/^fuzz_/  /'; done
  exit 0
fi
name="$1"
secs="${2:-60}"
if [ ! -f "tests/fuzz/fuzz_${name}.cpp" ]; then
  echo "fuzz.sh: no target ${name}" >&2
  exit 2
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLIRENTA_BUILD_FUZZ=ON -DLIRENTA_BUILD_JUCE=ON -DLIRENTA_BUILD_BENCH=OFF >/dev/null
targets=("fuzz_${name}")
if [ -f "tests/fuzz/seed_${name}.cpp" ]; then targets+=("seed_${name}"); fi
cmake --build build-fuzz -j "${JOBS:-$(nproc)}" --target "${targets[@]}"

corpus="build-fuzz/corpus/${name}"
artifacts="build-fuzz/artifacts/${name}/"
mkdir -p "$corpus" "$artifacts"
# A target's seed program, when it has one, writes starting inputs.
if [ -x "build-fuzz/tests/fuzz/seed_${name}" ]; then "build-fuzz/tests/fuzz/seed_${name}" "$corpus"; fi
# A tests/fuzz/<name>.dict beside a target gives the fuzzer its tokens.
extra=()
if [ -f "tests/fuzz/${name}.dict" ]; then extra+=("-dict=tests/fuzz/${name}.dict"); fi
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tools/ubsan.supp \
  "build-fuzz/tests/fuzz/fuzz_${name}" -max_total_time="$secs" -print_final_stats=1 \
  -artifact_prefix="$artifacts" "${extra[@]}" "$corpus"
