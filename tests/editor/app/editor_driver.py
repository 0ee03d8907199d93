"""What the drivers of the editor program share: a virtual X server of their
own (24-bit, 1280 x 800, no window manager) read and driven with python-xlib
and xdotool, the editor started from a copy in a fresh folder, PNG
screenshots, and the removal of every temporary folder on every way out
(a failure, an exception, SIGTERM, SIGINT or SIGHUP from a test runner that
gives up on the driver).
"""

import atexit
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

import Xlib.error
from Xlib import X, Xatom, display as xdisplay, protocol
from Xlib.ext import composite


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
# The limits of the waits: generous, since a sanitizer build on a busy
# machine is slow (a normal start takes about a second).
START_TIMEOUT = 120.0
QUIT_TIMEOUT = 120.0
# The editor's main window: "Lirenta Editor", then " - " and the project's name.
MAIN_WINDOW = r"^Lirenta Editor( - .*)?$"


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
            self._end_server()
            raise
        finally:
            os.close(read_end)
        self.root = self.x.screen().root
        self._net_wm_name = self.x.intern_atom("_NET_WM_NAME")
        self._utf8_string = self.x.intern_atom("UTF8_STRING")
        self._wm_state = self.x.intern_atom("WM_STATE")

    def close(self):
        try:
            self.x.close()
        finally:
            self._end_server()

    def _end_server(self):
        # Xvfb can miss a SIGTERM that comes just as it goes to sleep, and
        # then sleeps on (one was still up twelve minutes later; a second
        # SIGTERM ended it at once): the signal is repeated each second
        # until the server has ended, and after 30 s it is killed.
        for _ in range(30):
            self.server.terminate()
            try:
                self.server.wait(timeout=1.0)
                return
            except subprocess.TimeoutExpired:
                pass
        self.server.kill()
        self.server.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def xdotool(self, *args):
        result = subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.name),
                                capture_output=True, text=True)
        return result.stdout.split() if result.returncode == 0 else []

    def _name_of(self, window):
        # JUCE writes WM_NAME as UTF8_STRING; other programs write
        # _NET_WM_NAME, or WM_NAME as STRING (Latin-1).
        for atom in (self._net_wm_name, Xatom.WM_NAME):
            name = window.get_full_property(atom, X.AnyPropertyType)
            if name is not None:
                value = name.value if isinstance(name.value, bytes) else bytes(name.value)
                return value.decode("utf-8" if name.property_type == self._utf8_string else "latin-1", "replace")
        return ""

    def windows(self):
        """The top-level windows on the screen now, as (id, name), in
        stacking order. Only mapped ones: a program may make and drop
        windows that are never shown (a window whose style changes while
        it is built is made anew), and a closing one is unmapped first.
        Under a window manager the root's children are its frames: the
        program's window is the one inside that the manager marked with
        WM_STATE."""
        shown = []

        def visit(window, depth):
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    return
                name = self._name_of(window)
                if name or window.get_full_property(self._wm_state, X.AnyPropertyType) is not None:
                    shown.append((window.id, name))
                elif depth < 3:
                    for child in window.query_tree().children:
                        visit(child, depth + 1)
            except Xlib.error.XError:
                pass    # gone meanwhile

        for window in self.root.query_tree().children:
            visit(window, 0)
        return shown

    def viewable_count(self):
        """How many of the root's children are mapped (menus and lists
        included, which have no name)."""
        count = 0
        for window in self.root.query_tree().children:
            try:
                count += window.get_attributes().map_state == X.IsViewable
            except Xlib.error.XError:
                pass    # gone meanwhile
        return count

    def windows_named(self, pattern):
        """The ids of the shown windows whose names match the regular
        expression."""
        return [w for w, name in self.windows() if re.search(pattern, name)]

    def window_name(self, window_id):
        """The window's name; '' when it is gone."""
        for w, name in self.windows():
            if w == window_id:
                return name
        return ""

    def window_names(self):
        return [name for w, name in self.windows()]

    def geometry(self, window_id):
        w = self.x.create_resource_object("window", window_id)
        g = w.get_geometry()
        origin = w.translate_coords(self.root, 0, 0)
        return -origin.x, -origin.y, g.width, g.height

    def grab(self, x=0, y=0, w=WIDTH, h=HEIGHT):
        """A part of the screen (all of it by default) as rows of (r, g, b)."""
        return _rows(self.root.get_image(x, y, w, h, X.ZPixmap, 0xffffffff).data, w, h)

    def keep_window_contents(self):
        """From now on every top-level window keeps a picture of its own
        (the server composites them, as a compositing window manager has
        it do), so that window_grab reads what a window shows even where
        another window covers it."""
        self.root.composite_redirect_subwindows(composite.RedirectAutomatic)
        self.x.sync()

    def window_grab(self, window_id):
        """What the window itself shows, as rows of (r, g, b), covered
        parts included once keep_window_contents has been called; None
        when the window is gone or no longer shown."""
        try:
            w = self.x.create_resource_object("window", window_id)
            g = w.get_geometry()
            return _rows(w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff).data, g.width, g.height)
        except Xlib.error.XError:
            return None

    def picture(self, x=0, y=0, w=WIDTH, h=HEIGHT):
        """The raw pixels of a part of the screen (clipped to it), for
        telling whether something changed; b"" when nothing of it is on
        the screen."""
        x0, y0, x1, y1 = max(0, x), max(0, y), min(WIDTH, x + w), min(HEIGHT, y + h)
        if x1 <= x0 or y1 <= y0:
            return b""
        return self.root.get_image(x0, y0, x1 - x0, y1 - y0, X.ZPixmap, 0xffffffff).data

    def window_picture(self, window_id):
        """The raw pixels of the window as the screen shows it; b"" when it
        is gone."""
        try:
            return self.picture(*self.geometry(window_id))
        except Xlib.error.XError:
            return b""

    def click(self, x, y):
        # The pointer there first and the server done with it (a round
        # trip), then the button. (xdotool's mousemove --sync would wait for
        # ever when the pointer is there already.)
        self.root.warp_pointer(x, y)
        self.x.sync()
        self.xdotool("click", "1")

    def focused(self):
        """The window that has the keyboard focus (0 for none or the root)."""
        focus = self.x.get_input_focus().focus
        return focus.id if hasattr(focus, "id") else 0

    def focus_within(self, window_id):
        """True when the keyboard focus is on the window or on a window
        inside it (a plug-in's editor is a child window of its host's)."""
        focus = self.x.get_input_focus().focus
        try:
            while hasattr(focus, "id") and focus.id != self.root.id:
                if focus.id == window_id:
                    return True
                focus = focus.query_tree().parent
        except Xlib.error.XError:
            pass    # gone meanwhile
        return False

    def drawn(self, window_id, row=None):
        """True once the window (or one row of it, counted from its top)
        shows more than one colour: it is mapped and painted."""
        try:
            x, y, w, h = self.geometry(window_id)
        except Xlib.error.XError:
            return False
        if row is not None:
            y, h = y + row, 1
        x0, y0, x1, y1 = max(0, x), max(0, y), min(WIDTH, x + w), min(HEIGHT, y + h)
        if x1 <= x0 or y1 <= y0:
            return False
        pixels = self.grab(x0, y0, x1 - x0, y1 - y0)
        return len({p for line in pixels for p in line}) > 1

    def answer_dont_save(self, question):
        """Answers the save question ("Save", "Don't Save", "Cancel") with
        "Don't Save": the middle button, which has no key, at the foot of
        the box's centre, once the buttons are drawn."""
        x, y, w, h = self.geometry(question)
        wait_for("the buttons of the question", lambda: self.drawn(question, h - 22))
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


def _rows(data, w, h):
    # An X image of 32 bits a pixel (blue, green, red, unused) as rows of
    # (r, g, b).
    return [[(data[i + 2], data[i + 1], data[i]) for i in range(row * w * 4, (row + 1) * w * 4, 4)]
            for row in range(h)]


def write_png(path, rows):
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6))
                + chunk(b"IEND", b""))


def print_stacks(pid):
    """The stacks of every thread of a process that hangs, when gdb is there."""
    if shutil.which("gdb") is None:
        return
    result = subprocess.run(["gdb", "-batch", "-nx", "-p", str(pid), "-ex", "thread apply all bt"],
                            capture_output=True, text=True, timeout=120)
    print("the threads of process %d:\n%s" % (pid, result.stdout))


def output_of(process):
    """What an editor started by Editor has written so far ("" for another
    process), for a failure message."""
    path = getattr(process, "output_path", None)
    if path is None:
        return ""
    with open(path, errors="replace") as f:
        return "\nthe editor's output:\n" + f.read()


def wait_for(what, condition, timeout=START_TIMEOUT, process=None):
    """The condition's first true value, looked at until the time is over.
    With the editor's process given: an editor that ends meanwhile fails at
    once, and one still running at the end has its threads' stacks printed
    (when gdb is there); each failure gives the editor's output."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        if process is not None and process.poll() is not None:
            fail("the editor ended (status %d) while waiting for %s%s" % (process.returncode, what, output_of(process)))
        time.sleep(0.05)
    if process is not None and process.poll() is None:
        print_stacks(process.pid)
    fail("timed out waiting for %s%s" % (what, output_of(process)))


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
            self.process.output_path = self.stderr_path
        except BaseException:
            self.remove()
            raise

    def main_window(self, screen):
        """The id of the editor's main window as it is now. Looked up anew
        for each use, never kept: the window may be made anew."""
        return wait_for("the main window", lambda: screen.windows_named(MAIN_WINDOW), process=self.process)[0]

    def wait_until_up(self, screen):
        """Waits for the main window and then for the splash to go (the
        splash shows first: no splash before the main window proves
        nothing). Keys pressed earlier go to the splash, and the keyboard
        focus falls back to the root window when the splash goes."""
        self.main_window(screen)
        wait_for("the splash to go", lambda: not screen.windows_named("^Lirenta$"), process=self.process)

    def quit(self, screen, hang_screenshot):
        """Closes the main window as a window manager would and waits for
        the editor to end; a "Quit" question (a project changed since its
        last save) is answered "Don't Save". An editor still running at
        the end fails as fail_running says."""
        deadline = time.monotonic() + QUIT_TIMEOUT
        screen.close_request(self.main_window(screen))
        answered_at = None
        while self.process.poll() is None and time.monotonic() < deadline:
            question = screen.windows_named("^Quit$")
            # A click that came before the box could take it is repeated.
            if question and (answered_at is None or time.monotonic() - answered_at > 5.0):
                if answered_at is not None:
                    print("the question 'Quit' is still up: answered again")
                else:
                    print("the editor asked to save before quitting")
                screen.answer_dont_save(question[0])
                answered_at = time.monotonic()
            time.sleep(0.05)
        if self.process.poll() is None:
            self.fail_running(screen, hang_screenshot, "within %d s of the close request" % QUIT_TIMEOUT)
        return self.wait_for_exit(screen, hang_screenshot)

    def wait_for_exit(self, screen, hang_screenshot):
        """Waits for the editor to end by itself and returns its output; it
        must end with status 0 and report no leak or sanitizer finding. An
        editor still running after QUIT_TIMEOUT fails as fail_running says."""
        try:
            status = self.process.wait(timeout=QUIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail_running(screen, hang_screenshot, "within %d s" % QUIT_TIMEOUT)
        self.stderr.close()
        with open(self.stderr_path) as f:
            output = f.read()
        for marker in ("Leaked objects", "AddressSanitizer", "LeakSanitizer", "runtime error", "ThreadSanitizer"):
            if marker in output:
                fail("the editor reported '%s':\n%s" % (marker, output))
        if status != 0:
            fail("the editor ended with status %d:\n%s" % (status, output))
        return output

    def fail_running(self, screen, hang_screenshot, when):
        """Fails for an editor that did not quit, saying what it saw: the
        windows on the screen, a screenshot at hang_screenshot, the stacks
        of the editor's threads (when gdb is there), its output, and whether
        a second close request is heard (a lost request, or an editor that
        cannot quit)."""
        shown = screen.window_names()
        write_png(hang_screenshot, screen.grab())
        print_stacks(self.process.pid)
        print(output_of(self.process))
        second = "the window is gone"
        if screen.windows_named(MAIN_WINDOW):
            screen.close_request(self.main_window(screen))
            end = time.monotonic() + 30.0
            while self.process.poll() is None and time.monotonic() < end:
                time.sleep(0.05)
            second = ("a second close request quit it" if self.process.poll() is not None
                      else "a second close request did not quit it either")
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        fail("the editor did not quit %s (windows: %r; screenshot %s; %s)" % (when, shown, hang_screenshot, second))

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
