#!/usr/bin/env python3
"""Packs a probability table from its text form into the engine's packed form.

Text form: one line per sub-table, '#' lines and blank lines skipped:
    <sub-table name> <name> <value> <name> <value> ...
Names are runs of non-space bytes; values are numbers of 0 or more.

Packed form (little-endian): int32 name count C; the C names, each followed
by one space; int32 entry count N; N int32 name indexes (1-based); N float32
values. A sub-table is opened by an entry of value -1.0 naming it; the entries
after it set values in it. Names are numbered in order of first appearance.

Usage: pack_table.py <text file> <packed file>
"""
import struct
import sys


def pack(text):
    names = []
    index = {}

    def name_index(n):
        if n not in index:
            names.append(n)
            index[n] = len(names)
        return index[n]

    entries = []
    for lineno, line in enumerate(text.splitlines(), 1):
        tokens = line.split()
        if not tokens or tokens[0].startswith(b"#"):
            continue
        if len(tokens) % 2 != 1:
            raise ValueError("line %d: a name without a value" % lineno)
        entries.append((name_index(tokens[0]), -1.0))
        for i in range(1, len(tokens), 2):
            value = float(tokens[i + 1])
            if not value >= 0.0:
                raise ValueError("line %d: negative value" % lineno)
            entries.append((name_index(tokens[i]), value))
    out = bytearray(struct.pack("<i", len(names)))
    for n in names:
        out += n + b" "
    out += struct.pack("<i", len(entries))
    out += b"".join(struct.pack("<i", k) for k, _ in entries)
    out += b"".join(struct.pack("<f", v) for _, v in entries)
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        data = pack(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
