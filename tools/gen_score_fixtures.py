#!/usr/bin/env python3
"""Writes the foreign-score fixtures of tests/data/scores: small scores
built by hand from the formats' descriptions (UST in UTF-8 and Shift-JIS,
VSQX of both generations, VPR archives, CCS, SK of format versions 5 and 2).
Run from anywhere; the files are rewritten in place."""
import json
import os
import struct
import zipfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "scores")


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


# --- UST -------------------------------------------------------------------
UST_LINES = [
    "[#VERSION]", "UST Version1.2",
    "[#SETTING]", "Tempo=120.00", "Tracks=1", "VoiceDir=%VOICE%",
    "[#0000]", "Length=480", "Lyric={a}", "NoteNum=60", "Intensity=100",
    "[#0001]", "Length=240", "Lyric=R", "NoteNum=60",
    "[#0002]", "Length=480", "Lyric={i}", "NoteNum=62", "Tempo=150",
    "[#0003]", "Length=480", "Lyric=r", "NoteNum=64",
    "[#0004]", "Length=480", "Lyric=R",
    "[#0005]", "Length=960", "Lyric={e}", "NoteNum=65",
    "[#TRACKEND]",
    "[#0006]", "Length=480", "Lyric=after", "NoteNum=67",
]


def ust(lyrics):
    text = "\r\n".join(UST_LINES) + "\r\n"
    for k, v in lyrics.items():
        text = text.replace(k, v)
    return text


write("simple.ust", ust({"{a}": "a", "{i}": "i", "{u}": "u", "{e}": "e", "%VOICE%": ""}).encode("utf-8"))
# Japanese lyrics saved without a byte-order mark in code page 932.
write("cp932.ust", ust({"{a}": "あ", "{i}": "い", "{u}": "う", "{e}": "ゑ", "%VOICE%": "声\\歌"}).encode("cp932"))
write("utf8bom.ust", b"\xef\xbb\xbf" + ust({"{a}": "あ", "{i}": "い", "{u}": "う", "{e}": "ゑ", "%VOICE%": ""}).encode("utf-8"))
write("utf16.ust", ust({"{a}": "あ", "{i}": "い", "{u}": "う", "{e}": "ゑ", "%VOICE%": ""}).encode("utf-16"))
write("notempo.ust", "[#VERSION]\nUST Version1.2\n[#0000]\nLength=480\nLyric=a\nNoteNum=60\n".encode())
write("badsetting.ust", "[#SETTING]\nTracks=1\n[#0000]\nLength=480\nLyric=a\nNoteNum=60\n".encode())

# --- VSQX ------------------------------------------------------------------
write("gen3.vsqx", """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<vsq3>
  <masterTrack>
    <resolution>480</resolution>
    <timeSig><posMes>0</posMes><nume>3</nume><denomi>4</denomi></timeSig>
    <timeSig><posMes>2</posMes><nume>4</nume><denomi>4</denomi></timeSig>
    <tempo><posTick>0</posTick><bpm>12000</bpm></tempo>
    <tempo><posTick>1920</posTick><bpm>15000</bpm></tempo>
  </masterTrack>
  <vsTrack>
    <vsTrackNo>3</vsTrackNo>
    <trackName>Lead</trackName>
    <musicalPart>
      <posTick>1920</posTick>
      <mCtrl><posTick>0</posTick><attr id="DYN">32</attr></mCtrl>
      <mCtrl><posTick>480</posTick><attr id="DYN">64</attr></mCtrl>
      <mCtrl><posTick>0</posTick><attr id="PIT">4096</attr></mCtrl>
      <mCtrl><posTick>480</posTick><attr id="PIT">0</attr></mCtrl>
      <mCtrl><posTick>0</posTick><attr id="XYZ">99</attr></mCtrl>
      <note>
        <posTick>480</posTick><durTick>240</durTick><noteNum>64</noteNum><velocity>64</velocity>
        <lyric>a</lyric><phnms>a</phnms>
        <noteStyle><attr id="accent">50</attr><attr id="vibLen">50</attr></noteStyle>
      </note>
    </musicalPart>
  </vsTrack>
  <vsTrack>
    <vsTrackNo>7</vsTrackNo>
    <trackName>Harmony</trackName>
    <musicalPart>
      <posTick>0</posTick>
      <note><t>0</t><dur>480</dur><n>60</n><y>la</y><p>l a</p><noteStyle><attr id="vibLen">0</attr></noteStyle></note>
      <note><posTick>480</posTick><PosTick>960</PosTick><durTick>480</durTick><noteNum>62</noteNum><lyric>li</lyric></note>
    </musicalPart>
  </vsTrack>
  <mixer>
    <masterUnit><vol>-898</vol></masterUnit>
    <vsUnit><vsTrackNo>3</vsTrackNo><vol>-60</vol><pan>0</pan><mute>1</mute><solo>0</solo><m>0</m></vsUnit>
    <vsUnit><vsTrackNo>7</vsTrackNo><vol>0</vol><pan>128</pan><mute>2</mute><solo>1</solo></vsUnit>
  </mixer>
</vsq3>
""".encode())

write("gen4.vsqx", """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<vsq4>
  <MasterTrack>
    <resolution>960</resolution>
    <timeSig><m>0</m><nu>6</nu><de>8</de></timeSig>
    <tempo><t>0</t><v>9000</v></tempo>
    <tempo><t>960</t><v>12000</v></tempo>
  </MasterTrack>
  <vsTrack>
    <tNo>0</tNo>
    <name>V4</name>
    <vsPart>
      <t>1920</t>
      <cc><t>0</t><v id="S">12</v></cc>
      <cc><t>0</t><v id="P">-8192</v></cc>
      <cc><t>960</t><v id="P">0</v></cc>
      <cc><t>0</t><v id="G">0</v></cc>
      <cc><t>960</t><v id="G">64</v></cc>
      <note><t>0</t><dur>960</dur><n>62</n><y>ka</y><p>k a</p></note>
    </vsPart>
  </vsTrack>
  <mixer>
    <vsUnit><tNo>0</tNo><vol>-30</vol><pan>96</pan><m>1</m><s>1</s><mute>0</mute><solo>0</solo></vsUnit>
  </mixer>
</vsq4>
""".encode())

# --- VPR -------------------------------------------------------------------
SEQUENCE = {
    "version": {"major": 5, "minor": 0},
    "masterTrack": {
        "tempo": {"global": {"isEnabled": True, "value": 14000},
                  "events": [{"pos": 0, "value": 12000}, {"pos": 1920, "value": 15000}]},
        "timeSig": {"events": [{"bar": 0, "numer": 4, "denom": 4}, {"bar": 4, "numer": 3, "denom": 4}]},
    },
    "tracks": [
        {"type": 0, "name": "Lead", "isMuted": True, "isSoloMode": False,
         "volume": {"events": [{"pos": 0, "value": -60}, {"pos": 100, "value": 0}]},
         "panpot": {"events": [{"pos": 0, "value": 32}]},
         "parts": [{"pos": 1920,
                    "controllers": [{"name": "pitchBend", "events": [{"pos": 0, "value": 4096}, {"pos": 480, "value": 0}]},
                                    {"name": "dynamics", "events": [{"pos": 0, "value": 100}]}],
                    "notes": [{"pos": 480, "duration": 240, "number": 64, "lyric": "a", "phoneme": "a", "velocity": 64}]}]},
        {"name": "Bend", "isSoloMode": True,
         "parts": [{"pos": 0,
                    "controllers": [{"name": "pitchBendSens", "events": [{"pos": 0, "value": 2}, {"pos": 188, "value": 12}]},
                                    {"name": "pitchBend", "events": [{"pos": 188, "value": 4096}, {"pos": 225, "value": 8192},
                                                                     {"pos": 300, "value": 0}]}],
                    "notes": [{"pos": 0, "duration": 480, "number": 60, "lyric": "la", "phoneme": "l a"},
                              {"pos": 240, "duration": 480, "number": 62, "lyric": "li", "phoneme": "l i"}]}]},
    ],
}


def vpr(name, member, sequence):
    path = os.path.join(OUT, name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        # A fixed date keeps the archive the same on every run.
        def member_info(name):
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            return info
        z.writestr(member_info("Project/Audio/readme.txt"), "no audio")
        if member is not None:
            z.writestr(member_info(member), json.dumps(sequence))


vpr("backslash.vpr", "Project\\sequence.json", SEQUENCE)
vpr("slash.vpr", "Project/sequence.json", SEQUENCE)
vpr("wrongcase.vpr", "project/Sequence.json", SEQUENCE)
vpr("notracks.vpr", "Project/sequence.json", {"masterTrack": SEQUENCE["masterTrack"]})
vpr("emptytracks.vpr", "Project/sequence.json", {"masterTrack": {"tempo": {}, "timeSig": {}}, "tracks": []})

# --- CCS -------------------------------------------------------------------
write("score.ccs", """<?xml version="1.0" encoding="utf-8"?>
<Scenario>
  <Sequence>
    <Scene>
      <Units>
        <Unit Category="SingerSong" Group="g1">
          <Song>
            <Tempo><Sound Clock="0" Tempo="150" /></Tempo>
            <Beat>
              <Time Clock="0" Beats="4" BeatType="4" />
              <Time Clock="7680" Beats="3" BeatType="4" />
              <Time Clock="10560" Beats="6" BeatType="8" />
            </Beat>
            <Score><Note Clock="1920" Duration="960" PitchStep="0" PitchOctave="4" Lyric="a" /></Score>
          </Song>
        </Unit>
        <Unit Category="SingerSong" Group="g2">
          <Song>
            <Tempo><Sound Clock="0" Tempo="90" /></Tempo>
            <Beat><Time Clock="0" Beats="2" BeatType="4" /></Beat>
            <Score><Note Clock="0" Duration="960" PitchStep="2" PitchOctave="4" Lyric="i" /></Score>
          </Song>
        </Unit>
        <Unit Category="SingerSong" Group="g1">
          <SONG><SCORE><NOTE Clock="1920" Duration="1920" PitchStep="4" PitchOctave="4" Lyric="u" /></SCORE></SONG>
        </Unit>
        <Unit Category="AudioTrack" Group="nowhere" />
      </Units>
      <Groups>
        <Group Category="SingerSong" Id="g1" Name="Alto" Volume="-6" Pan="50" IsMuted="true" IsSolo="0" />
        <Group Category="singersong" Id="gx" Name="Ignored" />
        <Group Category="SingerSong" Id="g2" Name="Bass" Pan="-100" IsSolo="Yes" />
        <Group Category="SingerSong" Id="g3" Name="Silent" />
      </Groups>
    </Scene>
  </Sequence>
</Scenario>
""".encode())


# --- SK --------------------------------------------------------------------
def i32(v):
    return struct.pack("<i", v)


def chunk(content):
    return i32(len(content)) + content


def pairs(lst):
    return i32(len(lst)) + b"".join(i32(p) + i32(v) for p, v in lst)


def sk_note(start, length, row, vibrato, lyric, second, version):
    rec = i32(start) + i32(length) + i32(row) + i32(vibrato)
    rec += chunk(lyric.encode()) + chunk(second.encode()) + b"\x00"
    rec += chunk(b"\x01") + chunk(b"\x02\x03") + b"\x00" * 34
    rec += b"\x00" * (12 if version >= 5 else 4 if version >= 3 else 0)
    return rec


def sk_part(start, notes, controllers, version, ends_early=False):
    rec = i32(start) + i32(0) + chunk(b"ab") + chunk(b"")
    if ends_early:
        return rec
    rec += chunk(i32(len(notes)) + b"".join(sk_note(*n, version) for n in notes))
    rec += b"".join(chunk(pairs([(0, 64)])) for _ in range(controllers))
    return rec


def sk_track(name, mute, solo, volume, pan, parts):
    block = i32(len(parts)) + b"".join(parts)
    return i32(0) + chunk(name.encode()) + bytes([mute, solo]) + i32(volume) + struct.pack("<f", pan) + chunk(block)


def sk_file(version, tags, tempo, meter, tracks):
    body = b"".join(tags)
    body += chunk(pairs(tempo))
    body += chunk(i32(len(meter)) + b"".join(i32(m) + i32(b) + i32(g) for m, b, g in meter))
    body += i32(len(tracks)) + b"".join(tracks)
    return b"SHARPKEY" + i32(version) + chunk(body)


V = 5
write("v5.sk", sk_file(V, [b"ext1", b"ext2"], [(0, 9000), (960, 12000)], [(0, 3, 4), (2, 4, 4)], [
    sk_track("Soprano", 1, 0, 50, 50.0, [
        sk_part(1920, [(240, 480, 55, 25, "a", "", ), (720, 240, 53, 0, "a<1>", "ka")], 2, V),
        sk_part(0, [], 2, V, ends_early=True)]),
    sk_track("Breath", 0, 1, 0, -100.0, [
        sk_part(0, [(0, 480, 55, 0, "br2", "x"), (480, 480, 55, 0, "bra", "")], 2, V)]),
]))
write("v2.sk", sk_file(2, [], [(0, 12000)], [(0, 4, 4)], [
    sk_track("Old", 0, 0, 100, 0.0, [sk_part(0, [(0, 960, 55, 0, "la", "")], 4, 2)]),
]))


# --- One song in every format ----------------------------------------------
# The same five notes with lyrics and a tempo change from 120 to 90 bpm at
# the second bar, written in each format the editor imports (the editor's
# import test compares what each gives; its MIDI versions are written at test
# time by mido and LilyPond). Positions at 480 ticks a quarter.
SONG_NOTES = [(0, 480, 60, "la"), (480, 480, 62, "li"), (960, 960, 64, "lu"),
              (1920, 480, 65, "le"), (2400, 960, 67, "lo")]
SONG_TEMPO = [(0, 120), (1920, 90)]

song_ust = ["[#VERSION]", "UST Version1.2", "[#SETTING]", "Tempo=120.00", "Tracks=1"]
for i, (start, length, pitch, lyric) in enumerate(SONG_NOTES):
    song_ust += ["[#%04d]" % i, "Length=%d" % length, "Lyric=" + lyric, "NoteNum=%d" % pitch]
    song_ust += ["Tempo=%d" % bpm for pos, bpm in SONG_TEMPO[1:] if pos == start]
song_ust.append("[#TRACKEND]")
write("song.ust", ("\r\n".join(song_ust) + "\r\n").encode())

# CCS counts 960 clocks a quarter and names a pitch by step and octave.
write("song.ccs", ("""<?xml version="1.0" encoding="utf-8"?>
<Scenario><Sequence><Scene>
  <Units><Unit Category="SingerSong" Group="g1"><Song>
    <Tempo>%s</Tempo>
    <Beat><Time Clock="0" Beats="4" BeatType="4" /></Beat>
    <Score>%s</Score>
  </Song></Unit></Units>
  <Groups><Group Category="SingerSong" Id="g1" Name="Song" /></Groups>
</Scene></Sequence></Scenario>
""" % ("".join('<Sound Clock="%d" Tempo="%d" />' % (2 * pos, bpm) for pos, bpm in SONG_TEMPO),
       "".join('<Note Clock="%d" Duration="%d" PitchStep="%d" PitchOctave="%d" Lyric="%s" />'
               % (2 * start, 2 * length, pitch % 12, pitch // 12 - 1, lyric)
               for start, length, pitch, lyric in SONG_NOTES))).encode())

# SK rows count down from 115; tempos are in hundredths of a bpm.
write("song.sk", sk_file(V, [], [(pos, bpm * 100) for pos, bpm in SONG_TEMPO], [(0, 4, 4)], [
    sk_track("Song", 0, 0, 100, 0.0, [
        sk_part(0, [(start, length, 115 - pitch, 0, lyric, "") for start, length, pitch, lyric in SONG_NOTES], 2, V)]),
]))

vpr("song.vpr", "Project/sequence.json", {
    "version": {"major": 5, "minor": 0},
    "masterTrack": {
        "tempo": {"global": {"isEnabled": False, "value": 12000},
                  "events": [{"pos": pos, "value": bpm * 100} for pos, bpm in SONG_TEMPO]},
        "timeSig": {"events": [{"bar": 0, "numer": 4, "denom": 4}]},
    },
    "tracks": [{"type": 0, "name": "Song", "parts": [{"pos": 0, "notes": [
        {"pos": start, "duration": length, "number": pitch, "lyric": lyric, "phoneme": ""}
        for start, length, pitch, lyric in SONG_NOTES]}]}],
})

write("song.vsqx", ("""<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<vsq4>
  <MasterTrack>
    <resolution>480</resolution>
    <timeSig><m>0</m><nu>4</nu><de>4</de></timeSig>
    %s
  </MasterTrack>
  <vsTrack>
    <tNo>0</tNo>
    <name>Song</name>
    <vsPart>
      <t>0</t>
      %s
    </vsPart>
  </vsTrack>
</vsq4>
""" % ("".join("<tempo><t>%d</t><v>%d</v></tempo>" % (pos, bpm * 100) for pos, bpm in SONG_TEMPO),
       "".join("<note><t>%d</t><dur>%d</dur><n>%d</n><y>%s</y></note>" % n for n in SONG_NOTES))).encode())
