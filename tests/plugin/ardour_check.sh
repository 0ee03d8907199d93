#!/usr/bin/env bash
# The built plug-in in a real DAW: Ardour 7 from Debian (package ardour).
#  1. Ardour's own scanners read the VST 2 library (ardour-vst-scanner) and
#     the VST3 bundle (ardour-vst3-scanner): "Lirenta VSTi" by Brammelt, an
#     instrument with an editor, 0 inputs and 32 outputs.
#  2. A headless session (ardour7-lua, Dummy backend, no display) puts the
#     LV2, the VST3 and the VST 2 on tracks, rolls its transport, saves and
#     exits 0 (tests/plugin/ardour/check_session.lua).
# Everything Ardour writes (caches, configuration, the session) goes to a
# temporary folder. Prints one line per check and "ardour check: passed".
#
#   tests/plugin/ardour_check.sh [build folder]   (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
artefacts=$(ls -d "$build"/plugin/lirenta_plugin_artefacts/*/VST3 | head -n 1)
artefacts=$(dirname "$artefacts")
vst2="$artefacts/VST/liblirenta-plugin.so"
vst3="$artefacts/VST3/lirenta-plugin.vst3"
lv2="$artefacts/LV2/lirenta-plugin.lv2"
for f in "$vst2" "$vst3" "$lv2"; do
  [ -e "$f" ] || { echo "ardour check: $f was not built" >&2; exit 1; }
done
[ -x /usr/lib/ardour7/ardour-vst-scanner ] || { echo "ardour check: Ardour 7 is not installed (tools/setup.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
# No display: with DISPLAY unset the plug-ins' framework opens ":0.0", and a
# virtual screen there (another run's, a test's) would be taken, and its end
# would end the session. A name no display can have leaves them without one.
export DISPLAY=":lirenta-no-display"

fail() { echo "ardour check: FAILED: $*" >&2; exit 1; }

# 1. The scanners, as Ardour runs them (its libraries beside them).
expect_plugin() {   # <what> <scanner output> <field>...
  local what=$1 out=$2
  shift 2
  for field in "$@"; do
    grep -q "$field" "$out" || fail "$what: no $field in what the scanner wrote:
$(cat "$out")"
  done
  if grep -qi "warning\|error" "$out"; then fail "$what: the scanner warned:
$(cat "$out")"; fi
  echo "ardour check: $what lists $*"
}
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -v -f "$vst2" > "$work/vst2.txt" 2>&1 \
  || fail "ardour-vst-scanner ended with $?: $(cat "$work/vst2.txt")"
expect_plugin "ardour-vst-scanner (VST 2)" "$work/vst2.txt" 'name="Lirenta VSTi"' 'creator="Brammelt"' \
  'category="Instrument"' 'n_inputs="0"' 'n_outputs="32"' 'is_instrument="1"' 'has_editor="1"'
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -v -f "$vst3" > "$work/vst3.txt" 2>&1 \
  || fail "ardour-vst3-scanner ended with $?: $(cat "$work/vst3.txt")"
expect_plugin "ardour-vst3-scanner (VST3)" "$work/vst3.txt" 'name="Lirenta VSTi"' 'vendor="Brammelt"' \
  'category="Instrument|Synth"' 'n_inputs="0"' 'n_outputs="32"' 'n_midi_inputs="0"' 'n_midi_outputs="0"'

# 2. The headless session.
export LV2_PATH="$(dirname "$lv2")" VST3_PATH="$(dirname "$vst3")" LXVST_PATH="$(dirname "$vst2")"
export SESSION_DIR="$work/session" ROLL_SECONDS=4
run_session() {
  rm -rf "$SESSION_DIR"
  status=0
  timeout 300 ardour7-lua "$here/ardour/check_session.lua" > "$work/session.txt" 2>&1 || status=$?
}
run_session
# Ardour's headless interpreter has been seen to crash once in a while
# (a signal, not an error of the script): that run is shown and the
# session is tried once more.
if [ "$status" -gt 128 ] && [ "$status" -ne 124 ]; then
  echo "ardour check: ardour7-lua ended by signal $(( status - 128 )); what it printed:"
  sed 's/^/  /' "$work/session.txt"
  echo "ardour check: the session once more"
  run_session
fi
{ grep -E "^(loaded|rolled|saved)" "$work/session.txt" || true; } | sed 's/^/ardour check: /'
[ "$status" -eq 0 ] || fail "ardour7-lua ended with $status:
$(cat "$work/session.txt")"
for what in "loaded LV2" "loaded VST3" "loaded VST 2" "rolled" "saved"; do
  grep -q "^$what" "$work/session.txt" || fail "no \"$what\" from the session:
$(cat "$work/session.txt")"
done
[ -f "$SESSION_DIR/lirenta-check.ardour" ] || fail "no saved session file"
echo "ardour check: passed"
