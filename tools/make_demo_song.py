#!/usr/bin/python3
"""The demo song: examples/demo.l7p is written from the table below, and the
build puts a copy of it beside its instrumental (made here with sox).

  python3 tools/make_demo_song.py                 rewrites examples/demo.l7p
  python3 tools/make_demo_song.py --check         fails when the file differs
  python3 tools/make_demo_song.py --build OUTDIR  OUTDIR/demo.l7p (a copy) and
                                                  OUTDIR/demo-instrumental.wav

The song: a measure of instrumental, then three phrases, one per demo voice,
one after the other, 4/4 at 120 bpm with a change to 90 bpm at the fourth
measure. The English phrase's
long note has a deeper, slower vibrato; the Japanese "い" has a glottal effect
(a breathier, softer source); the Mandarin "好" is bent up a semitone by a
pitch-curve edit, so it sounds C#4 over a written C4. The instrumental is
named relatively ("demo-instrumental.wav", beside the project): a plucked
bass and a fifth on each half measure, following the harmony.

The end-to-end test reads NOTES, TEMPO and sounding_notes() from here, so the
table is the one place that says what the song must sound like.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

Q = 705600000                      # ticks per quarter
INTERVAL = 5512500                 # ticks per parameter sample
SAMPLES_PER_QUARTER = Q // INTERVAL
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
DEMO = os.path.join(ROOT, "examples", "demo.l7p")
INSTRUMENTAL = "demo-instrumental.wav"
SAMPLE_RATE = 44100

# (position in quarters, beats per minute)
TEMPO = [(0, 120.0), (12, 90.0)]

VOICES = ["Lirenta Demo English", "Lirenta Demo Japanese", "Lirenta Demo Mandarin"]
TRACK_NAMES = ["English", "Japanese", "Mandarin"]
COLOURS = ["ff15e879", "ffe8a115", "ff1592e8"]

# The notes: (track, onset in quarters, length in quarters, lyric, MIDI key).
# Rests are the gaps between a track's notes.
NOTES = [
    (0, 4, 1, "la", 60), (0, 5, 1, "la", 62), (0, 6, 1, "la", 64),
    (0, 8, 2, "la", 60),
    (1, 12, 1, "う", 53), (1, 13, 1, "み", 55), (1, 14, 1, "は", 57),
    (1, 16, 1, "ひ", 55), (1, 17, 1, "ろ", 53), (1, 18, 1, "い", 52), (1, 19, 1, "な", 50),
    (2, 21, 1, "我", 60), (2, 22, 1, "爱", 62), (2, 23, 1, "唱", 64), (2, 24, 1, "歌", 62),
    (2, 26, 1, "你", 53), (2, 27, 2, "好", 60),
]
END_QUARTERS = 30                  # the song's last measure ends here (a quarter after "好")

# The expressive edits, each on one note (track, onset in quarters).
VIBRATO_NOTE = (0, 8)              # deeper (about 50 cents) and slower (4.5 Hz)
GLOTTAL_NOTE = (1, 18)
PITCH_EDIT_NOTE = (2, 27)
PITCH_EDIT_CENTS = 100             # sounds a semitone above the written key

# The harmony: the root key of a plucked bass (with its fifth) for each
# half measure, END_QUARTERS / 2 of them.
BASS = [48, 43, 48, 48, 50, 52, 41, 43, 45, 43, 41, 40, 43, 43, 48]


def seconds_at(quarters):
    """The time in seconds of a position in quarters, through the tempo map."""
    t = 0.0
    for i, (pos, bpm) in enumerate(TEMPO):
        end = TEMPO[i + 1][0] if i + 1 < len(TEMPO) else None
        if end is not None and quarters > end:
            t += (end - pos) * 60.0 / bpm
        else:
            return t + (quarters - pos) * 60.0 / bpm
    return t


def sounding_notes():
    """Each note as (track, start s, end s, lyric, sounding key), the pitch
    edit included."""
    out = []
    for track, onset, length, lyric, key in NOTES:
        cents = PITCH_EDIT_CENTS if (track, onset) == PITCH_EDIT_NOTE else 0
        out.append((track, seconds_at(onset), seconds_at(onset + length), lyric, key + cents / 100.0))
    return out


def song_seconds():
    return seconds_at(END_QUARTERS)


def note_object(track, onset, length, lyric, key):
    note = {"onset": onset * Q, "duration": length * Q, "lyric": lyric, "pitch": key}
    if (track, onset) == VIBRATO_NOTE:
        note.update({"dF0Vbr": 0.04, "fF0Vbr": 4.5, "tF0VbrStart": 0.2})
    return note


def glottal_event():
    """Fades are whole ticks; the effect starts and ends at once."""
    onset = GLOTTAL_NOTE[1]
    return {"loop": False, "onset": onset * Q, "duration": Q, "fadeIn": 0, "fadeOut": 0,
            "filterCutoff": 0.0, "filterSlope": 24.0, "lowFreqAttenuation": 1.0,
            "frames": [{"index": 0, "shapeOpen": 0.3, "gain": 0.8}]}


def pitch_curve():
    """A flat run list (sample index, value, ...): the edit covers the note."""
    onset = PITCH_EDIT_NOTE[1]
    length = next(n[2] for n in NOTES if (n[0], n[1]) == PITCH_EDIT_NOTE)
    start = onset * SAMPLES_PER_QUARTER
    end = (onset + length) * SAMPLES_PER_QUARTER
    return [0, 0, start, PITCH_EDIT_CENTS, end, 0]


def project():
    tracks = []
    for k, voice in enumerate(VOICES):
        parameters = {"interval": INTERVAL}
        if k == PITCH_EDIT_NOTE[0]:
            parameters["pitchDelta"] = pitch_curve()
        tracks.append({
            "name": TRACK_NAMES[k], "dbName": voice, "color": COLOURS[k], "displayOrder": k,
            "notes": [note_object(*n) for n in NOTES if n[0] == k],
            "gsEvents": [glottal_event()] if k == GLOTTAL_NOTE[0] else [],
            "mixer": {"gainDecibel": 0.0, "pan": 0.0, "muted": False, "solo": False,
                      "engineOn": True, "display": True},
            "parameters": parameters,
        })
    return {
        "version": 7,
        "meter": [{"measure": 0, "beatPerMeasure": 4, "beatGranularity": 4}],
        "tempo": [{"position": pos * Q, "beatPerMinute": bpm} for pos, bpm in TEMPO],
        "tracks": tracks,
        "instrumental": {"filename": INSTRUMENTAL, "offset": 0.0},
        "mixer": {"gainInstrumentalDecibel": 0.0, "gainVocalMasterDecibel": 0.0,
                  "instrumentalMuted": False, "vocalMasterMuted": False},
    }


def project_text():
    return json.dumps(project(), ensure_ascii=False, indent=1) + "\n"


def key_hz(key):
    return 440.0 * 2.0 ** ((key - 69) / 12.0)


def make_instrumental(path):
    """The backing: a plucked bass and its fifth on each half measure, made
    with sox, stereo 16-bit at 44100 Hz, a second longer than the song."""
    with tempfile.TemporaryDirectory() as tmp:
        parts = []
        for i, root in enumerate(BASS):
            length = seconds_at(2 * i + 2) - seconds_at(2 * i)
            part = os.path.join(tmp, "part%02d.wav" % i)
            subprocess.run(["sox", "-q", "-n", "-r", str(SAMPLE_RATE), "-c", "2", "-b", "16", part,
                            "synth", "%.6f" % length, "pluck", "%.3f" % key_hz(root),
                            "pluck", "%.3f" % key_hz(root + 7), "gain", "-14"], check=True)
            parts.append(part)
        tail = os.path.join(tmp, "tail.wav")
        subprocess.run(["sox", "-q", "-n", "-r", str(SAMPLE_RATE), "-c", "2", "-b", "16", tail,
                        "trim", "0", "%.6f" % (song_seconds() + 1.0 - seconds_at(2 * len(BASS)))], check=True)
        subprocess.run(["sox", "-q"] + parts + [tail, path], check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--build")
    args = parser.parse_args()
    text = project_text()
    if args.check:
        with open(DEMO, encoding="utf-8") as f:
            if f.read() != text:
                print("examples/demo.l7p differs from tools/make_demo_song.py's table: run it again",
                      file=sys.stderr)
                return 1
        return 0
    if args.build:
        os.makedirs(args.build, exist_ok=True)
        with open(os.path.join(args.build, "demo.l7p"), "w", encoding="utf-8") as f:
            f.write(text)
        make_instrumental(os.path.join(args.build, INSTRUMENTAL))
        return 0
    with open(DEMO, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
