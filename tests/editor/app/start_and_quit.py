#!/usr/bin/python3
"""The editor program from the outside: a copy of it in a fresh folder (with
links to the build's "lang-data", "database" and interface font), run on a
virtual X server of its own (24-bit, 1280 x 800) without a window manager.

1. The demo song, twice: beside its instrumental (the build's demo
   folder), and with its instrumental missing (examples/demo.l7p), whose
   alert "Invalid Input" / "Failed to load the audio file." stays up, its
   modal loop running beneath everything that follows. Each time the
   splash shows with a caption, then the main window named "Lirenta
   Editor - demo" (read with xdotool) showing the piano roll (its keyboard,
   the scheme's window background between its scroll bars); the demo
   counts as modified, so a WM_DELETE_WINDOW request asks "Quit" first:
   closing that question keeps the editor running, "Don't Save" ends it
   with status 0 and no leak report, and settings.xml holds the font
   defaults, the refresh rate, the view state and the demo among the
   recent files.
2. With a start-up file that is no project: the alert "Invalid Input" /
   "Failed to load the file." shows over the untitled window, closes on a
   close request, and the program still quits cleanly. With the alert left
   up, a close request of the main window (nothing is modified: no
   question) and Ctrl+C each end the program cleanly.
3. Ctrl+C while the splash is up ends the program with status 0.

The server keeps each window's own picture (composited), so that the
splash's caption is read from the splash itself, whether or not the main
window already covers it. An editor that does not quit says what it saw:
the windows, a screenshot, its threads' stacks (with gdb) and whether a
second close request ends it.

Screenshots go to --screenshots for a person to look at.
"""

import argparse
import os
import signal
import sys
import time
import xml.etree.ElementTree as ET

from editor_driver import START_TIMEOUT, WINDOW_BACKGROUND, Editor, VirtualScreen, fail, wait_for, write_png


def splash_with_caption(screen, editor, shots):
    splash = wait_for("the splash", lambda: screen.windows_named("^Lirenta$"), process=editor.process)[0]
    x, y, w, h = screen.geometry(splash)
    if (w, h) != (450, 240):
        fail("the splash is %d x %d" % (w, h))

    # The splash's own picture, not the screen's: with no window manager
    # to keep it on top, the main window covers it as soon as it opens,
    # on an idle machine 50 ms after the caption was first drawn.
    def caption_drawn():
        rows = screen.window_grab(splash)
        if rows is None:
            fail("the splash went before it showed a caption")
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
        # The view state of the quit: a first start's (each view key read
        # as empty: every flag off, no snapping).
        "noteCreationModeOn": "0",
        "syncParamEditModeOn": "0",
        "beatSnappingGranularity": "0",
        "snappingGridShown": "0",
        "pitchCurveShown": "0",
    }
    for key, value in expected.items():
        if key not in values or values[key].get("val", "") != value:
            fail("settings.xml: %s is %r, not %r" % (key, values[key].get("val") if key in values else None, value))
    recent = values.get("recentlyOpenedFiles")
    files = recent.findall("FileList/File") if recent is not None else []
    if [f.get("path") for f in files] != [demo]:
        fail("settings.xml: the recent files are %r" % [f.get("path") for f in files])


def run_demo(args, screen, demo, instrumental_missing):
    editor = Editor(args, screen, [demo])
    # The screenshots of each case under its own names.
    prefix = "demo-without-instrumental-" if instrumental_missing else "demo-"
    hang_screenshot = os.path.join(args.screenshots, prefix + "quit-hang.png")
    try:
        splash_with_caption(screen, editor, args.screenshots)

        main = wait_for("the window 'Lirenta Editor - demo'",
                        lambda: screen.windows_named("^Lirenta Editor - demo$"), process=editor.process)[0]
        if screen.window_name(main) != "Lirenta Editor - demo":
            fail("xdotool reads the name %r" % screen.window_name(main))
        wait_for("the splash to go", lambda: not screen.windows_named("^Lirenta$"), timeout=START_TIMEOUT,
                 process=editor.process)

        x, y, w, h = screen.geometry(main)
        if (w, h) != (1024, 600):
            fail("the main window is %d x %d" % (w, h))
        # The piano roll fills the window: its keyboard (light grey right of
        # the black keys) on the left, and the window background in the
        # corner between the two scroll bars, where nothing else paints.
        # Both once the window has been painted.
        px, py = x + w - 6, y + h - 6

        def painted():
            rows = screen.grab()
            keyboard = any(rows[y + h // 2 + k][x + 90] == (211, 211, 211) for k in range(40))
            return rows if rows[py][px] == WINDOW_BACKGROUND and keyboard else None

        try:
            rows = wait_for("the piano roll painted", painted, timeout=START_TIMEOUT, process=editor.process)
        finally:
            rows = screen.grab()
            write_png(os.path.join(args.screenshots, prefix + "main-window.png"), rows)
        if rows[py][px] != WINDOW_BACKGROUND:
            fail("the window shows %r at (%d, %d), not the window background" % (rows[py][px], px, py))

        # The alert about the instrumental is up (it stays, as when the user
        # leaves it), or there is none.
        if instrumental_missing:
            alert = wait_for("the alert 'Invalid Input'", lambda: screen.windows_named("^Invalid Input$"),
                             process=editor.process)[0]
            wait_for("the alert painted", lambda: screen.drawn(alert), process=editor.process)
        elif screen.windows_named("^Invalid Input$"):
            fail("the demo beside its instrumental shows 'Invalid Input'")

        # A file from the command line counts as modified: closing asks
        # "Quit" first. Closing the question is Cancel, and the editor runs on.
        screen.close_request(main)
        question = wait_for("the question 'Quit'", lambda: screen.windows_named("^Quit$"),
                            process=editor.process)[0]
        qx, qy, qw, qh = screen.geometry(question)
        wait_for("the question's buttons", lambda: screen.drawn(question, qh - 22), process=editor.process)
        write_png(os.path.join(args.screenshots, prefix + "quit-question.png"), screen.grab())
        screen.close_request(question)
        wait_for("the question to close", lambda: not screen.windows_named("^Quit$"), timeout=START_TIMEOUT,
                 process=editor.process)
        if editor.process.poll() is not None or not screen.windows_named("^Lirenta Editor - demo$"):
            fail("the editor quit although the quit question was cancelled")

        # Asked again, "Don't Save" (the middle button of the three) quits.
        screen.close_request(main)
        question = wait_for("the question 'Quit' again", lambda: screen.windows_named("^Quit$"),
                            process=editor.process)[0]
        if bool(screen.windows_named("^Invalid Input$")) != instrumental_missing:
            fail("the alert 'Invalid Input' is %s under the question" % ("not up" if instrumental_missing else "up"))
        started = time.monotonic()
        screen.answer_dont_save(question)
        editor.wait_for_exit(screen, hang_screenshot)
        print("quit %.2f s after \"Don't Save\"" % (time.monotonic() - started))
        check_settings(editor.folder, os.path.realpath(demo))
    finally:
        editor.remove()


def start_with_unreadable_file(args, screen):
    """The editor started on a file that is no project, once its alert
    "Invalid Input" is up and painted over the untitled window and the
    splash has gone: (the editor, the alert's window)."""
    editor = Editor(args, screen, ["corrupt.l7p"])
    try:
        with open(os.path.join(editor.folder, "corrupt.l7p"), "w") as f:
            f.write('{"version": 7, "tracks": [')
        alert = wait_for("the alert 'Invalid Input'", lambda: screen.windows_named("^Invalid Input$"),
                         process=editor.process)[0]
        if not screen.windows_named("^Lirenta Editor$"):
            fail("the untitled main window is not up behind the alert")
        wait_for("the splash to go", lambda: not screen.windows_named("^Lirenta$"), timeout=START_TIMEOUT,
                 process=editor.process)
        wait_for("the alert painted", lambda: screen.drawn(alert), process=editor.process)
        return editor, alert
    except BaseException:
        editor.remove()
        raise


def run_unreadable_file(args, screen):
    editor, alert = start_with_unreadable_file(args, screen)
    try:
        write_png(os.path.join(args.screenshots, "invalid-input.png"), screen.grab())
        screen.close_request(alert)
        wait_for("the alert to close", lambda: not screen.windows_named("^Invalid Input$"), timeout=START_TIMEOUT,
                 process=editor.process)
        main = screen.windows_named("^Lirenta Editor$")
        if not main:
            fail("the main window's caption changed after the failed read")
        screen.close_request(main[0])
        editor.wait_for_exit(screen, os.path.join(args.screenshots, "unreadable-quit-hang.png"))
    finally:
        editor.remove()


def run_close_while_the_alert_is_up(args, screen):
    """Nothing is modified: closing the main window while the start-up's
    alert is up quits without a question."""
    editor, alert = start_with_unreadable_file(args, screen)
    try:
        screen.close_request(screen.windows_named("^Lirenta Editor$")[0])
        editor.wait_for_exit(screen, os.path.join(args.screenshots, "close-with-alert-hang.png"))
    finally:
        editor.remove()


def run_interrupt_while_the_alert_is_up(args, screen):
    editor, alert = start_with_unreadable_file(args, screen)
    try:
        editor.process.send_signal(signal.SIGINT)
        editor.wait_for_exit(screen, os.path.join(args.screenshots, "interrupt-with-alert-hang.png"))
    finally:
        editor.remove()


def run_interrupted_start(args, screen):
    editor = Editor(args, screen, [])
    try:
        wait_for("the splash", lambda: screen.windows_named("^Lirenta$"), process=editor.process)
        editor.process.send_signal(signal.SIGINT)
        editor.wait_for_exit(screen, os.path.join(args.screenshots, "interrupted-start-hang.png"))
    finally:
        editor.remove()


def run_demo_with_its_instrumental(args, screen):
    run_demo(args, screen, args.demo, instrumental_missing=False)


def run_demo_with_its_instrumental_missing(args, screen):
    run_demo(args, screen, args.demo_without_instrumental, instrumental_missing=True)


CASES = (run_demo_with_its_instrumental, run_demo_with_its_instrumental_missing, run_unreadable_file,
         run_close_while_the_alert_is_up, run_interrupt_while_the_alert_is_up, run_interrupted_start)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--editor", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--demo", required=True, help="the demo song beside its instrumental")
    parser.add_argument("--demo-without-instrumental", required=True,
                        help="the demo song with no instrumental beside it")
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--only", help="comma-separated names of the cases to run (all by default)")
    args = parser.parse_args()
    args.demo = os.path.abspath(args.demo)
    args.demo_without_instrumental = os.path.abspath(args.demo_without_instrumental)
    instrumental = os.path.join(os.path.dirname(args.demo), "demo-instrumental.wav")
    if not os.path.isfile(instrumental):
        fail("the demo's instrumental %s is missing: build the target lirenta_demo_song" % instrumental)
    if os.path.exists(os.path.join(os.path.dirname(args.demo_without_instrumental), "demo-instrumental.wav")):
        fail("%s has its instrumental beside it" % args.demo_without_instrumental)
    only = set(args.only.split(",")) if args.only else None
    unknown = (only or set()) - {run.__name__ for run in CASES}
    if unknown:
        fail("no such case: %s" % ", ".join(sorted(unknown)))
    os.makedirs(args.screenshots, exist_ok=True)

    with VirtualScreen() as screen:
        screen.keep_window_contents()
        for run in CASES:
            if only is not None and run.__name__ not in only:
                continue
            started = time.monotonic()
            run(args, screen)
            print("%s: passed in %.1f s" % (run.__name__, time.monotonic() - started))
    print("screenshots in " + args.screenshots)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print("FAILED: %s" % e, file=sys.stderr)
        sys.exit(1)
