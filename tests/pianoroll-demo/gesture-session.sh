#!/usr/bin/env bash
# Drives the note area of pianoroll-gesture-session with xdotool on the X
# server of $DISPLAY: draws a note with the right button (the session sets it
# to draw), drags it a quarter later and two rows up, bands the two notes it
# started with, opens the first one's lyric editor with Return, types "do"
# and moves on with Tab. Then checks the saved project.
#   gesture-session.sh PROGRAM OUT_DIR (it starts its own virtual X server)
set -euo pipefail

# On an X server of its own: the windows and pointer moves of tests running
# beside it on a shared server would take its input.
if [ -z "${LIRENTA_GESTURE_SESSION_DISPLAY:-}" ]; then
  export LIRENTA_GESTURE_SESSION_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

program=$1
out=$2
mkdir -p "$out"
rm -f "$out/ready" "$out/done" "$out/session.lrp" "$out/session.png"

"$program" "$out" &
pid=$!

# Input goes to the window once the X server shows it (a generous limit:
# a busy machine takes longer).
shown () { [ -e "$out/ready" ] && xdotool search --onlyvisible --name '^Gesture Session$' >/dev/null 2>&1; }
for _ in $(seq 1 1200); do
  shown && break
  sleep 0.1
done
shown || { echo "the session window did not show"; kill "$pid"; exit 1; }

# The window lies at the screen's top-left corner: 100 pixels a quarter, 24 a
# row, pitch 70 at the top; the grid is a quarter of a beat.
drag () {  # button x0 y0 x1 y1
  xdotool mousemove "$2" "$3"; sleep 0.1
  xdotool mousedown "$1"; sleep 0.1
  xdotool mousemove "$(( ($2 + $4) / 2 ))" "$(( ($3 + $5) / 2 ))"; sleep 0.1
  xdotool mousemove "$4" "$5"; sleep 0.1
  xdotool mouseup "$1"; sleep 0.5
}

drag 3 405 132 560 132        # draw at quarter 4, pitch 65, to quarter 5.6
drag 1 450 132 550 84         # drag it a quarter later and two rows up
drag 1 50 168 290 264         # band over the notes at quarters 1 and 2
sleep 0.5
xdotool key Return; sleep 0.5
xdotool type --delay 100 "do"; sleep 0.5
xdotool key Tab

# The program handles what was sent before it saves.
touch "$out/done"
wait "$pid"

python3 - "$out/session.lrp" <<'PY'
import json, sys
project = json.load(open(sys.argv[1]))
notes = project["tracks"][0]["notes"]
Q = 705600000
def find(onset, pitch):
    for n in notes:
        if n["onset"] == onset and n["pitch"] == pitch:
            return n
    raise SystemExit("no note at %d quarters, pitch %d in %s" % (onset / Q, pitch, notes))
drawn = find(5 * Q, 67)
assert drawn["duration"] == 3 * Q // 2, drawn
assert drawn["lyric"] == "la", drawn
assert find(Q, 60)["lyric"] == "do", notes
assert find(2 * Q, 62)["lyric"] == "b", notes
assert len(notes) == 3, notes
print("the saved project holds the drawn, dragged and typed notes")
PY
test -s "$out/session.png"
