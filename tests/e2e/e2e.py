#!/usr/bin/python3
"""Lirenta as a user meets it: the real editor program on a virtual X server
(1280 x 800, 24-bit) with a small window manager (openbox, so windows get
title bars), driven through its shortcuts, menus and dialogs with xdotool.

  1. It starts on the demo song (the build's copy beside its instrumental),
     with a key binding of the user's own for "Save as..." and "Mute
     Instrumental Track" in settings.xml; screenshots of the main window,
     the piano roll, the mixer (Alt+M) and the track manager (Ctrl+Alt+M).
     With the main window halfway past each edge of the screen, every
     first showing of a window (tool windows, Preferences, the measure box,
     a file chooser) lies wholly on the screen; Export to Midi, Export to
     UST and Import, five times over, open their file choosers centred
     over the main window.
  2. Play (Space) on a JACK server of its own on the dummy backend, with the
     instrumental muted, recorded by jack_capture: every note's pitch by
     Praat (tests/engine/voice/measure.praat) within 25 cents.
  3. Render to File (Alt+R): WAV 44100 Hz 16-bit stereo and FLAC 48000 Hz
     24-bit mono, one file per track: soxi format and length, sound under
     the track's notes, silence in its rests and no instrumental in any
     track (sox stats), every note's pitch by Praat.
  4. Convert to Phonemes (Ctrl+P) on every track of the demo song: the saved
     lyrics are "." and the voice's phonemes (the English ones as the
     pocketsphinx dictionary has them), the comments the words; a render of
     the converted song sings every note at its pitch.
  5. A two-track MIDI file imported through the "Import Midi" chooser with
     one track unticked imports the other alone; "Export to Midi" asks in
     "Export Midi" (Cancel writes nothing).
  6. Play on a project one of whose voices is not installed opens "Voice
     Database Settings" on that track: the voice chosen there is the track's.
  7. New, notes drawn with the mouse, Play: the new track sings with the
     voice in use, under the drawn notes and at their pitch (jack_capture).
     Then the demo song is opened again: a menu title clicked once right
     after playback, after Ctrl+A and after Input Lyrics closed with Return
     opens its menu each time. Then the plug-in host (a recording host
     linked to the plug-in: its 32 outputs checked).
  8. Import a score of every supported kind, save it, reopen it with Open:
     notes, lyrics and tempo as the score has them; a second save (Save as)
     is byte-identical.
  9. Close the main window (wmctrl -c), answer "Don't Save": exit status 0.

Steps whose commands the editor does not run yet are skipped with a message
naming what is missing. Screenshots, recordings and renders go to --out.

  --detune CENTS  and  --swap-stems  falsify the audio before it is checked
  (the checks must then fail); they show that the checks have teeth.
"""

import argparse
import glob
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "editor", "app"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, HERE)

import numpy as np  # noqa: E402
from scipy.io import wavfile  # noqa: E402
from scipy.signal import correlate  # noqa: E402

import make_demo_song as song  # noqa: E402
import make_scores as scores  # noqa: E402
from editor_driver import HEIGHT, WIDTH, VirtualScreen, wait_for, write_png  # noqa: E402

MEASURE_PRAAT = os.path.join(ROOT, "tests", "engine", "voice", "measure.praat")
PITCH_TOLERANCE_CENTS = 25.0
# Key bindings of the user's own (the table has no default key for these).
SAVE_AS_KEY = "ctrl+shift+s"
MUTE_INSTRUMENTAL_KEY = "ctrl+shift+m"
ALLOW_BLOCKING_KEY = "ctrl+shift+b"
EXPORT_MIDI_KEY = "ctrl+shift+e"
EXPORT_UST_KEY = "ctrl+shift+u"
KEY_BINDINGS = ('<KEYMAPPINGS basedOnDefaults="1">'
                '<MAPPING commandId="4" description="Save as..." key="ctrl + shift + S"/>'
                '<MAPPING commandId="7" description="Export to Midi..." key="ctrl + shift + E"/>'
                '<MAPPING commandId="8" description="Export to UST..." key="ctrl + shift + U"/>'
                '<MAPPING commandId="54" description="Mute Instrumental Track" key="ctrl + shift + M"/>'
                '<MAPPING commandId="68" description="Allow Host Playback Blocking" key="ctrl + shift + B"/>'
                '</KEYMAPPINGS>')
MAIN_TITLE = "Lirenta Editor"


# The screenshots the user guide shows (docs/user-guide/), at half size.
GUIDE_PICTURES = ("main-window.png", "piano-roll.png", "mixer.png", "track-manager.png",
                  "render-settings-wav.png", "plugin-window.png")


def end_jack_server(process, name, env=None):
    """Ends a dummy JACK server of ours with SIGTERM, so that it gives back
    its slot in JACK's shared registry of servers (eight in all, for every
    user of the machine). One that holds on to a client killed meanwhile may
    not end on its own: it is killed, and its slot is given back by a server
    of the same name started and ended anew (JACK's own way), since slots
    left by killed servers would soon leave no JACK server on the machine
    able to start."""
    if process is None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=60)
        return
    except subprocess.TimeoutExpired:
        print("the JACK server did not end on SIGTERM within 60 s: killed", flush=True)
        process.kill()
        process.wait()
    again = subprocess.Popen(["jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "44100", "-p", "512"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and again.poll() is None:
        if subprocess.run(["jack_lsp", "-s", name], capture_output=True, env=env).returncode == 0:
            break
        time.sleep(0.1)
    again.send_signal(signal.SIGTERM)
    try:
        again.wait(timeout=60)
    except subprocess.TimeoutExpired:
        again.kill()
        again.wait()


def half_size(rows):
    a = np.array(rows, dtype=np.float64)
    h, w = a.shape[0] // 2 * 2, a.shape[1] // 2 * 2
    a = a[:h, :w].reshape(h // 2, 2, w // 2, 2, 3).mean(axis=(1, 3))
    return [[tuple(int(round(c)) for c in pixel) for pixel in row] for row in a]


class Skip(Exception):
    pass


def fail(message):
    raise AssertionError(message)


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


# --- audio checks ------------------------------------------------------------

def key_hz(key):
    return 440.0 * 2.0 ** ((key - 69) / 12.0)


def cents(f, ref):
    return 1200.0 * np.log2(f / ref)


def praat_medians(wav, intervals):
    """The median F0 (Hz, 0 when unvoiced) of each (t0, t1) by measure.praat."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as q:
        for t0, t1 in intervals:
            q.write("%.4f %.4f\n" % (t0, t1))
    try:
        out = run(["praat", "--run", MEASURE_PRAAT, wav, q.name, "5500"])
    finally:
        os.unlink(q.name)
    rows = [line.split() for line in out.splitlines() if line and not line.startswith("T ")]
    if len(rows) != len(intervals):
        fail("praat measured %d of %d intervals of %s" % (len(rows), len(intervals), wav))
    return [float(r[2]) for r in rows]


def sox_stat(path, start, length, figure="RMS lev dB", channel=None):
    """One figure of `sox stats` over a stretch (the whole file's 'Overall'
    column, or one channel's)."""
    cmd = ["sox", path, "-n"]
    if channel is not None:
        cmd += ["remix", str(channel)]
    cmd += ["trim", "%.4f" % start, "%.4f" % length, "stats"]
    text = subprocess.run(cmd, capture_output=True, text=True).stderr
    for line in text.splitlines():
        if line.startswith(figure):
            value = line[len(figure):].split()[0]
            return -200.0 if value == "-inf" else float(value)
    fail("sox stats gave no '%s' for %s" % (figure, path))


def check_pitches(wav, notes, offset, what):
    """Every note's median F0 over its middle half within the tolerance."""
    intervals = [(offset + a + 0.25 * (b - a), offset + a + 0.75 * (b - a)) for _, a, b, _, _ in notes]
    medians = praat_medians(wav, intervals)
    worst = 0.0
    for (track, a, b, lyric, key), f0 in zip(notes, medians):
        if f0 <= 0:
            fail("%s: no pitch under '%s' at %.2f s" % (what, lyric, a))
        c = cents(f0, key_hz(key))
        worst = max(worst, abs(c))
        if abs(c) > PITCH_TOLERANCE_CENTS:
            fail("%s: '%s' at %.2f s sounds %.1f Hz, %.0f cents from key %.1f" % (what, lyric, a, f0, c, key))
    print("  %s: %d notes, pitch within %.1f cents" % (what, len(notes), worst))


def rests_of(notes, end):
    """The gaps (s) of at least 0.4 s between one track's notes, and before the first."""
    gaps, t = [], 0.0
    for _, a, b, _, _ in notes:
        if a - t >= 0.4:
            gaps.append((t, a))
        t = b
    if end - t >= 0.4:
        gaps.append((t, end))
    return gaps


def detune(path, cents_up, out):
    """The file a semitone (or any amount) off, for the teeth check."""
    subprocess.run(["sox", path, out, "pitch", str(cents_up)], check=True)
    return out


# --- the session ---------------------------------------------------------------

class Session:
    def __init__(self, args, screen):
        self.args = args
        self.screen = screen
        self.out = args.out
        self.folder = tempfile.mkdtemp(prefix="lirenta-e2e-")
        self.work = os.path.join(self.out, "work")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        for name in ("demo.l7p", song.INSTRUMENTAL):
            shutil.copy2(os.path.join(args.build_dir, "demo", name), self.work)
        self.program = os.path.join(self.folder, "lirenta-editor")
        shutil.copy2(args.editor, self.program)
        for name in ("lang-data", "database", "NotoSansCJKjp-Regular.otf", "color-schemes", "docs"):
            source = os.path.join(args.build_dir, name)
            if os.path.exists(source):
                os.symlink(os.path.realpath(source), os.path.join(self.folder, name))
        with open(os.path.join(self.folder, "settings.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                    '  <VALUE name="keyBindings">%s</VALUE>\n</PROPERTIES>\n' % KEY_BINDINGS)
        self.log = open(os.path.join(self.out, "editor-output.txt"), "w")
        # The editor finds programs only in a folder of the test's own: no web
        # browser, until the test puts a stand-in there.
        self.browsers = os.path.join(self.folder, "browsers")
        os.makedirs(self.browsers)
        env = dict(os.environ, DISPLAY=screen.name, PATH=self.browsers)
        self.process = subprocess.Popen([self.program, os.path.join(self.work, "demo.l7p")], cwd=self.work,
                                        env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.main = None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    # X helpers
    def xdotool(self, *a):
        return self.screen.xdotool(*a)

    def windows(self, pattern):
        return self.screen.windows_named(pattern)

    def visible(self, window):
        return str(window) in self.xdotool("search", "--onlyvisible", "--name", ".")

    def wait_window(self, pattern, timeout=30.0):
        return wait_for("a window named %r" % pattern, lambda: self.windows(pattern), timeout=timeout,
                        process=self.process)[0]

    def appears(self, pattern, timeout):
        """The window named pattern if it shows within timeout, else None."""
        try:
            return self.wait_window(pattern, timeout)
        except AssertionError:
            if self.process.poll() is not None:
                raise
            return None

    def focus(self, window):
        """Activates the window and waits until it has the keyboard focus."""
        def focused():
            if self.screen.focus_within(window):
                return True
            self.xdotool("windowactivate", "--sync", str(window))
            return False

        wait_for("the keyboard focus on window %d" % window, focused, timeout=60.0, process=self.process)

    def key(self, keys, window=None):
        self.focus(window if window is not None else self.main)
        self.xdotool("key", "--clearmodifiers", keys)

    def key_until(self, keys, pattern, timeout=60.0):
        """Presses the keys until a window named pattern shows, and returns
        it: keys pressed while the last dialog's modal state is still being
        left go nowhere, so they are pressed again after a while."""
        end = time.monotonic() + timeout
        while True:
            self.key(keys)
            try:
                return self.wait_window(pattern, 5.0)
            except AssertionError:
                if self.process.poll() is not None or time.monotonic() > end:
                    raise
                print("  pressed %s again for %r" % (keys, pattern))

    def type_text(self, text, window):
        self.focus(window)
        self.xdotool("type", "--delay", "8", text)

    def shot(self, name, window=None):
        if window is None:
            rows = self.screen.grab()
        else:
            x, y, w, h = self.screen.geometry(window)
            rows = self.screen.grab(x, y, w, h)
        path = os.path.join(self.out, name)
        write_png(path, rows)
        if self.args.guide and name in GUIDE_PICTURES:
            write_png(os.path.join(self.args.guide, name), half_size(rows))
        return rows

    def shot_on_top(self, name, window):
        """A shot of a window raised above the others first (the shot is
        taken from the screen, where the main window may cover it)."""
        self.focus(window)
        self.xdotool("windowraise", str(window))
        self.wait_drawn(window)
        return self.shot(name, window)

    def wait_drawn(self, window, row=None):
        wait_for("window %d painted" % window, lambda: self.screen.drawn(window, row), timeout=60.0,
                 process=self.process)

    def picture(self, window=None):
        return self.screen.window_picture(window) if window is not None else self.screen.picture()

    def wait_steady(self, what, window=None):
        """Waits until the window (the whole screen by default) is drawn and
        its picture stays as it is from one look to the next: a list that
        fades out, a repaint after a change, are over."""
        last = [None]

        def steady():
            now = self.picture(window)
            same = now == last[0] and len(set(now[i:i + 4] for i in range(0, len(now), 4 * 97))) > 1
            last[0] = now
            return same

        wait_for("%s to be drawn and steady" % what, steady, timeout=60.0, process=self.process)

    def wait_changed(self, what, before, window=None):
        """Waits until the window (the whole screen by default) shows
        another picture than before, then until it is steady."""
        wait_for(what, lambda: self.picture(window) != before, timeout=60.0, process=self.process)
        self.wait_steady(what, window)

    def choose_file(self, title, path):
        """Answers the framework's file chooser: the full path typed into its
        file name box, Return (the chooser goes to the folder), Return (OK)."""
        chooser = self.wait_window("^%s$" % title, 60.0)
        self.focus(chooser)
        # The file name box sits across the chooser, 62 pixels above its foot.
        x, y, w, h = self.screen.geometry(chooser)
        self.wait_drawn(chooser, h - 62)
        self.screen.click(x + w // 2, y + h - 62)
        self.xdotool("key", "ctrl+a")
        self.type_text(path, chooser)
        typed = self.screen.picture(x, y + h - 70, w, 16)
        self.xdotool("key", "Return")
        # The chooser goes to the folder and leaves the file's name alone
        # in the box: the box changes, then Return is OK.
        wait_for("the chooser %r to take the path" % title,
                 lambda: self.screen.picture(x, y + h - 70, w, 16) != typed, timeout=60.0, process=self.process)
        self.wait_steady("the chooser %r" % title, chooser)
        self.xdotool("key", "Return")
        wait_for("the chooser %r to close" % title, lambda: not self.visible(chooser), timeout=60.0,
                 process=self.process)


# --- steps ----------------------------------------------------------------------

def step_start(s):
    s.main = s.wait_window("^%s - demo$" % MAIN_TITLE, 120.0)
    # The voices load in progress windows; the song is ready when only the
    # main window is left.
    wait_for("the voices to load", lambda: len(s.windows("Loading|Progress|Lirenta$")) == 0, timeout=300.0,
             process=s.process)
    s.wait_drawn(s.main)
    s.wait_steady("the main window", s.main)
    s.shot("main-window.png")
    s.shot("piano-roll.png", s.main)


def step_mixer(s):
    before = s.screen.grab(*s.screen.geometry(s.main))

    def mixer_shown():
        after = s.screen.grab(*s.screen.geometry(s.main))
        return sum(1 for a, b in zip(before, after) for p, q in zip(a, b) if p != q) >= 2000

    s.key("alt+m")
    try:
        wait_for("the mixer (Alt+M changing the main window)", mixer_shown, timeout=60.0, process=s.process)
    finally:
        s.shot("mixer.png", s.main)
    # The call-out closes on a mouse press anywhere on the piano roll (an
    # empty spot of its grid, low on the left; Escape goes to the piano roll,
    # which has the focus, not to the call-out).
    x, y, w, h = s.screen.geometry(s.main)
    s.screen.click(x + 300, y + h - 60)
    wait_for("the mixer to close", lambda: not mixer_shown(), timeout=60.0, process=s.process)


def step_track_manager(s):
    s.key("ctrl+alt+m")
    window = s.appears("Track Manager", 60.0)
    if window is None:
        raise Skip("no track manager window: \"Open Track Manager...\" (command 98, Ctrl+Alt+M) "
                   "does not open it on this branch yet")
    s.wait_drawn(window)
    s.shot("track-manager.png", window)
    s.xdotool("windowclose", str(window))


def jack_ports():
    text = subprocess.run(["jack_lsp"], capture_output=True, text=True).stdout
    return [p for p in text.split("\n") if p and not p.startswith("system:") and "jack_capture" not in p]


def connected_to_capture(ports):
    """Whether every port has a connection to jack_capture (jack_lsp -c: a
    port's name, then its connections indented below it)."""
    lines = subprocess.run(["jack_lsp", "-c"], capture_output=True, text=True).stdout.split("\n")
    for port in ports:
        if port not in lines:
            return False
        i, connected = lines.index(port) + 1, False
        while i < len(lines) and lines[i].startswith((" ", "\t")):
            connected = connected or "jack_capture" in lines[i]
            i += 1
        if not connected:
            return False
    return True


class GrowingWav:
    """A 16-bit stereo WAV that jack_capture is still writing, read so far."""

    def __init__(self, path):
        self.path = path

    def frames(self):
        """The samples on the disk now, as (n, 2) int16."""
        if not os.path.exists(self.path):
            return np.zeros((0, 2), dtype=np.int16)
        with open(self.path, "rb") as f:
            data = f.read()
        at = data.find(b"data", 12, 512)
        if at < 0:
            return np.zeros((0, 2), dtype=np.int16)
        body = data[at + 8:]
        body = body[:len(body) // 4 * 4]
        return np.frombuffer(body, dtype="<i2").reshape(-1, 2)


def step_play(s):
    outputs = [p for p in jack_ports() if ":out" in p]
    if not outputs:
        raise Skip("the editor opened no JACK output (JUCE chose another device) and \"Audio Device...\" "
                   "(command 105) does not open Audio Settings on this branch yet")
    s.key(MUTE_INSTRUMENTAL_KEY)
    wav = os.path.join(s.out, "playback-jack.wav")
    capture = subprocess.Popen(["jack_capture", "--daemon", "--no-stdin", "-f", "wav", "-b", "16"]
                               + sum((["-p", p] for p in outputs), []) + [wav],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    recording = GrowingWav(wav)
    rate = 44100
    # jack_capture connects its ports, then records from there on: Space
    # once it is connected and some recording is on the disk.
    wait_for("jack_capture recording", lambda: connected_to_capture(outputs) and len(recording.frames()) > rate // 4,
             timeout=60.0, process=s.process)
    before = len(recording.frames())
    started = time.monotonic()
    s.key("space")

    # The song is over once the recording holds at least the song's length
    # after Space and its last two seconds are silence (the song's rests
    # are shorter): a busy machine that makes the voices late only makes
    # this later.
    def song_recorded():
        frames = recording.frames()
        return (len(frames) - before >= (song.song_seconds() + 1.5) * rate
                and not np.any(frames[-2 * rate:]))

    wait_for("the song played to its end", song_recorded, timeout=600.0, process=s.process)
    capture.send_signal(signal.SIGINT)
    capture.wait(timeout=60)
    s.key(MUTE_INSTRUMENTAL_KEY)
    rate, data = wavfile.read(wav)
    mono = data[:, 0].astype(float) / 32768.0
    # Playback starts where the first sound is; the song's first note is the
    # English "la" at 2 s (its consonant leads by a little).
    frame = int(0.01 * rate)
    level = [np.sqrt(np.mean(mono[i:i + frame] ** 2)) for i in range(0, len(mono) - frame, frame)]
    first = next((i for i, v in enumerate(level) if v > 0.01), None)
    if first is None:
        fail("the JACK recording is silent")
    offset = first * 0.01 - song.sounding_notes()[0][1] + 0.03
    print("  playback began %.2f s into the recording (%.1f s after Space)" %
          (offset, time.monotonic() - started))
    # The instrumental is muted: the first measure, where only it plays, is silent.
    lead = mono[max(0, int((offset + 0.2) * rate)):int((offset + song.sounding_notes()[0][1] - 0.3) * rate)]
    if len(lead) < rate or np.max(np.abs(lead)) > 1e-3:
        fail("the instrumental sounds in the recording although it is muted (peak %.4f)" % np.max(np.abs(lead)))
    if s.args.detune:
        wav = detune(wav, s.args.detune, os.path.join(s.out, "playback-jack-detuned.wav"))
    check_pitches(wav, song.sounding_notes(), offset, "JACK recording")


# "Rendering Settings": the centres of its three combo boxes below the
# dialog's top, and the spacing of the items in their pop-up lists.
COMBO_ROWS = {"rate": 89, "channels": 139, "bits": 189}
POPUP_FIRST, POPUP_STEP = 22, 20


def holds_within(condition, seconds, process):
    """Whether the condition comes true within the time (for retries whose
    final wait is generous)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        if process.poll() is not None:
            fail("the editor ended (status %d)" % process.returncode)
        time.sleep(0.05)
    return False


def shows_other(a, b):
    """Whether two pictures of the same stretch show something else, not
    just a repaint that rounds a shade differently: more than a hundredth of
    the pixels differ by more than 16 levels."""
    if len(a) != len(b) or not a:
        return a != b
    x = np.frombuffer(a, dtype=np.uint8).reshape(-1, 4)[:, :3].astype(int)
    y = np.frombuffer(b, dtype=np.uint8).reshape(-1, 4)[:, :3].astype(int)
    return np.count_nonzero(np.abs(x - y).max(axis=1) > 16) * 100 > len(x)


def steady_picture(s, area, what):
    """The picture of a stretch of the screen (x, y, w, h) once it is the
    same from one look to the next."""
    last = [None]

    def steady():
        now = s.screen.picture(*area)
        same = now == last[0]
        last[0] = now
        return same

    wait_for(what, steady, timeout=60.0, process=s.process)
    return last[0]


def choose_in_combo(s, combo, box, width, item):
    """Opens the combo box centred at box (x, y), at most the given width
    wide, by mouse and clicks the item of its list at item (x, y). A list
    takes the release of the button as a choice only once it has been open
    for 250 ms by the program's clock, and closes with no choice when the
    program loses the focus meanwhile: a list still open is clicked again,
    a list closed with the box unchanged is opened again."""
    cx, cy = box

    # The row across the whole box: its text sits at its left end.
    def row():
        return s.screen.grab(cx - width // 2, cy - 6, width, 12)

    shown = row()

    # Below the box, where its list opens: the list is open while that
    # stretch (its first item, which no click here highlights) shows what it
    # showed once the list had opened; what shows there with the list closed
    # may change with the choice.
    under = (cx - width // 2 + 4, cy + 16, width - 8, 12)
    opened = [None]

    def below():
        return s.screen.picture(*under)

    def list_open():
        return opened[0] is not None and not shows_other(below(), opened[0])

    for attempt in range(5):
        if not list_open():
            closed = steady_picture(s, under, "the window below the %s box drawn" % combo)
            s.screen.click(cx, cy)
            wait_for("the list of the %s box" % combo, lambda: shows_other(below(), closed), timeout=60.0,
                     process=s.process)
            opened[0] = steady_picture(s, under, "the list of the %s box drawn" % combo)
        time.sleep(0.3 * (attempt + 1))
        s.screen.click(*item)
        if not holds_within(lambda: not list_open(), 10.0, s.process):
            continue    # still open: the release came too early for it
        if holds_within(lambda: row() != shown, 5.0, s.process):
            return
        print("  the %s box closed its list without a choice; opening it again" % combo)
    fail("the %s box never showed its new choice" % combo)


def render(s, name, rate_index, stereo, bits24):
    """Render to File with the settings chosen by mouse in "Rendering
    Settings": each combo box opened and an item of its list clicked."""
    target = os.path.join(s.out, name)
    s.key("alt+r")
    s.choose_file("Render to File", target)
    dialog = s.wait_window("^Rendering Settings$", 60.0)
    x, y, w, h = s.screen.geometry(dialog)
    s.wait_drawn(dialog, h - 43)
    for combo, index in (("rate", rate_index), ("channels", 1 if stereo else 0), ("bits", 1 if bits24 else 0)):
        if index == 0:
            continue   # the first item is the one chosen
        cx, cy = x + w // 2, y + COMBO_ROWS[combo]
        choose_in_combo(s, combo, (cx, cy), w - 16, (cx, cy + POPUP_FIRST + POPUP_STEP * index))
    s.wait_steady("the rendering settings (the list faded out)", dialog)
    s.shot("render-settings-%s.png" % os.path.splitext(name)[1][1:], dialog)
    # "OK" by mouse: Return would open the focused combo box's list again.
    s.screen.click(x + w // 2 - 50, y + h - 43)
    base, ext = os.path.splitext(target)
    files = ["%s - %s%s" % (base, n, ext) for n in song.TRACK_NAMES]
    wait_for("the rendered files", lambda: all(os.path.exists(f) for f in files + [target])
             and not s.windows("Render|Synthes"), timeout=180.0, process=s.process)
    # The files are whole once sox reads each to the length its header
    # gives.
    wait_for("the rendered files complete", lambda: all(readable_audio(f) for f in files + [target]),
             timeout=60.0, process=s.process)
    return files, target


def readable_audio(path):
    """Whether sox reads the audio file to its end without complaint."""
    result = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True)
    return result.returncode == 0 and "WARN" not in result.stderr and "FAIL" not in result.stderr


def check_render(s, files, rate, channels, bits, encoding):
    notes = song.sounding_notes()
    for k, path in enumerate(files):
        info = {line.split(":", 1)[0].strip(): line.split(":", 1)[1].strip()
                for line in run(["soxi", path]).splitlines() if ":" in line}
        got = (int(info["Sample Rate"]), int(info["Channels"]), info["Precision"], info["Sample Encoding"])
        want = (rate, channels, "%d-bit" % bits, encoding)
        if got != want:
            fail("%s: soxi reads %s, not %s" % (os.path.basename(path), got, want))
        # A track's file runs from the song's start to its last note's end
        # (and the voice's release).
        mine = [n for n in notes if n[0] == k]
        last = mine[-1][2]
        length = float(run(["soxi", "-D", path]))
        if not last <= length <= last + 1.0:
            fail("%s lasts %.2f s; its last note ends at %.2f s" % (os.path.basename(path), length, last))
        for _, a, b, lyric, _ in mine:
            level = sox_stat(path, a + 0.25 * (b - a), 0.5 * (b - a))
            if level < -35.0:
                fail("%s: '%s' at %.2f s is at %.1f dB" % (os.path.basename(path), lyric, a, level))
        # The rests of this track (where the instrumental plays and the other
        # tracks sing) are silent: no instrumental, no other track.
        for a, b in rests_of(mine, last):
            level = sox_stat(path, a + 0.15, b - a - 0.3, "Pk lev dB")
            if level > -60.0:
                fail("%s: the rest %.2f-%.2f s peaks at %.1f dB" % (os.path.basename(path), a, b, level))
        checked = path
        if s.args.detune:
            checked = detune(path, s.args.detune, path + ".detuned.wav")
        check_pitches(checked, mine, 0.0, os.path.basename(path))


def check_mixdown(path, rate, channels):
    """The mixdown carries the vocal tracks only: silence in the first
    measure, where only the instrumental plays."""
    first = song.sounding_notes()[0][1]
    level = sox_stat(path, 0.1, first - 0.3, "Pk lev dB")
    if level > -60.0:
        fail("%s: the instrumental's first measure peaks at %.1f dB" % (os.path.basename(path), level))
    if int(run(["soxi", "-r", path])) != rate or int(run(["soxi", "-c", path])) != channels:
        fail("%s: the mixdown's format differs from the tracks'" % os.path.basename(path))


def step_render(s):
    wav, mix = render(s, "song.wav", 0, True, False)
    check_render(s, wav, 44100, 2, 16, "16-bit Signed Integer PCM")
    check_mixdown(mix, 44100, 2)
    flac, mix = render(s, "song.flac", 1, False, True)
    check_render(s, flac, 48000, 1, 24, "24-bit FLAC")
    check_mixdown(mix, 48000, 1)


def read_project(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    notes = sorted((n["onset"], n["duration"], n.get("lyric", ""), n["pitch"])
                   for t in doc["tracks"] for n in (t.get("notes") or []) if n)
    tempo = [(m["position"], round(m["beatPerMinute"], 3)) for m in doc["tempo"]]
    return notes, tempo


def step_import(s):
    q = song.Q
    want_notes = sorted((a * q, l * q, lyric, key) for a, l, lyric, key in scores.MELODY)
    want_tempo = [(p * q, round(b, 3)) for p, b in scores.TEMPO]
    kinds = s.args.kinds
    for kind, (source, options) in scores.write_all(os.path.join(s.out, "scores")).items():
        if kinds and kind not in kinds.split(","):
            continue
        saved = os.path.join(s.out, "scores", "imported-%s.l7p" % kind)
        again = os.path.join(s.out, "scores", "imported-%s-again.l7p" % kind)
        for f in (saved, again):
            if os.path.exists(f):
                os.unlink(f)
        began = time.monotonic()
        s.key("ctrl+alt+i")
        answer_save_question(s, "Import")
        s.choose_file("Import", source)
        # The reader's own options or tracks, answered with OK.
        for title in options:
            answer_dialog(s, title)
        wait_for("the import to end", lambda: not s.windows("^Loading$"), timeout=60.0, process=s.process)
        # A foreign score arrives untitled, so Save asks for a name; a
        # project file keeps its path, so it is saved under a new one.
        caption = "^%s - score$" % MAIN_TITLE if kind == "json" else "^%s$" % MAIN_TITLE
        s.wait_window(caption, 120.0)
        s.key(SAVE_AS_KEY)
        s.choose_file("Save As", saved)
        wait_for("the saved score", lambda: os.path.exists(saved), timeout=60.0, process=s.process)
        s.wait_window("^%s - imported-%s$" % (MAIN_TITLE, kind), 60.0)
        s.key("ctrl+o")
        s.choose_file("Open", saved)
        wait_voices_loaded(s)
        s.key_until(SAVE_AS_KEY, "^Save As$")
        s.choose_file("Save As", again)
        # Saved once the window takes the new name.
        s.wait_window("^%s - imported-%s-again$" % (MAIN_TITLE, kind), 60.0)
        wait_for("the second save", lambda: os.path.exists(again), timeout=60.0, process=s.process)
        notes, tempo = read_project(saved)
        if notes != want_notes:
            fail("%s: the saved project holds the notes %s, not %s" % (kind, notes, want_notes))
        if tempo != want_tempo:
            fail("%s: the saved project holds the tempo %s, not %s" % (kind, tempo, want_tempo))
        if open(saved, "rb").read() != open(again, "rb").read():
            fail("%s: the second save differs from the first" % kind)
        print("  %s: %d notes, %d tempo markers, second save identical (%.1f s)"
              % (kind, len(notes), len(tempo), time.monotonic() - began))


def answer_save_question(s, title):
    """'Do you want to save the changes?' when the project is modified:
    "Don't Save". Nothing when the file chooser (of the same title) comes
    straight away."""
    question = s.wait_window("^%s$" % title, 60.0)
    # Only the question box is this small; a file chooser is larger.
    if s.screen.geometry(question)[3] > 250:
        return
    s.screen.answer_dont_save(question)
    wait_for("the question to close", lambda: question not in s.windows("^%s$" % title), timeout=60.0,
             process=s.process)


def read_float_wav(path):
    rate, data = wavfile.read(path)
    return rate, data.astype(np.float64)


def write_mono(path, rate, samples):
    wavfile.write(path, rate, (np.clip(samples, -1.0, 1.0) * 32767.0).astype(np.int16))
    return path


def db(x):
    return 20.0 * np.log10(max(float(np.sqrt(np.mean(x ** 2))) if len(x) else 0.0, 1e-10))


# How far the host's recording may place the instrumental from the voices:
# the synthesis stream's latency (0.04 s) and one host block (512 samples).
MAX_HOST_LAG = 0.04 + 512 / 44100.0 + 0.002


def check_host_recording(s, path, settled=0.0, residue_db=-40.0):
    """The 32 outputs: main pair, then track k alone on channels 2k+2, 2k+3;
    the stems of absent tracks silent; main minus the stems is the
    instrumental to its end, within residue_db (from settled seconds on: a
    real-time host hears silence while the editor prepares its voices after
    the start, where an offline render waits and gets the same samples as
    the editor); no sung note has a gap; every note's pitch on its stem."""
    rate, data = read_float_wav(path)
    if data.ndim != 2 or data.shape[1] != 32:
        fail("the host wrote %s channels, not 32" % (data.shape[1:] or 1))
    if s.args.swap_stems:
        data[:, [2, 3, 4, 5]] = data[:, [4, 5, 2, 3]]
    notes = song.sounding_notes()
    n_tracks = len(song.VOICES)

    def span(a, b):
        return data[int(a * rate):int(b * rate)]

    for k in range(n_tracks):
        mine = [n for n in notes if n[0] == k]
        others = [n for n in notes if n[0] != k]
        for c in (2 * k + 2, 2 * k + 3):
            for _, a, b, lyric, _ in mine:
                level = db(span(a + 0.25 * (b - a), a + 0.75 * (b - a))[:, c])
                if level < -35.0:
                    fail("host channel %d (track %d): '%s' at %.2f s is at %.1f dB" % (c, k, lyric, a, level))
                # An under-run leaves a stretch of zeros: no 10 ms frame of a
                # note's vowel (its middle half; a stop consonant's closure
                # is silent by nature) is silent.
                body = span(a + 0.25 * (b - a), a + 0.75 * (b - a))[:, c]
                frame = int(0.01 * rate)
                for i in range(0, len(body) - frame, frame):
                    if np.max(np.abs(body[i:i + frame])) == 0.0:
                        fail("host channel %d: a silent gap in '%s' at %.2f s" % (c, lyric, a + 0.25 * (b - a) + i / rate))
            for _, a, b, lyric, _ in others:
                peak = float(np.max(np.abs(span(a + 0.1, b - 0.1)[:, c])))
                if peak > 1e-3:
                    fail("host channel %d (track %d) carries '%s' of another track at %.2f s" % (c, k, lyric, a))
        stem = write_mono(os.path.join(s.out, "host-stem-%d.wav" % k), rate,
                          0.5 * (data[:, 2 * k + 2] + data[:, 2 * k + 3]))
        check_pitches(stem, mine, 0.0, "host stem of track %d" % k)
    silent = [c for c in range(2 * n_tracks + 2, 32) if np.max(np.abs(data[:, c])) > 0.0]
    if silent:
        fail("the stems of absent tracks sound on channels %s" % silent)

    # Main minus the sum of the stems against the instrumental file. The
    # instrumental follows the editor's clock, and the voices sound 0.04 s
    # behind it (the synthesis stream's latency, 1764 samples at 44100 Hz,
    # the same in the rendered files); the plug-in hands the editor's blocks
    # over whole, at most a block away from the host's position. So the
    # instrumental is found at one lag of at most MAX_HOST_LAG against the
    # file, the same over the whole song (a drift or a gap leaves a residue).
    rest = data[:, 0:2] - sum(data[:, 2 * k + 2:2 * k + 4] for k in range(n_tracks))
    irate, inst = wavfile.read(os.path.join(s.work, song.INSTRUMENTAL))
    inst = inst.astype(np.float64) / 32768.0
    n = min(len(rest), len(inst), int(song.song_seconds() * rate))
    reach = int(MAX_HOST_LAG * rate)
    for c in (0, 1):
        r, i = rest[:n, c].copy(), inst[:n, c].copy()
        r[:int(settled * rate)] = 0.0
        i[:int(settled * rate)] = 0.0
        full = correlate(r, i, mode="full", method="fft")
        middle = n - 1
        window = full[middle - reach:middle + reach + 1]
        lag = int(np.argmax(window)) - reach
        if lag >= 0:
            r, i = r[lag:], i[:n - lag]
        else:
            r, i = r[:n + lag], i[-lag:]
        corr = float(np.dot(r, i) / np.sqrt(np.dot(r, r) * np.dot(i, i) + 1e-20))
        residue = db(r - i) - db(i)
        if corr < 0.95 or residue > residue_db:
            fail("main channel %d minus the stems is not the instrumental within %.3f s (best lag %.4f s: "
                 "correlation %.3f, residue %.1f dB)" % (c, MAX_HOST_LAG, lag / rate, corr, residue))
    print("  host: stems carry their tracks alone, main minus stems is the instrumental (%+.4f s)" % (lag / rate))


def fake_host_recording(s):
    """What the host should record, put together from the rendered WAV track
    files and the instrumental: main = stems + instrumental, track k on
    channels 2k+2, 2k+3. Only for trying the host checks (--try-host-checks)."""
    inst = wavfile.read(os.path.join(s.work, song.INSTRUMENTAL))[1].astype(np.float64) / 32768.0
    out = np.zeros((len(inst), 32))
    out[:, 0:2] = inst
    for k, name in enumerate(song.TRACK_NAMES):
        track = wavfile.read(os.path.join(s.out, "song - %s.wav" % name))[1].astype(np.float64) / 32768.0
        n = min(len(track), len(out))
        out[:n, 2 * k + 2:2 * k + 4] = track[:n]
        out[:n, 0:2] += track[:n]
    path = os.path.join(s.out, "host-outputs-from-render.wav")
    wavfile.write(path, 44100, out.astype(np.float32))
    return path


def host_command(host, command, *answers):
    """Sends a line to the recording host and returns its first answer line
    that starts with one of answers (empty at its end of output)."""
    host.stdin.write(command + "\n")
    host.stdin.flush()
    while True:
        answer = host.stdout.readline()
        if not answer or answer.startswith(answers):
            return answer


def step_host(s):
    if s.args.try_host_checks:
        check_host_recording(s, fake_host_recording(s))
    if not os.path.exists(s.args.host or ""):
        raise Skip("no recording host was built (lirenta-recording-host)")
    plugins = [(kind, path) for kind, path in (("VST3", s.args.vst3), ("VST 2", s.args.vst2))
               if path and os.path.exists(path)]
    if not plugins:
        raise Skip("no plug-in was built (--vst3, --vst2)")
    for kind, path in plugins:
        print("  %s: %s" % (kind, path))
        host_session(s, kind, path)


def connect_editor(s, kind, port, window, suffix):
    """Connect to Plugin Host... (Alt+H) with 127.0.0.1 and the port; the
    plug-in's window then shows the editor connected."""
    s.key("alt+h")
    dialog = s.appears("^Connect to Plugin Host$", 60.0)
    if dialog is None:
        raise Skip("the host loaded the %s and shows its window (port %s), but \"Connect to Plugin "
                   "Host...\" (command 102, Alt+H) opens no dialog on this branch yet, so connecting, "
                   "blocking (command 104) and the stems wait for it" % (kind, port))
    if not s.args.host_link:
        s.key("Escape", dialog)
        raise Skip("the host loaded the %s and shows its window (port %s); connecting, blocking "
                   "(command 104) and the checks of the host's recording run with --host-link" % (kind, port))
    # The dialog opens with no field focused: each field is clicked
    # (the address 90 and the port 137 pixels below the dialog's top).
    x, y, w, h = s.screen.geometry(dialog)
    s.wait_drawn(dialog, 137)
    for row, text in ((90, "127.0.0.1"), (137, port)):
        s.screen.click(x + w // 2, y + row)
        s.xdotool("key", "ctrl+a")
        s.type_text(text, dialog)
    s.wait_steady("the connect dialog", dialog)
    s.shot("connect-dialog%s.png" % suffix, dialog)
    s.xdotool("key", "Return")

    # The plug-in window's link light (left of its status line) is green
    # while an editor is connected, grey otherwise.
    def light():
        s.xdotool("windowraise", str(window))
        wx, wy, ww, wh = s.screen.geometry(window)
        return s.screen.grab(wx + 40, wy + wh - 16, 1, 1)[0][0]

    wait_for("the connection", lambda: s.windows("^Host Connection Failure$") or (light()[1] > 150 and light()[0] < 100),
             timeout=60.0, process=s.process)
    if s.windows("^Host Connection Failure$"):
        fail("the editor could not connect to the %s host's plug-in on port %s" % (kind, port))
    rows = s.shot_on_top("plugin-window-connected%s.png" % suffix, window)
    r, g, b = rows[len(rows) - 16][40]
    if not (g > 150 and r < 100):
        fail("the %s plug-in window does not show the editor connected (its light is %r)" % (kind, (r, g, b)))


def expect_link_lost(s, suffix):
    """The host is gone: the editor stops, goes back to its sound card and
    says so."""
    lost = s.wait_window("^Host Connection Lost$", 60.0)
    s.wait_drawn(lost)
    s.shot("host-connection-lost%s.png" % suffix, lost)
    s.key("Return", lost)
    wait_for("the message to close", lambda: lost not in s.windows("^Host Connection Lost$"), timeout=60.0,
             process=s.process)


def host_session(s, kind, path):
    """The host loads the plug-in (kind: "VST3" or "VST 2") and shows its
    window; the editor connects to it, the host renders the song offline
    from its transport and the 32 outputs it records are checked; the host
    then quits, and the editor says the link was lost."""
    suffix = "" if kind == "VST3" else "-vst2"
    wav = os.path.join(s.out, "host-outputs%s.wav" % suffix)
    host = subprocess.Popen([s.args.host, "--offline", path, wav], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            text=True, env=dict(os.environ, DISPLAY=s.screen.name))
    linked = False
    try:
        line = host.stdout.readline().split()
        if len(line) != 2 or line[0] != "port" or int(line[1]) <= 0:
            fail("the %s host reported no port: %r" % (kind, line))
        port = line[1]
        window = s.wait_window("^Lirenta Test Host$", 60.0)
        s.wait_drawn(window)
        s.shot_on_top("plugin-window%s.png" % suffix, window)
        connect_editor(s, kind, port, window, suffix)
        linked = True
        # Blocking allowed changes nothing in real time; the host renders
        # offline, and then the plug-in waits for the editor's audio.
        s.key(ALLOW_BLOCKING_KEY)
        # (The editor shows nothing of this setting outside its menu; the
        # key is handled long before the host has rendered the first block
        # that would need it.)
        time.sleep(0.5)
        # The song is recorded by the host's clock: the host is asked to
        # reach the song's end rather than given its length in wall-clock time.
        host_command(host, "play", "playing")
        reached = host_command(host, "until %.3f" % (song.song_seconds() + 1.0), "at")
        if not reached:
            fail("the %s recording host ended while it played" % kind)
        print("  the %s host's transport reached %.2f s" % (kind, int(reached.split()[1]) / 44100.0))
        answer = host_command(host, "stop", "written", "failed")
        if not answer.startswith("written"):
            fail("the %s host did not write its outputs: %r" % (kind, answer))
        check_host_recording(s, wav)
    finally:
        if host.poll() is None:
            host.stdin.write("quit\n")
            host.stdin.flush()
            try:
                host.wait(timeout=20)
            except subprocess.TimeoutExpired:
                host.kill()
                host.wait()
    if linked:
        expect_link_lost(s, suffix)


def step_reaper(s):
    """The VST 2 in the recording host run under an executable name that
    contains "reaper" and handing REAPER's transport functions over: the
    editor's Play (Space) arrives as SetEditCurPos and OnPlayButton and the
    host's transport plays; its Pause (Space) arrives as OnStopButton."""
    if not s.args.reaper:
        raise Skip("the REAPER-named host runs with --reaper")
    if not os.path.exists(s.args.host or "") or not s.args.vst2:
        raise Skip("no recording host or no VST 2 library was built")
    named = os.path.join(s.out, "reaper-named")
    os.makedirs(named, exist_ok=True)
    program = shutil.copy2(s.args.host, os.path.join(named, "lirenta-reaper-test-host"))
    host = subprocess.Popen([program, "--reaper", s.args.vst2, os.path.join(s.out, "reaper-host.wav")],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                            env=dict(os.environ, DISPLAY=s.screen.name))
    linked = False
    try:
        line = host.stdout.readline().split()
        if len(line) != 2 or line[0] != "port":
            fail("the REAPER-named host reported no port: %r" % line)
        window = s.wait_window("^Lirenta Test Host$", 60.0)
        s.wait_drawn(window)
        s.wait_steady("the host's window", window)
        connect_editor(s, "VST 2 under a REAPER name", line[1], window, "-reaper")
        linked = True

        def calls():
            return host_command(host, "calls", "calls").split()[1:]
        s.key("space")
        wait_for("OnPlayButton", lambda: "OnPlayButton" in calls(), timeout=20.0, process=s.process)
        reached = host_command(host, "until 1.0", "at")
        if int(reached.split()[1]) < 44100:
            fail("the host's transport did not play after the editor's Play: %r" % reached)
        s.key("space")
        wait_for("OnStopButton", lambda: "OnStopButton" in calls(), timeout=20.0, process=s.process)
        made = calls()
        print("  the editor's Play and Pause reached the host as: %s" % " ".join(made))
        if not made or not made[0].startswith("SetEditCurPos") or made[1:3] != ["OnPlayButton", "OnStopButton"]:
            fail("the host saw %r, not SetEditCurPos, OnPlayButton, OnStopButton" % made)
    finally:
        if host.poll() is None:
            host.stdin.write("quit\n")
            host.stdin.flush()
            try:
                host.wait(timeout=20)
            except subprocess.TimeoutExpired:
                host.kill()
                host.wait()
    if linked:
        expect_link_lost(s, "-reaper")


class LinkTap:
    """A TCP relay between the editor and the plug-in that notes the
    plug-in's transport messages (SeekTo, StartPlayback, StopPlayback) with
    their times as they pass: the editor connects to the tap's port."""
    NAMES = {0xFFFF0010: "SeekTo", 0xFFFF0012: "StartPlayback", 0xFFFF0013: "StopPlayback"}

    def __init__(self, plugin_port):
        self.plugin_port = int(plugin_port)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.messages = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        editor, _ = self.listener.accept()
        plugin = socket.create_connection(("127.0.0.1", self.plugin_port))
        threading.Thread(target=self.pump, args=(editor, plugin, False), daemon=True).start()
        self.pump(plugin, editor, True)

    def pump(self, source, sink, from_plugin):
        buf = b""
        while True:
            try:
                chunk = source.recv(1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                for sock in (source, sink):
                    try:
                        sock.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                return
            sink.sendall(chunk)
            if not from_plugin:
                continue
            buf += chunk
            while len(buf) >= 8:
                length = struct.unpack("<I", buf[4:8])[0]
                if len(buf) < 8 + length:
                    break
                payload, buf = buf[8:8 + length], buf[8 + length:]
                code = struct.unpack("<I", payload[:4])[0] if len(payload) >= 4 else 0
                if code in self.NAMES:
                    t = struct.unpack("<d", payload[4:12])[0] if code == 0xFFFF0010 else None
                    self.messages.append((self.NAMES[code], t))


def listening_ports(pid):
    """The TCP ports process pid listens on (ss)."""
    text = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True).stdout
    return [line.split()[3].rsplit(":", 1)[1] for line in text.splitlines() if "pid=%d," % pid in line]


def step_jalv(s):
    """The LV2 in jalv (a JACK host that tells the plug-in its position only
    when its transport changes), the editor linked to it, the JACK transport
    started from outside and jalv's 32 outputs recorded with jack_capture
    from the transport's start: every note on its stem in tune and without a
    gap, main minus stems the instrumental at one lag all through (a seek the
    user did not make would break both)."""
    if not s.args.jalv:
        raise Skip("the jalv check runs with --jalv")
    bundles = sorted(glob.glob(os.path.join(s.args.build_dir, "plugin/lirenta_plugin_artefacts/*/LV2/*.lv2")))
    if not bundles or not shutil.which("jalv.gtk3"):
        raise Skip("no LV2 bundle built or no jalv.gtk3 installed")
    env = dict(os.environ, DISPLAY=s.screen.name, LV2_PATH=os.path.dirname(os.path.abspath(bundles[0])))
    log = open(os.path.join(s.out, "jalv.log"), "w")
    jalv = subprocess.Popen(["jalv.gtk3", "--jack-name", "lirenta-jalv", "http://lirenta.invalid/plugins/lirenta-plugin"],
                            env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    linked = False
    try:
        window = s.wait_window("^Lirenta VSTi", 60.0)
        ports = wait_for("the plug-in to listen", lambda: listening_ports(jalv.pid), timeout=60.0)
        s.wait_drawn(window)
        s.wait_steady("jalv's window", window)
        tap = LinkTap(ports[0])
        connect_editor(s, "LV2 in jalv", str(tap.port), window, "-jalv")
        linked = True
        def jalv_outputs():
            found = [p for p in jack_ports() if p.startswith("lirenta-jalv:") and "audio_out" in p]
            return sorted(found, key=lambda p: int(p.rsplit("_", 1)[1])) if len(found) == 32 else None
        outputs = wait_for("jalv's 32 outputs", jalv_outputs, timeout=60.0)
        wav = os.path.join(s.out, "jalv-outputs.wav")
        subprocess.run(["jack_transport"], input="stop\nlocate 0\nquit\n", text=True, capture_output=True)
        capture = subprocess.Popen(["jack_capture", "--no-stdin", "-jt", "-f", "wav", "-c", "32"]
                                   + sum((["-p", p] for p in outputs), []) + [wav],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("jack_capture connected to jalv", lambda: connected_to_capture(outputs), timeout=60.0,
                 process=s.process)
        subprocess.run(["jack_transport"], input="play\nquit\n", text=True, capture_output=True)
        time.sleep(song.song_seconds() + 1.5)
        subprocess.run(["jack_transport"], input="stop\nquit\n", text=True, capture_output=True)
        capture.wait(timeout=30)
        # The plug-in told the editor to seek only where the transport was
        # moved: to 0 (the locate, and the start there).
        print("  jalv: the plug-in sent the editor %s" % ", ".join(
            name + ("" if t is None else " %.3f" % t) for name, t in tap.messages))
        seeks = [t for name, t in tap.messages if name == "SeekTo"]
        if not seeks or any(abs(t) > 0.001 for t in seeks):
            fail("the plug-in in jalv sent seeks nobody made: %r" % tap.messages)
        # A real-time host does not wait: the main pair stays silent while
        # the editor prepares its voices after the start (however long the
        # machine takes), then joins the host's time. It must have joined
        # before the song's first note; from there on main minus the stems
        # is the instrumental.
        rate, data = read_float_wav(wav)
        sounding = np.max(np.abs(data[:, 0:2]), axis=1) > 0.0
        joined = np.argmax(sounding) / rate if sounding.any() else float("inf")
        first_note = min(n[1] for n in song.sounding_notes())
        print("  jalv: the editor's stream joined %.2f s after the transport's start" % joined)
        if joined >= first_note:
            fail("the editor's stream joined jalv at %.2f s, after the first note (%.2f s)" % (joined, first_note))
        # A block after the join, for the block it joined in.
        check_host_recording(s, wav, settled=joined + 0.05, residue_db=-20.0)
        # The host's transport back to the start: the editor's view follows
        # the host's seek there, where the next steps find the notes.
        before = s.picture(s.main)
        subprocess.run(["jack_transport"], input="locate 0\nquit\n", text=True, capture_output=True)
        s.wait_changed("the editor's view at the host's start", before, s.main)
    finally:
        jalv.terminate()
        try:
            jalv.wait(timeout=20)
        except subprocess.TimeoutExpired:
            jalv.kill()
            jalv.wait()
        log.close()
    if linked:
        expect_link_lost(s, "-jalv")


def step_quit(s):
    """The window manager's close (wmctrl -c, by the window's id: the
    framework names its windows in WM_NAME only, which wmctrl matches by
    title only under _NET_WM_NAME), then "Don't Save" in "Quit"."""
    # An edit first (every note an octave up), so that quitting has
    # something to lose whatever the steps before left.
    s.key("ctrl+a")
    s.wait_steady("the notes selected", s.main)
    before = s.picture(s.main)
    s.key("ctrl+u")
    s.wait_changed("the notes moved an octave up", before, s.main)
    started = time.monotonic()
    subprocess.run(["wmctrl", "-i", "-c", hex(s.main)], env=dict(os.environ, DISPLAY=s.screen.name), check=True)
    question = s.wait_window("^Quit$", 60.0)
    s.wait_drawn(question)
    s.shot("quit-question.png")
    s.screen.answer_dont_save(question)
    status = s.process.wait(timeout=120)
    if status != 0:
        fail("the editor ended with status %d" % status)
    print("  quit %.1f s after the close request" % (time.monotonic() - started))


# --- the editor's own dialogs, voices and drawn notes -------------------------
# (These run before the plug-in host's step: once linked to the host the
# editor plays through the link, not JACK.)

def answer_dialog(s, title, key="Return", before=None):
    """Waits for the dialog titled so to be drawn, runs before(dialog) when
    given (clicks into it), then sends the key (Return: OK, Escape: Cancel)
    until the dialog has closed (a key sent while it was still taking the
    focus goes nowhere)."""
    pattern = "^%s$" % title
    dialog = s.wait_window(pattern, 60.0)
    wait_for("the dialog %r to be drawn" % title, lambda: s.screen.drawn(dialog), timeout=60.0, process=s.process)
    s.wait_steady("the dialog %r" % title, dialog)
    if before is not None:
        before(dialog)
    end = time.monotonic() + 60.0
    while dialog in s.windows(pattern):
        s.xdotool("windowfocus", "--sync", str(dialog), "key", key)
        try:
            wait_for("the dialog %r to close" % title, lambda: dialog not in s.windows(pattern), timeout=3.0,
                     process=s.process)
        except AssertionError:
            if s.process.poll() is not None or time.monotonic() > end:
                raise
            print("  pressed %s again in %r" % (key, title))
    return dialog


def wait_project(path, what, condition, s):
    """The project file at path once it reads back and condition(doc) holds."""
    found = {}

    def ready():
        try:
            with open(path, encoding="utf-8") as f:
                found["doc"] = json.load(f)
            return condition(found["doc"])
        except (OSError, ValueError, KeyError, IndexError, TypeError):
            return False
    wait_for(what, ready, timeout=30.0, process=s.process)
    return found["doc"]


def open_chooser(s, keys, title):
    """The command's file chooser, after "Don't Save" in its save question
    when the project is modified (the question has the same title and is
    the smaller window)."""
    pattern = "^%s$" % title
    window = s.key_until(keys, pattern)
    if s.screen.geometry(window)[3] < 250:
        s.screen.answer_dont_save(window)
        window = wait_for("the file chooser %r" % title,
                          lambda: [w for w in s.windows(pattern) if s.screen.geometry(w)[3] >= 250],
                          timeout=60.0, process=s.process)[0]
    return window


def save_as(s, path):
    if os.path.exists(path):
        os.unlink(path)
    s.key_until(SAVE_AS_KEY, "^Save As$")
    s.choose_file("Save As", path)
    return wait_project(path, "%s to be saved" % os.path.basename(path), lambda d: "tracks" in d, s)


def wait_voices_loaded(s):
    wait_for("the voices to load", lambda: not s.windows("^Loading$"), timeout=120.0, process=s.process)


def english_pronunciations():
    """word -> phonemes without stress marks, from the pocketsphinx
    dictionary (the same word list the English language data comes from)."""
    path = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"
    words = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.split()
                if parts and "(" not in parts[0]:
                    words[parts[0].lower()] = " ".join(p.rstrip("012").lower() for p in parts[1:])
    return words


def step_convert_phonemes(s):
    """Ctrl+A, Ctrl+P on each track of the demo song, Save As: every lyric
    is "." and its phonemes, the word is in the comment; the render of the
    converted song sings every note at its pitch."""
    for _ in range(len(song.VOICES)):
        s.key("ctrl+alt+a")      # to the first track
    for _ in range(len(song.VOICES)):
        s.key("ctrl+a")
        s.key("ctrl+p")
        s.key("ctrl+alt+f")      # the next track
    s.wait_steady("the converted song", s.main)
    s.shot("converted-to-phonemes.png", s.main)
    path = os.path.join(s.out, "converted.l7p")
    doc = save_as(s, path)
    english = english_pronunciations()
    words = {(t, onset * song.Q): lyric for t, onset, _, lyric, _ in song.NOTES}
    checked = 0
    for k, track in enumerate(doc["tracks"]):
        voice = song.VOICES.index(track["dbName"])
        for note in track["notes"]:
            word = words[(voice, note["onset"])]
            lyric = note["lyric"]
            if not lyric.startswith(".") or not lyric[1:].strip():
                fail("track %d: %r became %r, not '.' and phonemes" % (k, word, lyric))
            if note.get("comment") != word:
                fail("track %d: the comment of %r is %r, not the word" % (k, word, note.get("comment")))
            if track["dbName"] == song.VOICES[0] and word in english and lyric[1:] != english[word]:
                fail("%r became %r; the dictionary says %r" % (word, lyric[1:], english[word]))
            checked += 1
    if checked != len(song.NOTES):
        fail("the converted song has %d notes, not %d" % (checked, len(song.NOTES)))
    print("  %d lyrics converted, e.g. %s" % (checked, ", ".join(
        "%s -> %s" % (n.get("comment"), n["lyric"]) for t in doc["tracks"] for n in t["notes"][:1])))
    files, mix = render(s, "converted.wav", 0, True, False)
    check_render(s, files, 44100, 2, 16, "16-bit Signed Integer PCM")


def two_track_midi(path):
    """Two tracks of notes with lyrics: C4 D4 E4 "la li lu", then G4 F4 "lo le"."""
    import mido
    f = mido.MidiFile(ticks_per_beat=480)
    for channel, keys, lyrics in ((0, [60, 62, 64], ["la", "li", "lu"]), (1, [67, 65], ["lo", "le"])):
        t = mido.MidiTrack()
        for key, lyric in zip(keys, lyrics):
            t.append(mido.MetaMessage("lyrics", text=lyric, time=0))
            t.append(mido.Message("note_on", channel=channel, note=key, velocity=100, time=0))
            t.append(mido.Message("note_off", channel=channel, note=key, velocity=0, time=480))
        f.tracks.append(t)
    f.save(path)
    return path


def midi_keys(path):
    import mido
    return sorted(m.note for t in mido.MidiFile(path).tracks for m in t if m.type == "note_on" and m.velocity > 0)


# The check box of row k of a track chooser, from the dialog's top left.
CHOOSER_BOX_X, CHOOSER_FIRST_ROW, CHOOSER_ROW_STEP = 58, 93, 25


def step_midi_tracks(s):
    """Import of a two-track MIDI file: "Import Midi" lists both; unticking
    the second imports the first alone. Export to Midi asks in "Export
    Midi": Cancel writes nothing, OK writes the track."""
    folder = os.path.join(s.out, "scores")
    os.makedirs(folder, exist_ok=True)
    source = two_track_midi(os.path.join(folder, "two-tracks.mid"))
    open_chooser(s, "ctrl+alt+i", "Import")
    s.choose_file("Import", source)

    def untick_second(dialog):
        x, y, w, h = s.screen.geometry(dialog)
        before = s.picture(dialog)
        s.shot("import-midi-chooser.png", dialog)
        s.screen.click(x + CHOOSER_BOX_X, y + CHOOSER_FIRST_ROW + CHOOSER_ROW_STEP)
        s.wait_changed("the second track unticked", before, dialog)
        s.shot("import-midi-chooser-unticked.png", dialog)
    answer_dialog(s, "Import Midi", before=untick_second)
    wait_voices_loaded(s)
    doc = save_as(s, os.path.join(folder, "two-tracks-imported.l7p"))
    sung = [[(n["pitch"], n["lyric"]) for n in t["notes"]] for t in doc["tracks"] if t["notes"]]
    if sung != [[(60, "la"), (62, "li"), (64, "lu")]]:
        fail("with the second track unticked the import holds %r" % sung)
    print("  imported the ticked track alone: %r" % sung)

    target = os.path.join(folder, "exported.mid")
    if os.path.exists(target):
        os.unlink(target)
    for key, written in (("Escape", False), ("Return", True)):
        s.key_until(EXPORT_MIDI_KEY, "^Export to Midi$")
        if written and (os.path.exists(target) or s.windows("^Failed to export the score.$")):
            # The editor takes the command again only once it is done with
            # the Cancel before.
            fail("Cancel in \"Export Midi\" wrote %s or said it failed" % target)
        s.choose_file("Export to Midi", target)
        answer_dialog(s, "Export Midi", key,
                      before=(lambda d: s.shot("export-midi-chooser.png", d)) if written else None)
        if written:
            wait_for("the exported MIDI file", lambda: os.path.exists(target) and midi_keys(target) == [60, 62, 64],
                     timeout=60.0, process=s.process)
    print("  Export Midi: Cancel wrote nothing, OK wrote %r" % midi_keys(target))


# The voice choice of "Voice Database Settings" and its list's items, from
# the window's content's top left.
VOICE_CHOICE = (244, 23)
VOICE_ITEM_X, VOICE_FIRST_ITEM, VOICE_ITEM_STEP = 170, 48, 22


def step_missing_voice(s):
    """Play on a project whose second track names a voice nobody installed:
    "Voice Database Settings" opens with that track current, and the voice
    chosen there goes to it."""
    with open(os.path.join(s.args.build_dir, "demo", "demo.l7p"), encoding="utf-8") as f:
        doc = json.load(f)
    doc["tracks"] = doc["tracks"][:2]
    doc["tracks"][1]["dbName"] = "No Such Voice"
    doc.pop("instrumental", None)
    os.makedirs(os.path.join(s.out, "scores"), exist_ok=True)
    path = os.path.join(s.out, "scores", "missing-voice.l7p")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f)
    open_chooser(s, "ctrl+o", "Open")
    s.choose_file("Open", path)
    s.wait_window("^%s - missing-voice$" % MAIN_TITLE, 60.0)
    wait_voices_loaded(s)
    window = s.key_until("space", "^Voice Database Settings$")
    wait_for("the voice settings to be drawn", lambda: s.screen.drawn(window), timeout=60.0, process=s.process)
    s.wait_steady("the voice settings", window)
    s.shot("missing-voice-settings.png")
    # The Japanese voice, chosen in its list.
    x, y, w, h = s.screen.geometry(window)
    s.focus(window)
    wanted = song.VOICES[1]
    item = sorted(song.VOICES).index(wanted)
    # The box reaches from its centre to 10 pixels short of the window's right edge.
    choose_in_combo(s, "voice", (x + VOICE_CHOICE[0], y + VOICE_CHOICE[1]), 2 * (w - VOICE_CHOICE[0] - 10),
                    (x + VOICE_ITEM_X, y + VOICE_FIRST_ITEM + VOICE_ITEM_STEP * item))
    wait_voices_loaded(s)
    s.wait_steady("the voice settings with the voice chosen")
    s.shot("missing-voice-chosen.png")
    s.screen.close_request(window)    # its close button
    wait_for("the voice settings to close", lambda: not s.visible(window), timeout=60.0, process=s.process)
    s.key("ctrl+s")
    saved = wait_project(path, "the project saved with the chosen voice",
                         lambda d: d["tracks"][1]["dbName"] != "No Such Voice", s)
    voices = [t["dbName"] for t in saved["tracks"]]
    if voices != [song.VOICES[0], wanted]:
        fail("after choosing %r in the voice settings the tracks' voices are %r" % (wanted, voices))
    print("  the voice chosen in the settings went to the track without one: %r" % voices)


def first_sound(wav):
    """(time of the first 10 ms above -40 dB or None, rate, channel 0) of a
    WAV file that jack_capture may still be writing: the frames written so
    far."""
    with open(wav, "rb") as f:
        raw = f.read()
    fmt, data = raw.find(b"fmt "), raw.find(b"data")
    if fmt < 0 or data < 0:
        return None, 44100, np.zeros(0)
    channels = int.from_bytes(raw[fmt + 10:fmt + 12], "little")
    rate = int.from_bytes(raw[fmt + 12:fmt + 16], "little")
    body = raw[data + 8:]
    body = body[:len(body) // (2 * channels) * 2 * channels]
    mono = np.frombuffer(body, dtype="<i2").reshape(-1, channels)[:, 0].astype(float) / 32768.0
    frame = int(0.01 * rate)
    for i in range(0, len(mono) - frame, frame):
        if np.sqrt(np.mean(mono[i:i + frame] ** 2)) > 0.01:
            return i / rate, rate, mono
    return None, rate, mono


def step_new_draw_play(s):
    """New, two notes drawn with the mouse in note creation mode, Play: the
    new track has the voice in use, and JACK hears every drawn note at its
    pitch, silence before them."""
    # The demo song as opened, its first track current: the English voice
    # is the one in use.
    step_reopen_demo(s)
    window = s.key_until("ctrl+n", "^(New|%s)$" % MAIN_TITLE)
    if s.screen.window_name(window) == "New":
        s.screen.answer_dont_save(window)
    s.wait_window("^%s$" % MAIN_TITLE, 60.0)
    wait_voices_loaded(s)
    s.wait_steady("the new project", s.main)
    x, y, w, h = s.screen.geometry(s.main)
    s.key("alt+c")               # note creation mode
    s.wait_steady("the note creation mode", s.main)
    # Two strokes of two beats (100 pixels a beat) at two heights.
    for beat, height in ((2, 0.45), (5, 0.37)):
        left, row = x + 97 + 100 * beat + 5, y + int(h * height)
        before = s.picture(s.main)
        s.xdotool("mousemove", str(left), str(row))
        s.xdotool("mousedown", "1")
        for step in range(1, 6):
            s.xdotool("mousemove", str(left + step * 38), str(row))
            time.sleep(0.05)
        s.xdotool("mouseup", "1")
        s.wait_changed("the note drawn at beat %d" % beat, before, s.main)
    s.key("alt+c")
    s.shot("new-drawn-notes.png", s.main)
    doc = save_as(s, os.path.join(s.out, "drawn.l7p"))
    track = doc["tracks"][0]
    if track.get("dbName") != song.VOICES[0]:
        fail("the new project's track sings with %r, not the voice in use, %r" % (track.get("dbName"), song.VOICES[0]))
    spq = 0.5    # 120 beats per minute
    notes = [(0, n["onset"] / song.Q * spq, (n["onset"] + n["duration"]) / song.Q * spq, n["lyric"], n["pitch"])
             for n in sorted(track["notes"], key=lambda n: n["onset"])]
    if len(notes) != 2 or any(b - a < 0.4 for _, a, b, _, _ in notes):
        fail("the strokes drew %r" % notes)
    print("  drew %s with %r" % (", ".join("key %d at %.1f-%.1f s" % (k, a, b) for _, a, b, _, k in notes),
                                 track["dbName"]))

    outputs = [p for p in jack_ports() if ":out" in p]
    if not outputs:
        raise Skip("the editor opened no JACK output")
    wav = os.path.join(s.out, "drawn-jack.wav")
    capture = subprocess.Popen(["jack_capture", "--daemon", "--no-stdin", "-f", "wav", "-b", "16"]
                               + sum((["-p", p] for p in outputs), []) + [wav],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("jack_capture to listen", lambda: "jack_capture" in subprocess.run(
        ["jack_lsp", "-c"], capture_output=True, text=True).stdout, timeout=30.0)
    s.key("alt+a")               # from the beginning
    s.key("space")
    # Recorded until the drawn notes have passed: a second beyond the last
    # one's end, counted from the first sound.
    span = notes[-1][2] - notes[0][1] + 1.0

    def heard_all():
        first, rate, mono = first_sound(wav)
        return first is not None and len(mono) / rate >= first + span
    wait_for("the drawn notes to sound and end", heard_all, timeout=120.0, process=s.process)
    capture.send_signal(signal.SIGINT)
    capture.wait(timeout=20)
    s.key("space")
    first, rate, mono = first_sound(wav)
    offset = first - notes[0][1] + 0.03
    lead = mono[max(0, int((offset + 0.1) * rate)):int((offset + notes[0][1] - 0.3) * rate)]
    if len(lead) and np.max(np.abs(lead)) > 1e-3:
        fail("sound before the first drawn note (peak %.4f)" % np.max(np.abs(lead)))
    for _, a, b, lyric, _ in notes:
        seg = mono[int((offset + a + 0.25 * (b - a)) * rate):int((offset + a + 0.75 * (b - a)) * rate)]
        if db(seg) < -35.0:
            fail("the drawn note at %.1f s is at %.1f dB" % (a, db(seg)))
    if s.args.detune:
        wav = detune(wav, s.args.detune, os.path.join(s.out, "drawn-jack-detuned.wav"))
    check_pitches(wav, notes, offset, "drawn notes on JACK")


def step_reopen_demo(s):
    """Open the demo song again (the steps before saved their projects
    elsewhere and left its file as it was); it opens with its first track
    current."""
    if s.screen.window_name(s.main) == "%s - demo" % MAIN_TITLE:
        return
    open_chooser(s, "ctrl+o", "Open")
    s.choose_file("Open", os.path.join(s.work, "demo.l7p"))
    s.wait_window("^%s - demo$" % MAIN_TITLE, 60.0)
    wait_voices_loaded(s)


# --- lyric redraws, window places, nested modals, audio settings --------------

def expose_whole(s, window):
    """Covers the window with a window of our own and takes that away: the
    X server has the program paint the whole window anew, so what it shows
    afterwards is what its paint gives now, whatever it repainted before."""
    from Xlib import X
    x, y, w, h = s.screen.geometry(window)
    cover = s.screen.root.create_window(x, y, w, h, 0, s.screen.x.screen().root_depth, X.InputOutput, X.CopyFromParent,
                                        override_redirect=True, background_pixel=s.screen.x.screen().black_pixel)
    cover.map()
    s.screen.x.sync()
    wait_for("the cover over window %d" % window, lambda: cover.get_attributes().map_state == X.IsViewable,
             timeout=60.0, process=s.process)
    cover.destroy()
    s.screen.x.sync()


def window_manager_done(s):
    """Waits until the window manager has handled what the X server told it
    before now (the frame of a dialog that closed taken away, a change of
    the keyboard map taken in): it answers a request for the size of a
    frame, which reaches it after those. Until then the frame of a closed
    dialog still shows the dialog's last picture over the window below."""
    from Xlib import X, protocol
    x = s.screen.x
    probe = s.screen.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent)
    extents = x.intern_atom("_NET_FRAME_EXTENTS")
    request = protocol.event.ClientMessage(window=probe, client_type=x.intern_atom("_NET_REQUEST_FRAME_EXTENTS"),
                                           data=(32, [0, 0, 0, 0, 0]))
    s.screen.root.send_event(request, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    x.flush()
    try:
        wait_for("the window manager to answer", lambda: probe.get_full_property(extents, X.AnyPropertyType),
                 timeout=60.0, process=s.process)
    finally:
        probe.destroy()
        x.flush()


def check_fully_drawn(s, what, window, name):
    """The window as shown now, once the window manager has done its part,
    is what a paint of all of it gives: nothing is left drawn as it was
    before the last change."""
    window_manager_done(s)
    s.wait_steady(what, window)
    shown = s.shot(name, window)
    expose_whole(s, window)
    wait_for("%s painted anew" % what, lambda: s.screen.drawn(window), timeout=60.0, process=s.process)
    s.wait_steady("%s painted anew" % what, window)
    fresh = s.screen.grab(*s.screen.geometry(window))
    # Edges that are smoothed may come out a few levels apart from one paint
    # to the next; a text or bar drawn or not differs by far more.
    differing = sum(1 for a, b in zip(shown, fresh) for p, q in zip(a, b)
                    if max(abs(c - d) for c, d in zip(p, q)) > 32)
    if differing:
        write_png(os.path.join(s.out, "fresh-" + name), fresh)
        fail("%s: %d pixels of the window were still drawn as before (%s against fresh-%s)" %
             (what, differing, name, name))


def type_input_lyrics(s, text):
    """Opens Input Lyrics (Ctrl+L) on the selected notes and types the text
    over what its box holds; returns the dialog, still open."""
    dialog = s.key_until("ctrl+l", "^Input Lyrics$")
    s.wait_drawn(dialog)
    s.wait_steady("the Input Lyrics dialog", dialog)
    s.focus(dialog)
    s.xdotool("key", "--clearmodifiers", "ctrl+a")
    s.xdotool("type", "--delay", "8", text)
    return dialog


def step_input_lyrics(s):
    """Ctrl+A, Ctrl+L on the demo song's first track, a new word for every
    note, Return: the whole piano roll shows every new lyric at once (the
    window as shown is what a paint of all of it gives), and so it does
    after Ctrl+Z takes them back."""
    count = sum(1 for note in song.NOTES if note[0] == 0)
    words = ("do re mi fa so ti " * count).split()[:count]
    s.key("ctrl+a")
    s.wait_steady("the notes selected", s.main)
    before = s.picture(s.main)
    type_input_lyrics(s, " ".join(words))
    answer_dialog(s, "Input Lyrics")
    s.wait_changed("the new lyrics drawn", before, s.main)
    check_fully_drawn(s, "the piano roll after Input Lyrics", s.main, "input-lyrics.png")
    lyrics_shown = s.picture(s.main)
    s.key("ctrl+z")
    s.wait_changed("the old lyrics back", lyrics_shown, s.main)
    check_fully_drawn(s, "the piano roll after undoing Input Lyrics", s.main, "input-lyrics-undone.png")
    print("  %d lyrics drawn at once, and again after the undo" % count)


def keyboard_map_with(s, text):
    """Puts the characters of the text that no key gives onto spare keys, in
    one change of the keyboard map, and waits until the window manager has
    taken the change in; xdotool then types them as they are. (Left to
    itself, xdotool changes the map for each such character and back, and
    at each change openbox grabs its key bindings anew: seven kana kept it
    busy for about 1.5 s, while the frame of a dialog closed meanwhile went
    on showing the dialog. A user's input method gives kana with no change
    of the map.)"""
    from Xlib import XK
    x = s.screen.x
    first = x.display.info.min_keycode
    rows = x.get_keyboard_mapping(first, x.display.info.max_keycode - first + 1)
    given = {ks for row in rows for ks in row}
    wanted = []
    for ch in text:
        # xdotool's keysym for a character: the named one, else Unicode's.
        keysym = XK.string_to_keysym(ch) or 0x1000000 | ord(ch)
        if ch != " " and keysym not in given and keysym not in wanted:
            wanted.append(keysym)
    if not wanted:
        return
    spare = [i for i, row in enumerate(rows) if not any(row)]
    if len(spare) < len(wanted):
        fail("the keyboard map has %d spare keys, not the %d the text needs" % (len(spare), len(wanted)))
    start, end = spare[0], spare[len(wanted) - 1]
    changed = [list(row) for row in rows[start:end + 1]]
    for index, keysym in zip(spare, wanted):
        changed[index - start] = [keysym] * len(changed[index - start])
    x.change_keyboard_mapping(first + start, changed)
    x.sync()
    window_manager_done(s)


def step_input_kana(s):
    """Input Lyrics on the Japanese track, kana typed and Return pressed at
    once: the piano roll shows the new lyrics and nothing of the closed
    dialog (the window as shown is what a paint of all of it gives), and
    the project saved then has the kana as the track's lyrics."""
    count = sum(1 for note in song.NOTES if note[0] == 1)
    kana = ("さくらかぜのはなび" * count)[:count]
    for _ in range(len(song.VOICES)):
        s.key("ctrl+alt+a")      # to the first track
    s.key("ctrl+alt+f")          # the Japanese one
    # The view moves right (Move Right: a beat each) to the track's notes,
    # which begin on beat 12: they all show, with a beat of room before.
    for _ in range(11):
        s.key("d")
    s.key("ctrl+a")
    s.wait_steady("the Japanese notes selected", s.main)
    before = s.picture(s.main)
    keyboard_map_with(s, kana)
    dialog = type_input_lyrics(s, " ".join(kana))
    s.xdotool("key", "Return")
    wait_for("Input Lyrics to close", lambda: dialog not in s.windows("^Input Lyrics$"), timeout=60.0,
             process=s.process)
    s.wait_changed("the kana drawn", before, s.main)
    check_fully_drawn(s, "the piano roll after Input Lyrics in kana", s.main, "input-kana.png")
    doc = save_as(s, os.path.join(s.out, "kana.l7p"))
    track = next(t for t in doc["tracks"] if t["dbName"] == song.VOICES[1])
    lyrics = "".join(n["lyric"] for n in sorted(track["notes"], key=lambda n: n["onset"]))
    if lyrics != kana:
        fail("the Japanese track sings %r after Input Lyrics, not %r" % (lyrics, kana))
    s.key("ctrl+z")
    s.key("ctrl+alt+a")          # back to the first track and the song's start
    for _ in range(11):
        s.key("a")
    print("  %d kana drawn at once and saved" % count)


def wait_placed(s, window):
    """The window's geometry once the window manager has put it there (the
    same for ten looks in a row)."""
    seen = [None, 0]

    def placed():
        now = s.screen.geometry(window) if s.visible(window) else None
        seen[1] = seen[1] + 1 if now is not None and now == seen[0] else 0
        seen[0] = now
        return seen[1] >= 10

    wait_for("window %d placed" % window, placed, timeout=60.0, process=s.process)
    return seen[0]


def step_tool_window_place(s):
    """Voice Database Settings (Ctrl+Alt+V) opens centred over the main
    window and on the screen; closed and shown again it comes back where it
    was, and where the user moved it to, each time."""
    from editor_driver import WIDTH, HEIGHT

    def show():
        window = s.key_until("ctrl+alt+v", "^Voice Database Settings$")
        s.wait_drawn(window)
        return window, wait_placed(s, window)

    def close(window):
        s.screen.close_request(window)     # its close button
        wait_for("the voice settings to close", lambda: not s.visible(window), timeout=60.0, process=s.process)

    window, first = show()
    x, y, w, h = first
    mx, my, mw, mh = s.screen.geometry(s.main)
    if x < 0 or y < 0 or x + w > WIDTH or y + h > HEIGHT:
        fail("Voice Database Settings opened at %r, off the %dx%d screen" % (first, WIDTH, HEIGHT))
    # The title bar that the window manager adds moves it down a little.
    if abs((x + w // 2) - (mx + mw // 2)) > 4 or abs((y + h // 2) - (my + mh // 2)) > 30:
        fail("Voice Database Settings opened at %r, not centred over the main window at %r" % (first, (mx, my, mw, mh)))
    s.shot("tool-window-first.png")
    places = [first]
    close(window)
    window, again = show()
    places.append(again)
    s.xdotool("windowmove", str(window), "60", "90")
    moved = wait_placed(s, window)
    for _ in range(2):
        close(window)
        window, again = show()
        places.append(again)
    s.shot("tool-window-shown-again.png")
    close(window)
    if places[1] != first or places[2:] != [moved, moved]:
        fail("Voice Database Settings came back at %r (opened at %r, moved to %r)" % (places[1:], first, moved))
    print("  opened at %r, came back there; moved to %r, came back there twice" % (first[:2], moved[:2]))


def frame_geometry(s, window):
    """x, y, width, height of the frame that the window manager put around
    the window (the root's child that holds it)."""
    w = s.screen.x.create_resource_object("window", window)
    while True:
        parent = w.query_tree().parent
        if parent.id == s.screen.root.id:
            break
        w = parent
    g = w.get_geometry()
    return g.x, g.y, g.width + 2 * g.border_width, g.height + 2 * g.border_width


def on_screen(frame):
    x, y, w, h = frame
    return x >= 0 and y >= 0 and x + w <= WIDTH and y + h <= HEIGHT


def step_first_showings_on_screen(s):
    """With the main window halfway past each edge of the screen in turn,
    every window's first showing lies wholly on the screen, its frame
    included: a tool window not shown before (the Dictionary Editor below,
    the Phoneme Viewer above), Preferences, the measure box and a file
    chooser, all made anew."""
    home = s.screen.geometry(s.main)
    mx, my, mw, mh = home
    edges = (("bottom", mx, HEIGHT - mh // 2, [("ctrl+alt+u", "Dictionary Editor")]),
             ("top", mx, -mh // 2, [("alt+v", "Phoneme Viewer")]),
             ("left", -mw // 2, my, []), ("right", WIDTH - mw // 2, my, []))
    seen = []
    try:
        for edge, x, y, tools in edges:
            s.xdotool("windowmove", str(s.main), str(x), str(y))
            wait_for("the main window past the %s edge" % edge,
                     lambda: not on_screen(frame_geometry(s, s.main)), timeout=60.0, process=s.process)
            wait_placed(s, s.main)
            shown = [(keys, title, "close") for keys, title in tools]
            shown += [("ctrl+alt+p", "Preferences", "Escape"), ("alt+t", "Transport to Measure", "Escape"),
                      (EXPORT_MIDI_KEY, "Export to Midi", "Escape")]
            for keys, title, closing in shown:
                window = s.key_until(keys, "^%s$" % title)
                wait_placed(s, window)
                frame = frame_geometry(s, window)
                s.shot("first-showing-%s-%s.png" % (edge, title.replace(" ", "-")))
                if not on_screen(frame):
                    fail("with the main window past the %s edge %s showed at %r, not wholly on the %dx%d screen"
                         % (edge, title, frame, WIDTH, HEIGHT))
                if closing == "close":
                    s.screen.close_request(window)
                    wait_for("%s to close" % title, lambda: not s.visible(window), timeout=60.0, process=s.process)
                else:
                    answer_dialog(s, title, closing)
                seen.append(title)
    finally:
        s.xdotool("windowmove", str(s.main), str(mx), str(my))
    wait_placed(s, s.main)
    print("  %d first showings wholly on the screen, the main window past each edge" % len(seen))


def step_file_chooser_centred(s):
    """Export to Midi, Export to UST, then Import (Ctrl+Alt+I), again and
    again: each file chooser opens centred over the main window."""
    mx, my, mw, mh = s.screen.geometry(s.main)
    places = []
    for _ in range(5):
        for keys, title in ((EXPORT_MIDI_KEY, "Export to Midi"), (EXPORT_UST_KEY, "Export to UST"),
                            ("ctrl+alt+i", "Import")):
            chooser = open_chooser(s, keys, title)
            x, y, w, h = wait_placed(s, chooser)
            places.append((x, y))
            if abs(x + w // 2 - (mx + mw // 2)) > 1 or abs(y + h // 2 - (my + mh // 2)) > 1:
                s.shot("file-chooser-misplaced.png")
                fail("the %s chooser opened at %r, not centred over the main window at %r"
                     % (title, (x, y, w, h), (mx, my, mw, mh)))
            answer_dialog(s, title, "Escape")
    print("  %d file choosers, each centred over the main window" % len(places))


# "Preferences": its "Edit..." button (the colour scheme's) from the window's
# top left; "Edit Color Scheme": the red value's field.
EDIT_SCHEME_BUTTON = (419, 90)
RED_FIELD = (130, 428)


def with_colour_scheme_editor(s, body):
    """Preferences (Ctrl+Alt+P), Color Scheme's Edit...: runs
    body(preferences, editor) with the colour scheme editor open over
    Preferences, then closes both with Escape. The scheme's file is left as
    it was, whatever the body typed into the editor."""
    scheme = os.path.join(s.args.build_dir, "color-schemes", "default.xml")
    with open(scheme, "rb") as f:
        kept = f.read()
    try:
        preferences = s.key_until("ctrl+alt+p", "^Preferences$")
        s.wait_drawn(preferences)
        s.wait_steady("Preferences", preferences)
        px, py, _, _ = s.screen.geometry(preferences)
        end = time.monotonic() + 60.0
        editor = None
        while editor is None:
            s.screen.click(px + EDIT_SCHEME_BUTTON[0], py + EDIT_SCHEME_BUTTON[1])
            editor = s.appears("^Edit Color Scheme$", 5.0)
            if editor is None and time.monotonic() > end:
                fail("Edit... in Preferences opened no colour scheme editor")
        s.wait_drawn(editor)
        s.wait_steady("the colour scheme editor", editor)
        body(preferences, editor)
        answer_dialog(s, "Edit Color Scheme", "Escape")
        answer_dialog(s, "Preferences", "Escape")
    finally:
        with open(scheme, "rb") as f:
            changed = f.read() != kept
        if changed:
            with open(scheme, "wb") as f:
                f.write(kept)


def step_colour_scheme_in_front(s):
    """The colour scheme editor stays in front of Preferences after a value
    is typed and Return or Tab closes its field, so that the window that
    takes the input is the one the user sees. (The value typed is the one
    there.)"""
    def type_values(preferences, editor):
        for key in ("Return", "Tab"):
            ex, ey, _, _ = s.screen.geometry(editor)
            s.screen.click(ex + RED_FIELD[0], ey + RED_FIELD[1])
            s.xdotool("click", "1")
            s.xdotool("key", "ctrl+a")
            s.xdotool("type", "30")
            s.xdotool("key", key)
            s.wait_steady("the colour scheme editor after %s" % key)
            order = [w for w, _ in s.screen.windows()]
            if editor not in order or preferences not in order or order.index(editor) < order.index(preferences):
                s.shot("color-scheme-editor-behind.png")
                fail("after %s the colour scheme editor is behind Preferences" % key)
        s.shot("color-scheme-editor-in-front.png")

    with_colour_scheme_editor(s, type_values)
    print("  the colour scheme editor stayed in front after Return and after Tab")


def step_modal_chain_over_main(s):
    """With the colour scheme editor open over Preferences, a click on the
    main window (which the window manager raises) leaves the whole chain in
    front of it: the colour scheme editor over Preferences over the main
    window, each time."""
    def click_main(preferences, editor):
        names = {s.main: "the main window", preferences: "Preferences", editor: "the colour scheme editor"}

        def order():
            return [names[w] for w, _ in s.screen.windows() if w in names]

        chain = ["the main window", "Preferences", "the colour scheme editor"]
        x, y, w, h = s.screen.geometry(s.main)
        for i in range(3):
            # The piano roll's lower left corner, which neither box covers.
            s.screen.click(x + 40, y + h - 40)
            # The window manager has raised the main window; then the
            # editor's answer to the blocked click.
            window_manager_done(s)
            try:
                wait_for("the chain in front of the main window", lambda: order() == chain, timeout=60.0,
                         process=s.process)
                s.wait_steady("the windows after the click")
                if order() != chain:
                    fail("the chain did not stay in front")
            except AssertionError:
                s.shot("modal-chain-behind-main.png")
                fail("after click %d on the main window the windows stack as %s (bottom first)" % (i + 1, order()))
        s.shot("modal-chain-over-main.png")

    with_colour_scheme_editor(s, click_main)
    print("  the colour scheme editor and Preferences stayed in front of the clicked main window")


class LateJackSession(Session):
    """A second copy of the editor on the demo song, on a screen of its own,
    started with no JACK server to find (it is told the name of one that
    starts later) and no sound card."""

    def __init__(self, args, screen, out, jack_name):
        self.args = args
        self.screen = screen
        self.out = out
        self.folder = tempfile.mkdtemp(prefix="lirenta-e2e-late-")
        self.work = os.path.join(self.folder, "work")
        os.makedirs(self.work)
        for name in ("demo.l7p", song.INSTRUMENTAL):
            shutil.copy2(os.path.join(args.build_dir, "demo", name), self.work)
        self.program = os.path.join(self.folder, "lirenta-editor")
        shutil.copy2(args.editor, self.program)
        for name in ("lang-data", "database", "NotoSansCJKjp-Regular.otf"):
            source = os.path.join(args.build_dir, name)
            if os.path.exists(source):
                os.symlink(os.path.realpath(source), os.path.join(self.folder, name))
        shutil.copytree(os.path.join(args.build_dir, "color-schemes"), os.path.join(self.folder, "color-schemes"))
        with open(os.path.join(self.folder, "settings.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                    '  <VALUE name="keyBindings">%s</VALUE>\n</PROPERTIES>\n' % KEY_BINDINGS)
        self.log = open(os.path.join(out, "late-jack-editor-output.txt"), "w")
        env = dict(os.environ, DISPLAY=screen.name, JACK_DEFAULT_SERVER=jack_name)
        self.process = subprocess.Popen([self.program, os.path.join(self.work, "demo.l7p")], cwd=self.work,
                                        env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.main = None


# "Audio Settings": the device type box's centre and width as parts of the
# window's width (the selector's layout), its centre's height, and the rows
# of its list below it.
TYPE_BOX = (0.35 + 0.6 / 2, 0.6, 27)
TYPE_LIST_FIRST, TYPE_LIST_STEP = 24, 22


def step_audio_settings_late_jack(s):
    """An editor that found no device at its start (no JACK server, no sound
    card): Space says so and opens Audio Settings, which list the device
    types (ALSA, JACK) with no unpainted strip; a JACK server started then
    is chosen there as JACK, and Space sings through it."""
    jack_name = "lirenta-e2e-late-%d" % os.getpid()
    jack_env = dict(os.environ, JACK_DEFAULT_SERVER=jack_name)
    screen = VirtualScreen()
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=screen.name),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    late, jack, capture = None, None, None
    try:
        wm_check = screen.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        wait_for("the window manager", lambda: screen.root.get_full_property(wm_check, 0) is not None, timeout=60.0)
        late = LateJackSession(s.args, screen, s.out, jack_name)
        late.main = late.wait_window("^%s - demo$" % MAIN_TITLE, 120.0)
        wait_for("the voices to load", lambda: len(late.windows("Loading|Progress|Lirenta$")) == 0, timeout=300.0,
                 process=late.process)
        late.wait_steady("the main window", late.main)
        late.key_until("space", "^No Audio Device$")
        answer_dialog(late, "No Audio Device")
        settings = late.wait_window("^Audio Settings$", 60.0)
        late.wait_drawn(settings)
        late.wait_steady("Audio Settings", settings)
        x, y, w, h = screen.geometry(settings)
        # No strip of the window left unpainted (white) at its foot.
        foot = screen.grab(x, y + h - 12, w, 12)
        white = sum(1 for row in foot for p in row if p == (255, 255, 255))
        if white > len(foot) * w // 20:
            late.shot("audio-settings-strip.png", settings)
            fail("Audio Settings: %d white pixels in the window's last 12 rows" % white)
        box = (x + int(w * TYPE_BOX[0]), y + TYPE_BOX[2])
        # Its list, shown open, then closed again.
        windows = screen.viewable_count()
        for _ in range(5):
            screen.click(*box)
            if holds_within(lambda: screen.viewable_count() > windows, 5.0, late.process):
                break
        late.wait_steady("the list of device types")
        late.shot("audio-settings-device-types.png")
        with_list = late.picture(settings)
        late.xdotool("key", "Escape")
        wait_for("the list to close", lambda: screen.viewable_count() == windows, timeout=60.0, process=late.process)
        late.wait_changed("Audio Settings without the list", with_list, settings)
        late.shot("audio-settings-no-device.png", settings)

        jack = subprocess.Popen(["jackd", "--no-realtime", "--sync", "--timeout", "10000", "-n", jack_name,
                                 "-d", "dummy", "-r", "44100", "-p", "512"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=jack_env)

        def ports(flags=()):
            return subprocess.run(["jack_lsp"] + list(flags), capture_output=True, text=True, env=jack_env).stdout

        wait_for("the JACK server started later", lambda: "system:playback" in ports(), timeout=60.0)
        # JACK, the second type of the list.
        choose_in_combo(late, "device type", box, int(w * TYPE_BOX[1]), (box[0], box[1] + TYPE_LIST_FIRST + TYPE_LIST_STEP))
        wait_for("the editor's outputs on the JACK server",
                 lambda: [p for p in ports().split("\n") if ":out" in p and not p.startswith("system:")],
                 timeout=60.0, process=late.process)
        late.wait_steady("Audio Settings with JACK chosen", settings)
        late.shot("audio-settings-jack-chosen.png", settings)
        screen.close_request(settings)
        wait_for("Audio Settings to close", lambda: not late.visible(settings), timeout=60.0, process=late.process)

        outputs = [p for p in ports().split("\n") if ":out" in p and not p.startswith("system:")]
        late.key(MUTE_INSTRUMENTAL_KEY)
        wav = os.path.join(s.out, "late-jack.wav")
        capture = subprocess.Popen(["jack_capture", "--daemon", "--no-stdin", "-f", "wav", "-b", "16"]
                                   + sum((["-p", p] for p in outputs), []) + [wav],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=jack_env)
        wait_for("jack_capture to listen", lambda: "jack_capture" in ports(["-c"]), timeout=60.0, process=late.process)
        late.key("space")

        # The first note sounds (the instrumental is muted) and goes on.
        def sung():
            first, rate, mono = first_sound(wav)
            return first is not None and len(mono) / rate >= first + 0.5

        wait_for("the song sung through the JACK server started later", sung, timeout=120.0, process=late.process)
        first, rate, mono = first_sound(wav)
        level = db(mono[int((first + 0.1) * rate):int((first + 0.4) * rate)])
        if level < -35.0:
            fail("the first sung note is at %.1f dB" % level)
        print("  Audio Settings chose the JACK server started after the editor; Space sang (%.1f dB)" % level)
    finally:
        def end(process, signal_number, seconds):
            """Asks a program of ours to end, and kills it if it does not."""
            if process is None:
                return
            process.send_signal(signal_number)
            try:
                process.wait(timeout=seconds)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

        end(capture, signal.SIGINT, 30)
        # The server ends before its client: one that holds on to a client
        # killed meanwhile may not end on its own.
        end_jack_server(jack, jack_name, jack_env)
        if late is not None:
            late.close()
        wm.terminate()
        wm.wait()
        screen.close()


# --- the menu bar's titles and the Help menu ------------------------------------

MENU_TITLES = ("File", "Edit", "Notes", "View", "Project", "Settings", "Help")


def menu_titles(s):
    """The screen centres of the menu bar's titles, found in its pixels: the
    runs of text on the bar's plain background, in order."""
    x, y, w, h = s.screen.geometry(s.main)
    band = s.screen.grab(x, y + 5, w, 12)
    background = band[0][w - 4]     # the bar's right end holds no title
    inked = [any(row[i] != background for row in band) for i in range(w)]
    runs, start, end = [], None, 0
    for i, ink in enumerate(inked + [False] * 12):
        if ink:
            start, end = i if start is None else start, i
        elif start is not None and i - end >= 12:
            runs.append((start, end))
            start = None
    if len(runs) != len(MENU_TITLES):
        fail("the menu bar shows %d titles, not %d (%s)" % (len(runs), len(MENU_TITLES), runs))
    return {name: (x + (a + b) // 2, y + 11) for name, (a, b) in zip(MENU_TITLES, runs)}


def open_menu_with_one_click(s, titles, name, after, picture):
    """One click on the title opens its menu, which stays open until Escape
    closes it. The menu opens inside the main window, below its title: the
    stretch under the title changes and stays changed."""
    x, y = titles[name]
    probe = (x - 30, y + 16, 60, 40)
    closed = steady_picture(s, probe, "the stretch below the %s title drawn" % name)
    s.screen.click(x, y)
    wait_for("the %s menu to open on one click %s" % (name, after),
             lambda: shows_other(s.screen.picture(*probe), closed), timeout=30.0, process=s.process)
    if not shows_other(steady_picture(s, probe, "the %s menu drawn" % name), closed):
        fail("the %s menu opened %s and closed again by itself" % (name, after))
    s.shot(picture)
    s.xdotool("key", "Escape")
    wait_for("the %s menu to close on Escape" % name, lambda: not shows_other(s.screen.picture(*probe), closed),
             timeout=30.0, process=s.process)


def step_menu_first_click(s):
    """A menu title clicked once right after playback, after Ctrl+A and after
    Input Lyrics closed with Return opens its menu each time."""
    titles = menu_titles(s)
    x, y, w, h = s.screen.geometry(s.main)
    roll = (x, y + 60, w, h - 60)

    before = s.screen.picture(*roll)
    s.key("space")
    wait_for("the playhead to move", lambda: s.screen.picture(*roll) != before, timeout=60.0, process=s.process)
    s.key("space")
    open_menu_with_one_click(s, titles, "Help", "after playback", "menu-after-playback.png")

    s.key("ctrl+a")
    open_menu_with_one_click(s, titles, "Edit", "after Ctrl+A", "menu-after-select-all.png")

    s.key("ctrl+a")
    s.wait_steady("the notes selected", s.main)
    s.key("ctrl+l")
    answer_dialog(s, "Input Lyrics", "Return", before=lambda dialog: s.type_text("lu", dialog))
    open_menu_with_one_click(s, titles, "Notes", "after Input Lyrics closed with Return",
                             "menu-after-input-lyrics.png")
    # The song as it was for the steps that follow (the undo may change
    # nothing in view: the current track's notes can lie outside it).
    s.key("ctrl+z")
    s.wait_steady("the lyrics undone", s.main)


def editor_children(s):
    """The editor's child processes now, as "pid state command" lines (a
    zombie's state is Z)."""
    out = subprocess.run(["ps", "--ppid", str(s.process.pid), "-o", "pid=,stat=,comm="],
                         capture_output=True, text=True).stdout
    return [line.strip() for line in out.splitlines() if line.strip()]


def choose_help_item(s, titles, downs):
    """Opens the Help menu with one click on its title and chooses its item
    so many places down with the keys."""
    open_menu = steady_picture(s, (titles["Help"][0] - 30, titles["Help"][1] + 16, 60, 40), "the Help title")
    s.screen.click(*titles["Help"])
    wait_for("the Help menu", lambda: shows_other(
        s.screen.picture(titles["Help"][0] - 30, titles["Help"][1] + 16, 60, 40), open_menu),
        timeout=30.0, process=s.process)
    s.xdotool("key", *(["Down"] * downs + ["Return"]))


def step_online_manual(s):
    """Help > Go to Online Manual with no web browser: the editor says so,
    names the guide's file, and leaves no child process. With one (a
    stand-in xdg-open that notes the address it was given and ends), the
    guide beside the program opens, nothing is said, and no child is left."""
    titles = menu_titles(s)
    guide = os.path.join(os.path.dirname(s.program), "docs", "user-guide.html")
    if not os.path.exists(guide):
        raise Skip("the build made no user guide page (%s)" % guide)

    choose_help_item(s, titles, 2)
    box = s.wait_window("^Online Manual$", 60.0)
    s.wait_drawn(box)
    s.wait_steady("the message", box)
    s.shot("online-manual-no-browser.png")
    children = editor_children(s)
    if children:
        fail("with no browser the editor has child processes: %s" % children)
    answer_dialog(s, "Online Manual")

    noted = os.path.join(s.folder, "browser-was-given.txt")
    stand_in = os.path.join(s.browsers, "xdg-open")
    with open(stand_in, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s' \"$1\" > '%s'\nexit 0\n" % noted)
    os.chmod(stand_in, 0o755)
    try:
        choose_help_item(s, titles, 2)
        wait_for("the stand-in browser to be given the guide", lambda: os.path.exists(noted)
                 and os.path.getsize(noted) > 0, timeout=60.0, process=s.process)
        wait_for("the browser's process to be waited for", lambda: not editor_children(s), timeout=60.0,
                 process=s.process)
        with open(noted) as f:
            given = f.read()
        if not given.startswith("file://") or not given.endswith("/docs/user-guide.html"):
            fail("the browser was given %r, not the guide %s" % (given, guide))
        if s.windows("^Online Manual$"):
            fail("the editor says the manual did not open although the browser took it")
        print("  no browser: the message, no child; a browser: given %s, no child" % given)
    finally:
        os.unlink(stand_in)


STEPS = [("start on the demo song", step_start), ("mixer", step_mixer), ("track manager", step_track_manager),
         ("Input Lyrics draws every lyric", step_input_lyrics),
         ("Input Lyrics in kana leaves nothing of the dialog", step_input_kana),
         ("a tool window comes back where it was", step_tool_window_place),
         ("every first showing on the screen", step_first_showings_on_screen),
         ("file choosers centred over the main window", step_file_chooser_centred),
         ("the colour scheme editor stays in front", step_colour_scheme_in_front),
         ("a modal chain stays in front of the clicked main window", step_modal_chain_over_main),
         ("Audio Settings find a JACK server started later", step_audio_settings_late_jack),
         ("play on JACK", step_play), ("render to file", step_render),
         ("convert to phonemes", step_convert_phonemes), ("MIDI track choosers", step_midi_tracks),
         ("play with a missing voice", step_missing_voice), ("new project, drawn notes, play", step_new_draw_play),
         ("the demo song again", step_reopen_demo),
         ("a menu title's first click", step_menu_first_click),
         ("Go to Online Manual, with and without a browser", step_online_manual),
         ("plug-in host", step_host),
         ("plug-in in jalv", step_jalv), ("VST 2 under a REAPER name", step_reaper),
         ("import scores", step_import), ("quit", step_quit)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--editor", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--only", help="comma-separated step functions to run (start and quit always run)")
    parser.add_argument("--kinds", help="comma-separated score kinds to import (all by default)")
    parser.add_argument("--detune", type=float, default=0.0, help="cents: falsify the audio (must fail)")
    parser.add_argument("--host", help="the recording host program (lirenta-recording-host)")
    parser.add_argument("--host-link", action="store_true",
                        help="connect the editor to the recording host and check the stems it records")
    parser.add_argument("--vst3", help="the plug-in's VST3 shared object or bundle")
    parser.add_argument("--vst2", help="the plug-in's VST 2 library (by default the one in --build-dir)")
    parser.add_argument("--reaper", action="store_true",
                        help="also link the editor to the VST 2 in a host named like REAPER and check its transport calls")
    parser.add_argument("--jalv", action="store_true",
                        help="also link the editor to the LV2 in jalv under JACK and check what jalv plays")
    parser.add_argument("--try-host-checks", action="store_true",
                        help="run the host recording's checks on one put together from the render")
    parser.add_argument("--swap-stems", action="store_true", help="swap two stems before the checks (must fail)")
    parser.add_argument("--guide", help="also write the user guide's pictures (half size) into this folder")
    args = parser.parse_args()
    args.out = os.path.abspath(args.out)
    if args.vst2 is None:
        built = sorted(glob.glob(os.path.join(args.build_dir, "plugin/lirenta_plugin_artefacts/*/VST/*.so")))
        args.vst2 = built[0] if built else None
    # Each run starts from an empty folder: a file left by a run before
    # would pass for this run's render.
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    began = time.monotonic()

    jack_name = "lirenta-e2e-%d" % os.getpid()
    os.environ["JACK_DEFAULT_SERVER"] = jack_name
    os.environ["JACK_NO_AUDIO_RESERVATION"] = "1"
    # Synchronous with a long client time-out: a cycle waits for every
    # client, so that a busy machine loses no block of the recording.
    jack = subprocess.Popen(["jackd", "--no-realtime", "--sync", "--timeout", "10000", "-n", jack_name,
                             "-d", "dummy", "-r", "44100", "-p", "512"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    screen = VirtualScreen()
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=screen.name),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The editor starts once the window manager runs (it marks the root
    # window) and the JACK server answers with its ports.
    wm_check = screen.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
    wait_for("the window manager", lambda: screen.root.get_full_property(wm_check, 0) is not None, timeout=60.0)
    wait_for("the JACK server", lambda: "system:playback" in subprocess.run(
        ["jack_lsp"], capture_output=True, text=True).stdout, timeout=60.0)
    passed, skipped, failed = [], [], []
    session = Session(args, screen)
    try:
        only = set(args.only.split(",")) if args.only else None
        for title, step in STEPS:
            if only and step.__name__ not in only and step not in (step_start, step_quit):
                continue
            t = time.monotonic()
            print("== %s" % title, flush=True)
            try:
                step(session)
                passed.append(title)
                print("  passed in %.1f s" % (time.monotonic() - t), flush=True)
            except Skip as e:
                skipped.append(title)
                print("  SKIPPED: %s" % e, flush=True)
            except AssertionError as e:
                failed.append(title)
                print("  FAILED: %s" % e, flush=True)
                try:
                    session.shot("failure-%s.png" % step.__name__)
                except Exception:
                    pass
                break
    finally:
        session.close()
        wm.terminate()
        wm.wait()
        screen.close()
        end_jack_server(jack, jack_name)
    print("e2e took %.0f s; screenshots and audio in %s" % (time.monotonic() - began, args.out))
    print("e2e: %d passed, %d failed, %d skipped" % (len(passed), len(failed), len(skipped)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
