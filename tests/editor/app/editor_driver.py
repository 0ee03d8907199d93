"""What the drivers of the editor program share: a virtual X server of their
own (24-bit, 1280 x 800, no window manager) read and driven with python-xlib
and xdotool, the editor started from a copy in a fresh folder, PNG
screenshots, and the removal of every temporary folder on every way out
(a failure, an exception, SIGTERM, SIGINT or SIGHUP from a test runner that
gives up on the driver).
"""

import atexit
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from Xlib import X, display as xdisplay, protocol


_temporary_folders = []


def temporary_folder(prefix):
    """A fresh folder that is removed when the driver ends, however it ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    _temporary_folders.append(folder)
    return folder


def remove_folder(folder):
    shutil.rmtree(folder, ignore_errors=True)
    if folder in _temporary_folders:
        _temporary_folders.remove(folder)


def _remove_all_folders():
    for folder in list(_temporary_folders):
        remove_folder(folder)


def _end_on_signal(number, frame):
    # Raised in the main thread: every finally clause runs (closing editors
    # and X servers), then the exit handler removes what is left.
    raise SystemExit(128 + number)


atexit.register(_remove_all_folders)
for _number in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_number, _end_on_signal)
signal.signal(signal.SIGINT, _end_on_signal)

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
        try:
            number = b""
            while not number.endswith(b"\n"):
                chunk = os.read(read_end, 16)
                if not chunk:
                    fail("Xvfb did not start")
                number += chunk
            self.name = ":" + number.decode().strip()
            self.x = xdisplay.Display(self.name)
        except BaseException:
            self.server.terminate()
            self.server.wait()
            raise
        finally:
            os.close(read_end)
        self.root = self.x.screen().root

    def close(self):
        try:
            self.x.close()
        finally:
            self.server.terminate()
            self.server.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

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
        self.folder = temporary_folder("lirenta-editor-")
        self.process = None
        self.stderr = None
        try:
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
        except BaseException:
            self.remove()
            raise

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
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.stderr is not None:
            self.stderr.close()
        remove_folder(self.folder)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.remove()
