#!/usr/bin/python3
"""The editor program from the outside: a copy of it in a fresh folder (with
links to the build's "lang-data", "database" and interface font), run on a
virtual X server of its own (24-bit, 1280 x 800) without a window manager.

1. With examples/demo.l7p: the splash shows with a caption, then the main
   window named "Lirenta Editor - demo" (read with xdotool) showing the
   piano roll (its keyboard, the scheme's window background between its
   scroll bars); the demo counts as modified, so a WM_DELETE_WINDOW request
   asks "Quit" first: closing that question keeps the editor running,
   "Don't Save" ends it with status 0 and no leak report, and settings.xml
   holds the font defaults, the refresh rate, the view state and the demo
   among the recent files.
2. With a start-up file that is no project: the alert "Invalid Input" /
   "Failed to load the file." shows over the untitled window, closes on a
   close request, and the program still quits cleanly.
3. Ctrl+C while the splash is up ends the program with status 0.

Screenshots go to --screenshots for a person to look at.
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zlib

from Xlib import X, display as xdisplay, protocol

WIDTH, HEIGHT = 1280, 800
WINDOW_BACKGROUND = (0x30, 0x30, 0x30)
# Sanitizer builds start slowly; a normal start takes about a second.
START_TIMEOUT = 120.0
QUIT_TIMEOUT = 30.0


def fail(message):
    raise AssertionError(message)


class VirtualScreen:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT),
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                fail("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root

    def close(self):
        self.x.close()
        self.server.terminate()
        self.server.wait()

    def xdotool(self, *args):
        result = subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.name),
                                capture_output=True, text=True)
        return result.stdout.split() if result.returncode == 0 else []

    def windows_named(self, pattern):
        return [int(w) for w in self.xdotool("search", "--name", pattern)]

    def window_name(self, window_id):
        result = subprocess.run(["xdotool", "getwindowname", str(window_id)],
                                env=dict(os.environ, DISPLAY=self.name), capture_output=True, text=True)
        return result.stdout.rstrip("\n")

    def geometry(self, window_id):
        w = self.x.create_resource_object("window", window_id)
        g = w.get_geometry()
        origin = w.translate_coords(self.root, 0, 0)
        return -origin.x, -origin.y, g.width, g.height

    def grab(self, x=0, y=0, w=WIDTH, h=HEIGHT):
        """A part of the screen (all of it by default) as rows of (r, g, b)."""
        data = self.root.get_image(x, y, w, h, X.ZPixmap, 0xffffffff).data
        return [[(data[i + 2], data[i + 1], data[i]) for i in range(row * w * 4, (row + 1) * w * 4, 4)]
                for row in range(h)]

    def click(self, x, y):
        # Without --sync: xdotool would wait for a motion event that never
        # comes when the pointer is there already.
        self.xdotool("mousemove", str(x), str(y))
        time.sleep(0.1)
        self.xdotool("click", "1")

    def answer_dont_save(self, question):
        """Answers the save question ("Save", "Don't Save", "Cancel") with
        "Don't Save": the middle button, which has no key, at the foot of
        the box's centre."""
        x, y, w, h = self.geometry(question)
        self.click(x + w // 2, y + h - 22)

    def close_request(self, window_id):
        """What a window manager sends when the user closes a window."""
        w = self.x.create_resource_object("window", window_id)
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=w, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()


def write_png(path, rows):
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6))
                + chunk(b"IEND", b""))


def wait_for(what, condition, timeout=START_TIMEOUT, process=None):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        if process is not None and process.poll() is not None:
            fail("the editor ended (status %d) while waiting for %s" % (process.returncode, what))
        time.sleep(0.05)
    fail("timed out waiting for " + what)


class Editor:
    """A copy of the editor in a fresh folder, started on the screen."""

    def __init__(self, args, screen, arguments):
        self.folder = tempfile.mkdtemp(prefix="lirenta-editor-")
        self.program = os.path.join(self.folder, os.path.basename(args.editor))
        shutil.copy2(args.editor, self.program)
        for name in ("lang-data", "database", "NotoSansCJKjp-Regular.otf"):
            source = os.path.join(args.build_dir, name)
            if os.path.exists(source):
                os.symlink(os.path.realpath(source), os.path.join(self.folder, name))
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        self.stderr = open(self.stderr_path, "w")
        env = dict(os.environ, DISPLAY=screen.name)
        self.process = subprocess.Popen([self.program] + arguments, cwd=self.folder, env=env,
                                        stdout=self.stderr, stderr=subprocess.STDOUT)

    def wait_for_exit(self):
        try:
            status = self.process.wait(timeout=QUIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            fail("the editor did not quit within %d s" % QUIT_TIMEOUT)
        self.stderr.close()
        with open(self.stderr_path) as f:
            output = f.read()
        for marker in ("Leaked objects", "AddressSanitizer", "LeakSanitizer", "runtime error", "ThreadSanitizer"):
            if marker in output:
                fail("the editor reported '%s':\n%s" % (marker, output))
        if status != 0:
            fail("the editor ended with status %d:\n%s" % (status, output))
        return output

    def remove(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def splash_with_caption(screen, editor, shots):
    splash = wait_for("the splash", lambda: screen.windows_named("^Lirenta$"), process=editor.process)[0]
    x, y, w, h = screen.geometry(splash)
    if (w, h) != (450, 240):
        fail("the splash is %d x %d" % (w, h))

    def caption_drawn():
        rows = screen.grab(x, y, w, h)
        status_line = [p for row in rows[200:220] for p in row[15:w - 45]]
        light = sum(1 for p in status_line if min(p) > 150)
        return rows if light > 20 else None

    rows = wait_for("a caption on the splash", caption_drawn, process=editor.process)
    write_png(os.path.join(shots, "splash.png"), rows)
    return splash


def check_settings(folder, demo):
    root = ET.parse(os.path.join(folder, "settings.xml")).getroot()
    values = {v.get("name"): v for v in root.findall("VALUE")}
    expected = {
        "externalFont": "NotoSansCJKjp-Regular.otf",
        "externalFontScaling": "1.3",
        "externalFontLyricScaling": "1.4",
        "systemFontName": "Microsoft JhengHei",
        "systemFontScaling": "1.0",
        "systemFontLyricScaling": "1.1",
        "enableOpenGLGUIRenderer": "",
        "playheadRefreshRate": "40",
        # The view state of the quit: the piano roll's defaults.
        "noteCreationModeOn": "0",
        "syncParamEditModeOn": "0",
        "beatSnappingGranularity": "8",
        "snappingGridShown": "0",
    }
    for key, value in expected.items():
        if key not in values or values[key].get("val", "") != value:
            fail("settings.xml: %s is %r, not %r" % (key, values[key].get("val") if key in values else None, value))
    recent = values.get("recentlyOpenedFiles")
    files = recent.findall("FileList/File") if recent is not None else []
    if [f.get("path") for f in files] != [demo]:
        fail("settings.xml: the recent files are %r" % [f.get("path") for f in files])


def run_demo(args, screen):
    editor = Editor(args, screen, [args.demo])
    try:
        splash_with_caption(screen, editor, args.screenshots)

        main = wait_for("the window 'Lirenta Editor - demo'",
                        lambda: screen.windows_named("^Lirenta Editor - demo$"), process=editor.process)[0]
        if screen.window_name(main) != "Lirenta Editor - demo":
            fail("xdotool reads the name %r" % screen.window_name(main))
        wait_for("the splash to go", lambda: not screen.windows_named("^Lirenta$"), timeout=10.0,
                 process=editor.process)
        time.sleep(0.3)

        rows = screen.grab()
        write_png(os.path.join(args.screenshots, "main-window.png"), rows)
        x, y, w, h = screen.geometry(main)
        if (w, h) != (1024, 600):
            fail("the main window is %d x %d" % (w, h))
        # The piano roll fills the window: its keyboard (light grey right of
        # the black keys) on the left, and the window background in the
        # corner between the two scroll bars, where nothing else paints.
        px, py = x + w - 6, y + h - 6
        if rows[py][px] != WINDOW_BACKGROUND:
            fail("the window shows %r at (%d, %d), not the window background" % (rows[py][px], px, py))
        if not any(rows[y + h // 2 + k][x + 90] == (211, 211, 211) for k in range(40)):
            fail("no piano keyboard at the window's left edge")

        # A file from the command line counts as modified: closing asks
        # "Quit" first. Closing the question is Cancel, and the editor runs on.
        screen.close_request(main)
        question = wait_for("the question 'Quit'", lambda: screen.windows_named("^Quit$"),
                            process=editor.process)[0]
        time.sleep(0.3)
        write_png(os.path.join(args.screenshots, "quit-question.png"), screen.grab())
        screen.close_request(question)
        wait_for("the question to close", lambda: not screen.windows_named("^Quit$"), timeout=10.0,
                 process=editor.process)
        time.sleep(0.5)
        if editor.process.poll() is not None or not screen.windows_named("^Lirenta Editor - demo$"):
            fail("the editor quit although the quit question was cancelled")

        # Asked again, "Don't Save" (the middle button of the three) quits.
        screen.close_request(main)
        question = wait_for("the question 'Quit' again", lambda: screen.windows_named("^Quit$"),
                            process=editor.process)[0]
        time.sleep(0.3)
        started = time.monotonic()
        screen.answer_dont_save(question)
        editor.wait_for_exit()
        print("quit %.2f s after \"Don't Save\"" % (time.monotonic() - started))
        check_settings(editor.folder, os.path.realpath(args.demo))
    finally:
        editor.remove()


def run_unreadable_file(args, screen):
    editor = Editor(args, screen, ["corrupt.l7p"])
    try:
        with open(os.path.join(editor.folder, "corrupt.l7p"), "w") as f:
            f.write('{"version": 7, "tracks": [')
        alert = wait_for("the alert 'Invalid Input'", lambda: screen.windows_named("^Invalid Input$"),
                         process=editor.process)[0]
        if not screen.windows_named("^Lirenta Editor$"):
            fail("the untitled main window is not up behind the alert")
        wait_for("the splash to go", lambda: not screen.windows_named("^Lirenta$"), timeout=10.0,
                 process=editor.process)
        time.sleep(0.3)
        write_png(os.path.join(args.screenshots, "invalid-input.png"), screen.grab())

        screen.close_request(alert)
        wait_for("the alert to close", lambda: not screen.windows_named("^Invalid Input$"), timeout=10.0,
                 process=editor.process)
        main = screen.windows_named("^Lirenta Editor$")
        if not main:
            fail("the main window's caption changed after the failed read")
        screen.close_request(main[0])
        editor.wait_for_exit()
    finally:
        editor.remove()


def run_interrupted_start(args, screen):
    editor = Editor(args, screen, [])
    try:
        wait_for("the splash", lambda: screen.windows_named("^Lirenta$"), process=editor.process)
        editor.process.send_signal(signal.SIGINT)
        editor.wait_for_exit()
    finally:
        editor.remove()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--editor", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--screenshots", required=True)
    args = parser.parse_args()
    args.demo = os.path.abspath(args.demo)
    os.makedirs(args.screenshots, exist_ok=True)

    screen = VirtualScreen()
    try:
        for run in (run_demo, run_unreadable_file, run_interrupted_start):
            started = time.monotonic()
            run(args, screen)
            print("%s: passed in %.1f s" % (run.__name__, time.monotonic() - started))
    finally:
        screen.close()
    print("screenshots in " + args.screenshots)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print("FAILED: %s" % e, file=sys.stderr)
        sys.exit(1)
