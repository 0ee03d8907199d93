#!/usr/bin/env python3
"""Checks that the editor's rooms depend one way down.

Usage: check_rooms.py EDITOR_DIR ENGINE_DIR ROOM [ROOM ...]

The rooms are the editor's folders, listed from the bottom up. A source of a
room may include its own room and the rooms listed before it, never one
listed after it; of the engine it may include only the session header
("session/session.h"). Every folder of EDITOR_DIR that holds sources must be
a listed room. Each include that breaks a rule is printed with its file and
line, and the exit status is 1; 0 when there is none.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c")
ENGINE_INTERFACE = "session/session.h"


def sources(folder):
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and name.endswith(SOURCE_SUFFIXES):
            yield path


def check(editor_dir, engine_dir, rooms):
    problems = []
    rank = {room: i for i, room in enumerate(rooms)}

    for name in sorted(os.listdir(editor_dir)):
        folder = os.path.join(editor_dir, name)
        if os.path.isdir(folder) and name not in rank and any(sources(folder)):
            problems.append(f"{folder}: a folder of sources that is no room of the list ({' '.join(rooms)})")

    for room in rooms:
        folder = os.path.join(editor_dir, room)
        if not os.path.isdir(folder):
            problems.append(f"{folder}: the room is missing")
            continue

        for path in sources(folder):
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.readlines()

            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if match is None:
                    continue
                target = match.group(1)
                where = f"{path}:{number}"

                # Beside the including file: its own room.
                if os.path.isfile(os.path.join(folder, target)):
                    continue

                first = target.split("/", 1)[0]
                if "/" in target and os.path.isfile(os.path.join(editor_dir, target)):
                    if first not in rank:
                        problems.append(f"{where}: includes {target}, of a folder that is no room")
                    elif rank[first] > rank[room]:
                        problems.append(f"{where}: includes {target}: {first} is a room above {room}")
                elif os.path.isfile(os.path.join(engine_dir, target)):
                    if target != ENGINE_INTERFACE:
                        problems.append(f"{where}: includes the engine's {target}; the editor reaches the "
                                        f"engine only through {ENGINE_INTERFACE}")

    return problems


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2

    editor_dir, engine_dir, rooms = argv[1], argv[2], argv[3:]
    for folder in (editor_dir, engine_dir):
        if not os.path.isdir(folder):
            print(f"{folder}: no such folder", file=sys.stderr)
            return 2

    problems = check(editor_dir, engine_dir, rooms)
    for problem in problems:
        print(problem)

    if problems:
        print(f"{len(problems)} include(s) against the rooms' order ({' -> '.join(reversed(rooms))})")
        return 1

    print(f"the rooms depend one way down: {' -> '.join(reversed(rooms))}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
