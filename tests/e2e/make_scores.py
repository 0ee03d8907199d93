#!/usr/bin/python3
"""One small score written in every kind the editor imports (CCS, project
JSON, MIDI, SK, UST, VPR, VSQX), each from the same table: five notes with
lyrics and a tempo change. The end-to-end test imports each, saves it,
reopens it and compares it with MELODY and TEMPO.

  python3 make_scores.py OUTDIR   writes score.<ext> for every kind
"""
import json
import os
import struct
import sys
import zipfile

import mido

# (onset in quarters, length in quarters, lyric, key)
MELODY = [(0, 1, "a", 60), (1, 1, "i", 62), (2, 2, "u", 64), (4, 1, "e", 65), (5, 2, "o", 67)]
# (position in quarters, beats per minute)
TEMPO = [(0, 120.0), (4, 150.0)]
TICKS = 705600000   # the project file's ticks per quarter


def ust():
    lines = ["[#VERSION]", "UST Version1.2", "[#SETTING]", "Tempo=%.2f" % TEMPO[0][1], "Tracks=1"]
    t = 0
    index = 0
    for onset, length, lyric, key in MELODY:
        if onset > t:
            lines += ["[#%04d]" % index, "Length=%d" % ((onset - t) * 480), "Lyric=R", "NoteNum=60"]
            index += 1
        lines += ["[#%04d]" % index, "Length=%d" % (length * 480), "Lyric=" + lyric, "NoteNum=%d" % key]
        lines += ["Tempo=%.2f" % bpm for pos, bpm in TEMPO[1:] if pos == onset]
        index += 1
        t = onset + length
    lines.append("[#TRACKEND]")
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def vsqx():
    tempo = "".join("<tempo><t>%d</t><v>%d</v></tempo>" % (p * 960, round(b * 100)) for p, b in TEMPO)
    notes = "".join("<note><t>%d</t><dur>%d</dur><n>%d</n><y>%s</y><p>%s</p></note>" % (a * 960, l * 960, k, y, y)
                    for a, l, y, k in MELODY)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n<vsq4><masterTrack><resolution>960</resolution>'
            '<preMeasure>0</preMeasure><timeSig><m>0</m><nu>4</nu><de>4</de></timeSig>%s</masterTrack>'
            '<vsTrack><tNo>0</tNo><name>Song</name><vsPart><t>0</t>%s</vsPart></vsTrack></vsq4>\n'
            % (tempo, notes)).encode()


def vpr(path):
    sequence = {
        "version": {"major": 5, "minor": 0},
        "masterTrack": {
            "tempo": {"global": {"isEnabled": False, "value": 12000},
                      "events": [{"pos": p * 480, "value": round(b * 100)} for p, b in TEMPO]},
            "timeSig": {"events": [{"bar": 0, "numer": 4, "denom": 4}]},
        },
        "tracks": [{"type": 0, "name": "Song", "parts": [{"pos": 0, "notes": [
            {"pos": a * 480, "duration": l * 480, "number": k, "lyric": y, "phoneme": y} for a, l, y, k in MELODY]}]}],
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("Project/sequence.json", json.dumps(sequence))


def ccs():
    tempo = "".join('<Sound Clock="%d" Tempo="%g" />' % (p * 960, b) for p, b in TEMPO)
    notes = "".join('<Note Clock="%d" Duration="%d" PitchStep="%d" PitchOctave="%d" Lyric="%s" />'
                    % (a * 960, l * 960, k % 12, k // 12 - 1, y) for a, l, y, k in MELODY)
    return ('<?xml version="1.0" encoding="utf-8"?>\n<Scenario><Sequence><Scene><Units>'
            '<Unit Category="SingerSong" Group="g1"><Song><Tempo>%s</Tempo>'
            '<Beat><Time Clock="0" Beats="4" BeatType="4" /></Beat><Score>%s</Score></Song></Unit>'
            '</Units><Groups><Group Category="SingerSong" Id="g1" Name="Song" /></Groups></Scene></Sequence>'
            '</Scenario>\n' % (tempo, notes)).encode()


def i32(v):
    return struct.pack("<i", v)


def chunk(content):
    return i32(len(content)) + content


def sk():
    """Format version 5: 480 ticks a quarter, rows counted down from key 115."""
    notes = b""
    for a, l, y, k in MELODY:
        notes += i32(a * 480) + i32(l * 480) + i32(115 - k) + i32(0)
        notes += chunk(y.encode()) + chunk(b"") + b"\x00" + chunk(b"\x01") + chunk(b"\x02\x03") + b"\x00" * 46
    controllers = b"".join(chunk(i32(1) + i32(0) + i32(64)) for _ in range(2))
    part = i32(0) + i32(0) + chunk(b"ab") + chunk(b"") + chunk(i32(len(MELODY)) + notes) + controllers
    track = i32(0) + chunk(b"Song") + bytes([0, 0]) + i32(100) + struct.pack("<f", 0.0) + chunk(i32(1) + part)
    tempo = chunk(i32(len(TEMPO)) + b"".join(i32(p * 480) + i32(round(b * 100)) for p, b in TEMPO))
    meter = chunk(i32(1) + i32(0) + i32(4) + i32(4))
    # Two extension tags: each part carries one controller chunk per tag.
    return b"SHARPKEY" + i32(5) + chunk(b"ext1ext2" + tempo + meter + i32(1) + track)


def midi(path):
    f = mido.MidiFile(ticks_per_beat=480)
    conductor = mido.MidiTrack()
    t = 0
    for p, b in TEMPO:
        conductor.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(b), time=p * 480 - t))
        t = p * 480
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("track_name", name="Song", time=0))
    t = 0
    for a, l, y, k in MELODY:
        track.append(mido.MetaMessage("lyrics", text=y, time=a * 480 - t))
        track.append(mido.Message("note_on", note=k, velocity=100, time=0))
        track.append(mido.Message("note_off", note=k, velocity=0, time=l * 480))
        t = (a + l) * 480
    f.tracks += [conductor, track]
    f.save(path)


def project_json():
    return json.dumps({
        "version": 7,
        "meter": [{"measure": 0, "beatPerMeasure": 4, "beatGranularity": 4}],
        "tempo": [{"position": p * TICKS, "beatPerMinute": b} for p, b in TEMPO],
        "tracks": [{"name": "Song", "color": "ff15e879", "displayOrder": 0, "gsEvents": [],
                    "notes": [{"onset": a * TICKS, "duration": l * TICKS, "lyric": y, "pitch": k}
                              for a, l, y, k in MELODY],
                    "parameters": {"interval": 5512500}}],
    }).encode()


def write_all(folder):
    """Writes every kind; returns {kind: (path, option dialog titles)}."""
    os.makedirs(folder, exist_ok=True)
    out = {}

    def put(kind, data, options=()):
        path = os.path.join(folder, "score." + kind)
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        out[kind] = (path, list(options))
        return path

    put("ccs", ccs())
    put("json", project_json())
    midi(put("mid", None, ["Import Midi"]))
    put("sk", sk())
    put("ust", ust())
    vpr(put("vpr", None, ["Import VPR"]))
    put("vsqx", vsqx(), ["Import VSQX"])
    return out


if __name__ == "__main__":
    for kind, (path, _) in write_all(sys.argv[1]).items():
        print(path)
