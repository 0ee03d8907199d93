#!/usr/bin/env python3
"""Converts a voice index between its text form ("master-index") and its
binary form ("master.l7l"); docs/voice-index.md describes both.

    voice_index.py to-binary master-index master.l7l
    voice_index.py to-text   master.l7l   master-index
    voice_index.py check     <file>          (either form; prints a summary)

The input is read with the same rules and limits as the engine's readers;
a malformed input stops the tool with a message naming the fault. Numbers
are single precision in both forms: the text form is written with the
fewest digits that give back the same single-precision value, so text ->
binary -> text -> binary gives the same bytes.

Only the layout is checked here, plus what both forms need to say the same
thing (declared voices, one or two phonemes). The engine also checks the
meaning (marks in order, pitch 0..127, phonemes of its phone set).
"""
import math
import re
import struct
import sys

HEADER = "lirenta-voice-index"
VERSION = 1
MAGIC = b"L7LI"
MAX_LINE = 4096
MAX_VOICES = 4096
MAX_UNITS = 2000000
_DECIMAL = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\Z")
_TOKEN = re.compile(rb"[^\x00-\x20\x7f]+\Z")


class VoiceIndexError(ValueError):
    pass


def f32(x):
    """x rounded to single precision (infinite beyond its range)."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def fmt(x):
    """The shortest decimal text that reads back as the same float32."""
    for digits in range(6, 10):
        s = "%.*g" % (digits, x)
        if f32(float(s)) == x:
            return s
    return "%.9g" % x


def token(b, what, empty_ok=False):
    if isinstance(b, str):
        b = b.encode("utf-8", "surrogateescape")
    if (empty_ok and b == b"") or _TOKEN.match(b):
        return b
    raise VoiceIndexError("%s %r: empty, or white space or a control byte in it" % (what, b))


class Unit:
    __slots__ = ("voice", "entry", "marks", "pitch", "sublib", "ph")

    def __init__(self, voice, entry, marks, pitch, sublib, ph):
        self.voice, self.entry, self.marks = voice, entry, marks
        self.pitch, self.sublib, self.ph = pitch, sublib, ph


def read_text(data):
    """(voices, units) of the text form; raises VoiceIndexError with code 1 or 2."""
    voices, units, names = [], [], {}
    seen = False
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    for no, line in enumerate(lines, 1):
        if line.endswith(b"\r"):
            line = line[:-1]
        if len(line) > MAX_LINE:
            raise VoiceIndexError("line %d: longer than %d bytes (code 2)" % (no, MAX_LINE))
        f = line.split()
        if not f or f[0].startswith(b"#"):
            continue
        if not seen:
            if f != [HEADER.encode(), str(VERSION).encode()]:
                raise VoiceIndexError("line %d: not '%s %d' (code 1)" % (no, HEADER, VERSION))
            seen = True
        elif f[0] == b"voice":
            if len(f) != 2 or len(voices) >= MAX_VOICES:
                raise VoiceIndexError("line %d: bad voice line or too many voices (code 2)" % no)
            names.setdefault(f[1], len(voices))
            voices.append(f[1])
        elif f[0] == b"unit":
            if len(f) not in (9, 10) or len(units) >= MAX_UNITS:
                raise VoiceIndexError("line %d: bad unit line or too many units (code 2)" % no)
            nums = []
            for x in f[3:7]:
                s = x.decode("ascii", "replace")
                if not _DECIMAL.match(s):
                    raise VoiceIndexError("line %d: %r is no number (code 2)" % (no, s))
                nums.append(f32(float(s)))
            units.append(Unit(f[1], f[2], nums[:3], nums[3], None if f[7] == b"-" else f[7], f[8:]))
        else:
            raise VoiceIndexError("line %d: unknown line (code 2)" % no)
    if not seen:
        raise VoiceIndexError("no '%s %d' line (code 1)" % (HEADER, VERSION))
    for i, u in enumerate(units, 1):
        if u.voice not in names:
            raise VoiceIndexError("unit %d: voice %r not declared" % (i, u.voice))
    return voices, units


def read_binary(data):
    """(voices, units) of the binary form; raises VoiceIndexError."""
    pos = 0

    def take(fmt_):
        nonlocal pos
        size = struct.calcsize(fmt_)
        if pos + size > len(data):
            raise VoiceIndexError("truncated at byte %d" % pos)
        vals = struct.unpack_from(fmt_, data, pos)
        pos += size
        return vals

    def string():
        nonlocal pos
        (n,) = take("<H")
        if pos + n > len(data):
            raise VoiceIndexError("truncated string at byte %d" % pos)
        s = data[pos:pos + n]
        pos += n
        return s

    if take("<4s")[0] != MAGIC:
        raise VoiceIndexError("not a binary voice index")
    (version, nvoice) = take("<II")
    if version != VERSION:
        raise VoiceIndexError("version %d" % version)
    if nvoice > MAX_VOICES:
        raise VoiceIndexError("%d voices" % nvoice)
    voices = [string() for _ in range(nvoice)]
    (nunit,) = take("<I")
    if nunit > MAX_UNITS:
        raise VoiceIndexError("%d units" % nunit)
    units = []
    for i in range(nunit):
        (vi,) = take("<I")
        if vi >= nvoice:
            raise VoiceIndexError("unit %d: voice %d of %d" % (i + 1, vi, nvoice))
        entry = string()
        s, j, e, pitch = take("<ffff")
        sublib = string()
        (nph,) = take("<B")
        if nph not in (1, 2):
            raise VoiceIndexError("unit %d: %d phonemes" % (i + 1, nph))
        ph = [string() for _ in range(nph)]
        units.append(Unit(voices[vi], entry, [s, j, e], pitch,
                          None if sublib in (b"", b"-") else sublib, ph))
    if pos != len(data):
        raise VoiceIndexError("%d bytes after the last unit" % (len(data) - pos))
    return voices, units


def write_binary(voices, units):
    def string(b):
        if len(b) > 0xFFFF:
            raise VoiceIndexError("string longer than 65535 bytes")
        return struct.pack("<H", len(b)) + b

    index = {}
    for i, v in enumerate(voices):
        index.setdefault(token(v, "voice"), i)
    out = [MAGIC, struct.pack("<II", VERSION, len(voices))]
    out += [string(v) for v in voices]
    out.append(struct.pack("<I", len(units)))
    for u in units:
        out.append(struct.pack("<I", index[u.voice]))
        out.append(string(token(u.entry, "entry")))
        out.append(struct.pack("<ffff", *u.marks, u.pitch))
        out.append(string(token(u.sublib or b"", "sub-library", True)))
        out.append(struct.pack("<B", len(u.ph)))
        out += [string(token(p, "phoneme")) for p in u.ph]
    return b"".join(out)


def write_text(voices, units):
    out = [("%s %d" % (HEADER, VERSION)).encode()]
    out += [b"voice " + token(v, "voice") for v in voices]
    for u in units:
        fields = [b"unit", token(u.voice, "voice"), token(u.entry, "entry")]
        fields += [fmt(x).encode() for x in list(u.marks) + [u.pitch]]
        fields.append(token(u.sublib, "sub-library") if u.sublib else b"-")
        fields += [token(p, "phoneme") for p in u.ph]
        out.append(b" ".join(fields))
    return b"\n".join(out) + b"\n"


def read_any(data):
    return read_binary(data) if data[:4] == MAGIC else read_text(data)


def main(argv):
    if len(argv) == 2 and argv[0] == "check":
        with open(argv[1], "rb") as f:
            voices, units = read_any(f.read())
        print("%d voices, %d units" % (len(voices), len(units)))
        return 0
    if len(argv) != 3 or argv[0] not in ("to-binary", "to-text"):
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    if argv[0] == "to-binary":
        out = write_binary(*read_text(data))
    else:
        out = write_text(*read_binary(data))
    with open(argv[2], "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (VoiceIndexError, OSError) as e:
        sys.stderr.write("voice_index.py: %s\n" % e)
        sys.exit(1)
