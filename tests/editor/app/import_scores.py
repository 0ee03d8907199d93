#!/usr/bin/python3
"""Real scores through the editor's own Import, from the outside.

One short song (five notes with lyrics, 120 bpm changing to 90 at the
second bar) in every format the editor imports: a Standard MIDI file
written by mido (.mid) and one engraved by LilyPond (.midi), a project file
written with Python's json module (.json), and the UST, CCS, SK, VPR and
VSQX files of tests/data/scores (tools/gen_score_fixtures.py). The real
editor program, on a virtual X server of its own:

1. imports each with command 5 (Ctrl+Alt+I), typing the file's path into
   the "Import" file chooser with xdotool (the MIDI, VPR and VSQX readers'
   own dialogs, "Import Midi", "Import VPR" and "Import VSQX", are
   answered with OK, here and at start-up), then saves with Ctrl+S (a foreign
   score arrives untitled, so the "Save" chooser asks for a name; the
   project file keeps its own path and is written in place);
2. reads each saved project back with the same command and saves it again
   in place (its path is kept, so no chooser is shown);
3. starts once more for each file with it as the start-up file, and saves
   it with Ctrl+S.

Every saved project must give the song's notes, lyrics and tempo map, read
with Python's json module. Every temporary folder is removed on every way
out (editor_driver). Screenshots go to --screenshots.
"""

import argparse
import contextlib
import json
import os
import re
import shutil
import subprocess
import sys
import time

from editor_driver import Editor, VirtualScreen, fail, temporary_folder, wait_for, write_png

TICKS_PER_QUARTER = 705600000
# The song at 480 ticks a quarter: (start, length, MIDI key, lyric).
NOTES = [(0, 480, 60, "la"), (480, 480, 62, "li"), (960, 960, 64, "lu"),
         (1920, 480, 65, "le"), (2400, 960, 67, "lo")]
TEMPO = [(0, 120.0), (1920, 90.0)]
FIXTURES = ("song.ust", "song.ccs", "song.sk", "song.vpr", "song.vsqx")
DIALOG_TIMEOUT = 60.0


def model_ticks(ticks480):
    return ticks480 * (TICKS_PER_QUARTER // 480)


def expected_song():
    notes = [(model_ticks(s), model_ticks(d), p, l) for s, d, p, l in NOTES]
    return [notes], [(model_ticks(pos), bpm) for pos, bpm in TEMPO]


def song_of(path):
    """The notes of each track that has notes, and the tempo map, of a
    saved project."""
    with open(path, encoding="utf-8") as f:
        project = json.load(f)
    tracks = [[(n["onset"], n["duration"], n["pitch"], n["lyric"]) for n in t["notes"]]
              for t in project["tracks"] if t["notes"]]
    tempo = [(m["position"], round(m["beatPerMinute"], 3)) for m in project["tempo"]]
    return tracks, tempo


def check_song(path, what):
    tracks, tempo = song_of(path)
    expected_tracks, expected_tempo = expected_song()
    if tracks != expected_tracks:
        fail("%s: the notes are\n  %r\nnot\n  %r" % (what, tracks, expected_tracks))
    if tempo != expected_tempo:
        fail("%s: the tempo map is %r, not %r" % (what, tempo, expected_tempo))


# --- The song written by other programs ------------------------------------
def write_mido(path):
    import mido
    song = mido.MidiFile(type=1, ticks_per_beat=480)
    conductor = mido.MidiTrack()
    time = 0
    for pos, bpm in TEMPO:
        conductor.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(bpm), time=pos - time))
        time = pos
    voice = mido.MidiTrack([mido.MetaMessage("track_name", name="Song")])
    time = 0
    for start, length, key, lyric in NOTES:
        voice.append(mido.MetaMessage("lyrics", text=lyric, time=start - time))
        voice.append(mido.Message("note_on", note=key, velocity=100, time=0))
        voice.append(mido.Message("note_off", note=key, velocity=0, time=length))
        time = start + length
    song.tracks += [conductor, voice]
    song.save(path)


LILYPOND_SONG = r"""\version "2.24.0"
\score {
  % The lyrics inside the staff: LilyPond then writes them into the notes'
  % own MIDI track, where a MIDI reader finds them.
  \new Staff \with { \accepts "Lyrics" } <<
    \new Voice = "song" \relative c' { \tempo 4 = 120 c4 d e2 \tempo 4 = 90 f4 g2 }
    \new Lyrics \with { \remove "Staff_performer" } \lyricsto "song" { la li lu le lo }
  >>
  \midi { }
}
"""


def write_lilypond(folder):
    if shutil.which("lilypond") is None:
        fail("lilypond is not installed (tools/setup.sh installs it)")
    with open(os.path.join(folder, "lily.ly"), "w") as f:
        f.write(LILYPOND_SONG)
    result = subprocess.run(["lilypond", "--silent", "-o", "lily", "lily.ly"], cwd=folder,
                            capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        fail("lilypond failed:\n" + result.stderr)
    os.rename(os.path.join(folder, "lily.midi"), os.path.join(folder, "song.midi"))
    os.remove(os.path.join(folder, "lily.ly"))


def write_json_project(path, template):
    """The song as a project file, on the example project's structure."""
    with open(template, encoding="utf-8") as f:
        project = json.load(f)
    notes, tempo = expected_song()
    track = project["tracks"][0]
    track["notes"] = [{"onset": s, "duration": d, "lyric": l, "pitch": p} for s, d, p, l in notes[0]]
    project["tracks"] = [track]
    project["tempo"] = [{"position": pos, "beatPerMinute": bpm} for pos, bpm in tempo]
    with open(path, "w", encoding="utf-8") as f:
        json.dump(project, f)


def write_scores(folder, args):
    write_mido(os.path.join(folder, "song.mid"))
    write_lilypond(folder)
    write_json_project(os.path.join(folder, "song.json"), args.demo)
    for name in FIXTURES:
        shutil.copy(os.path.join(args.scores, name), folder)
    return sorted(os.listdir(folder))


# --- Driving the editor -----------------------------------------------------
def press(screen, editor, keys):
    """The keys, pressed in the main window as it is now, once the editor
    shows no "Loading" window (keys pressed meanwhile go nowhere)."""
    wait_for("the window 'Loading' to go", lambda: not screen.windows_named("^Loading$"),
             timeout=DIALOG_TIMEOUT, process=editor.process)
    screen.xdotool("windowfocus", "--sync", str(editor.main_window(screen)))
    screen.xdotool("key", "--clearmodifiers", keys)


def no_alert(screen, what):
    for title in ("Invalid Input", "Failed to save the score."):
        if screen.windows_named("^%s$" % title):
            fail("%s: the editor shows the alert '%s'" % (what, title))


def press_until(screen, editor, keys, what, condition):
    """Presses the keys until the condition holds. A key pressed while the
    last dialog's modal state is still being left goes nowhere: it is
    pressed again after a while (a command the key already ran shows its
    effect by then, and Save is disabled once the project is saved)."""
    end = time.monotonic() + DIALOG_TIMEOUT
    while time.monotonic() < end:
        press(screen, editor, keys)
        try:
            return wait_for(what, condition, timeout=5.0, process=editor.process)
        except AssertionError:
            if editor.process.poll() is not None:
                raise
            print("pressed %s again for %s" % (keys, what))
    fail("timed out waiting for " + what)


def answer_chooser(screen, editor, title, path, shots=None):
    """Types the path into the file chooser titled so, and accepts it."""
    pattern = "^%s$" % re.escape(title)
    chooser = wait_for("the file chooser '%s'" % title, lambda: screen.windows_named(pattern),
                       timeout=DIALOG_TIMEOUT, process=editor.process)[0]
    x, y, w, h = screen.geometry(chooser)
    name_box = y + h - 63
    wait_for("the file chooser '%s' to be drawn" % title, lambda: screen.drawn(chooser, name_box - y),
             timeout=DIALOG_TIMEOUT, process=editor.process)
    if shots:
        write_png(shots, screen.grab())
    # A click into the file name box (a row above the dialog's buttons) gives
    # it the keyboard focus; the first Return takes the typed path apart into
    # folder and name, the next one accepts the file. Input events reach the
    # editor in the order sent.
    screen.xdotool("windowfocus", "--sync", str(chooser))
    screen.click(x + w // 2, name_box)
    screen.xdotool("type", "--delay", "2", path)
    screen.xdotool("key", "Return")
    end = time.monotonic() + DIALOG_TIMEOUT
    while True:
        # Pressed only while the chooser is up, and again when a Return went
        # nowhere: after the chooser closes a Return would reach the main
        # window.
        if chooser not in screen.windows_named(pattern):
            break
        screen.xdotool("windowfocus", "--sync", str(chooser), "key", "Return")
        try:
            wait_for("the file chooser '%s' to close" % title, lambda: chooser not in screen.windows_named(pattern),
                     timeout=3.0, process=editor.process)
            break
        except AssertionError:
            if editor.process.poll() is not None or time.monotonic() > end:
                raise
            print("pressed Return again in the file chooser '%s'" % title)


# The readers that ask first: their dialogs, answered with OK (Return).
OPTION_DIALOGS = {".mid": "Import Midi", ".midi": "Import Midi", ".vpr": "Import VPR", ".vsqx": "Import VSQX"}


def answer_options(screen, editor, path):
    """OK in the reader's own dialog for the file, when its reader asks."""
    title = OPTION_DIALOGS.get(os.path.splitext(path)[1])
    if title is None:
        return
    pattern = "^%s$" % re.escape(title)
    dialog = wait_for("the dialog '%s'" % title, lambda: screen.windows_named(pattern),
                      timeout=DIALOG_TIMEOUT, process=editor.process)[0]
    wait_for("the dialog '%s' to be drawn" % title, lambda: screen.drawn(dialog),
             timeout=DIALOG_TIMEOUT, process=editor.process)
    end = time.monotonic() + DIALOG_TIMEOUT
    while dialog in screen.windows_named(pattern):
        # A Return sent while the dialog was still being given the focus goes
        # nowhere: it is sent again.
        screen.xdotool("windowfocus", "--sync", str(dialog), "key", "Return")
        try:
            wait_for("the dialog '%s' to close" % title, lambda: dialog not in screen.windows_named(pattern),
                     timeout=3.0, process=editor.process)
        except AssertionError:
            if editor.process.poll() is not None or time.monotonic() > end:
                raise
            print("pressed Return again in the dialog '%s'" % title)


def written_since(path, before):
    try:
        return os.stat(path).st_mtime_ns != before and song_of(path)
    except (OSError, ValueError, KeyError):
        return False


def wait_until_written(path, before, editor, what):
    wait_for(what, lambda: written_since(path, before), timeout=DIALOG_TIMEOUT, process=editor.process)


def mtime(path):
    try:
        return os.stat(path).st_mtime_ns
    except OSError:
        return None


def save(screen, editor, target, chooser_expected, what):
    """Ctrl+S, answering the "Save" chooser with target when one is due."""
    before = mtime(target)
    if chooser_expected:
        press_until(screen, editor, "ctrl+s", "the file chooser 'Save'", lambda: screen.windows_named("^Save$"))
        answer_chooser(screen, editor, "Save", target)
        wait_until_written(target, before, editor, "%s to be saved as %s" % (what, os.path.basename(target)))
    else:
        press_until(screen, editor, "ctrl+s", "%s to be saved in place" % what,
                    lambda: written_since(target, before))
    wait_for_caption(screen, editor, "Lirenta Editor - " + os.path.splitext(os.path.basename(target))[0])


def wait_for_caption(screen, editor, caption):
    """Reads the main window's caption until it is the one given (a read
    between two updates of the window is no answer)."""
    try:
        wait_for("the caption '%s'" % caption, lambda: screen.windows_named("^%s$" % re.escape(caption)),
                 timeout=DIALOG_TIMEOUT, process=editor.process)
    except AssertionError as e:
        fail("%s (the windows are %r)" % (e, screen.window_names()))


@contextlib.contextmanager
def running(args, screen, arguments):
    """The editor started with the arguments; on a failure the screen is
    kept as a screenshot; the editor and its folder go on every way out."""
    editor = Editor(args, screen, arguments)
    try:
        yield editor
    except AssertionError:
        write_png(os.path.join(args.screenshots, "import-failure.png"), screen.grab())
        raise
    finally:
        editor.remove()


def save_song(screen, editor, folder, name, prefix, what):
    """Saves the song read from the file name: a project file keeps its path
    and is written in place, a foreign score asks for a name. Checks what
    was written and returns its path."""
    if name.endswith(".json"):
        target = os.path.join(folder, name)
        save(screen, editor, target, False, name)
    else:
        target = os.path.join(folder, prefix + name.replace(".", "-") + ".l7p")
        save(screen, editor, target, True, name)
    check_song(target, "%s %s" % (name, what))
    return target


def import_by_command(args, screen, scores, folder):
    """Command 5 for each score, then Save; then each saved project read
    back by command 5 and saved in place."""
    with running(args, screen, []) as editor:
        editor.wait_until_up(screen)
        saved = {}
        for i, name in enumerate(scores):
            import_by_keys(screen, editor, os.path.join(folder, name),
                           os.path.join(args.screenshots, "import-chooser.png") if i == 0 else None)
            saved[name] = save_song(screen, editor, folder, name, "saved-", "imported by command 5, saved")
        write_png(os.path.join(args.screenshots, "imported-song.png"), screen.grab())

        for name, target in saved.items():
            import_by_keys(screen, editor, target)
            save(screen, editor, target, False, name)
            check_song(target, "%s saved, read back and saved again" % name)

        editor.quit(screen, os.path.join(args.screenshots, "import-quit-hang.png"))


def import_by_keys(screen, editor, path, shots=None):
    """Command 5 on the file, until the import is done: the caption names
    what was read (a project file keeps its path, a foreign score arrives
    untitled) and the "Loading" window has gone. Keys pressed before would
    go to the project being replaced, or nowhere."""
    press_until(screen, editor, "ctrl+alt+i", "the file chooser 'Import'",
                lambda: screen.windows_named("^Import$"))
    answer_chooser(screen, editor, "Import", path, shots)
    answer_options(screen, editor, path)
    stem, extension = os.path.splitext(os.path.basename(path))
    wait_for_caption(screen, editor, "Lirenta Editor - " + stem if extension in (".json", ".l7p") else "Lirenta Editor")
    wait_for("the window 'Loading' to go", lambda: not screen.windows_named("^Loading$"),
             timeout=DIALOG_TIMEOUT, process=editor.process)
    no_alert(screen, os.path.basename(path))


def import_at_start(args, screen, scores, folder):
    """Each score as the start-up file, then Save."""
    for name in scores:
        with running(args, screen, [os.path.join(folder, name)]) as editor:
            editor.wait_until_up(screen)
            answer_options(screen, editor, name)
            no_alert(screen, name)
            save_song(screen, editor, folder, name, "started-", "as the start-up file, saved")
            editor.quit(screen, os.path.join(args.screenshots, "import-quit-hang.png"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--editor", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--demo", required=True, help="the example project (the json file's template)")
    parser.add_argument("--scores", required=True, help="the folder of the score fixtures")
    parser.add_argument("--screenshots", required=True)
    args = parser.parse_args()
    args.demo = os.path.abspath(args.demo)
    os.makedirs(args.screenshots, exist_ok=True)

    written = temporary_folder("lirenta-scores-")
    scores = write_scores(written, args)
    with VirtualScreen() as screen:
        for run in (import_by_command, import_at_start):
            started = time.monotonic()
            # Each way in reads fresh copies: the project file is saved in place.
            folder = temporary_folder("lirenta-scores-")
            for name in scores:
                shutil.copy(os.path.join(written, name), folder)
            run(args, screen, scores, folder)
            print("%s: %s passed in %.1f s" % (run.__name__, " ".join(scores), time.monotonic() - started))
    print("screenshots in " + args.screenshots)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print("FAILED: %s" % e, file=sys.stderr)
        sys.exit(1)
