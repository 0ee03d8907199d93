#!/usr/bin/env python3
"""Writes the project-file fixtures of tests/data/projectfile: one small file
per version the reader accepts (0 to 9). Versions 0 to 2 are the single-track
form; version 3 stores curves as {"t", "v"} points, 4 and above as flat run
lists. Every file holds: 3/4 from measure 0 (plus 6/8 from measure 4 where the
form keeps granularity), tempo 100 at 0 and 150 at two quarters, notes whose
pitch is 60 + version, and a loudness run of 1.5 over samples 2 to 4.

Run: python3 tools/gen_l7p_fixtures.py"""
import json
import os

Q = 705600000
OUT = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "projectfile")


def notes(version, legacy):
    a = {"onset": 0, "duration": Q, "lyric": "la", "pitch": 60 + version, "tF0Left": 0.25}
    b = {"onset": Q, "duration": Q // 2, "pitch": 60 + version, "sublib": "soft"}  # no lyric: default
    if not legacy:
        a["comment"] = "first"
        a["wSylNucleus"] = 0.5
    # Written out of order: the reader sorts.
    return [b, a]


def legacy(version):
    return {
        "version": version,
        "meter": [{"measure": 0, "beatPerMeasure": 3, "beatGranularity": 8}],
        "tempo": [{"position": 0, "beatPerMinute": 100.0}, {"position": 2 * Q, "beatPerMinute": 150.0}],
        "notes": notes(version, True),
        "parameters": {"interval": 5512500,
                       "loudness": [{"t": 2, "v": 1.5}, {"t": 5, "v": 0}]},
        "instrumental": {"filename": "backing.wav", "offset": 0.5},
        "mixer": {"gainInstrumentalDecibel": -3.0, "gainVocalDecibel": -6.0, "vocalMuted": True},
    }


def current(version):
    if version == 3:
        loud = [{"t": 2, "v": 1.5}, {"t": 5, "v": 0}]
    else:
        loud = [0, 0, 2, 1.5, 5, 0]
    track = {
        "name": "Lead v%d" % version,
        "dbName": "voice",
        "color": "ff336699",
        "displayOrder": 0,
        "dbDefaults": {"lyric": "na", "tension": 0.1},
        "notes": notes(version, False),
        "gsEvents": [{"loop": False, "onset": 0, "duration": Q, "fadeIn": 0, "fadeOut": 0,
                      "filterCutoff": 0.0, "filterSlope": 24.0, "lowFreqAttenuation": 1.0,
                      "frames": [{"index": 0, "gain": 0.5}]}],
        "mixer": {"gainDecibel": -1.0, "pan": 0.25, "muted": False, "solo": False,
                  "engineOn": True, "display": True},
        "parameters": {"interval": 5512500, "loudness": loud},
    }
    empty = {"name": "Harmony", "color": "15e879", "displayOrder": 1, "notes": [None],
             "gsEvents": None, "parameters": {"interval": 5512500}}
    return {
        "version": version,
        "meter": [{"measure": 0, "beatPerMeasure": 3, "beatGranularity": 4},
                  {"measure": 4, "beatPerMeasure": 6, "beatGranularity": 8}],
        "tempo": [{"position": 0, "beatPerMinute": 100.0}, {"position": 2 * Q, "beatPerMinute": 150.0}],
        "tracks": [track, empty],
        "instrumental": {"filename": "backing.wav", "offset": 0.5},
        "mixer": {"gainInstrumentalDecibel": -3.0, "gainVocalMasterDecibel": -6.0,
                  "instrumentalMuted": False, "vocalMasterMuted": True},
    }


def main():
    os.makedirs(OUT, exist_ok=True)
    for v in range(0, 10):
        doc = legacy(v) if v <= 2 else current(v)
        with open(os.path.join(OUT, "v%d.l7p" % v), "w", encoding="ascii") as f:
            f.write(json.dumps(doc))


if __name__ == "__main__":
    main()
