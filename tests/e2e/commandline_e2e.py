#!/usr/bin/env python3
"""End-to-end match without the menu: the real game binary plays from the command line.

Usage: commandline_e2e.py RUN_DIR SCRATCH_DIR

1. Headless and fast: one round on each shipped level with four computer players; the program
   must end by itself with one results line per round, in the rotation's order, and a second
   run must play the same rounds; the output ends with the rounds' results. A level that cannot be
   loaded ends the program with status 1.
2. The same options with a window on a private Xvfb: a screenshot (F1) shows the board, i.e. the
   level's background colour at the edge and something else where the board is; closing the
   window ends the program.
Every run is killed after a bounded wait."""
import os
import shutil
import signal
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import game_e2e as base  # noqa: E402  (the display, window and key helpers)

LEVELS = ["classic", "desert", "ice", "lava"]
LINEUP = ["--slot1", "AI", "--slot2", "AI", "--slot3", "AI", "--slot4", "AI"]
SMALL_WINDOW = "[video]\nwidth = 640\nheight = 480\nfullscreen = 0\nantialiasing = 0\n"


def level_colour(run_dir, name):
    for line in base.read(os.path.join(run_dir, "data", "levels", name + ".ini")).splitlines():
        if line.startswith("bgcolour = "):
            return [float(v) for v in line[len("bgcolour = "):].split()]
    return None


def results_lines(log):
    return [line for line in log.splitlines() if " results (" in line]


def headless_rotation(run_dir, scratch, name="headless"):
    folder = base.fresh_folder(run_dir, scratch, name)
    args = ["./zarnok", "--headless", "--fast", "--levels", ",".join(LEVELS), "--rounds", "1",
            "--time-limit", "1", "--quit-after", str(len(LEVELS))] + LINEUP
    # Into a file: the run writes far more than a pipe holds while nobody reads it.
    with open(os.path.join(folder, "stdout.txt"), "w") as out:
        game = subprocess.Popen(args, cwd=folder, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True)
        status = base.wait_exit(game, 120)
    base.check(status == 0, "the headless fast match ends by itself with status 0 (got %s)" % status)
    log = base.read(os.path.join(folder, "system.log"))
    # What a terminal shows last: the rounds' results, after everything the shutdown writes.
    tail = base.read(os.path.join(folder, "stdout.txt")).splitlines()[-len(LEVELS) - 1:]
    base.check(tail == ["Command line match: %i rounds played" % len(LEVELS)] + results_lines(log),
               "the output ends with the rounds' results (got %r)" % tail)
    base.check("Window Init" not in log and "Headless:" in log, "a headless run opens no window")
    expected = ["Round %i results (%s): Winner : " % (i + 1, name) for i, name in enumerate(LEVELS)]
    missing = base.lines_in_order(log, expected)
    base.check(missing is None, "one results line per level in rotation order (missing %r)" % missing)
    base.check(log.count(" results (") == len(LEVELS), "no more results lines than rounds")
    return results_lines(log)


def missing_level(run_dir, scratch):
    # (arguments, status, what system.log must say)
    cases = [
        (["--level", "nosuchlevel"], 1, 'level "nosuchlevel" could not be loaded; ending'),
        (["--levels", "nosuch1,nosuch2"], 1, "no level of the rotation could be loaded; ending"),
        (["--levels", "nosuch1,classic", "--rounds", "1", "--time-limit", "1", "--quit-after", "1"], 0,
         'Level "nosuch1" could not be loaded; the rotation goes on without it'),
    ]
    for i, (args, expected, line) in enumerate(cases):
        folder = base.fresh_folder(run_dir, scratch, "missing-level-%i" % i)
        game = subprocess.Popen(["./zarnok", "--headless", "--fast"] + args + LINEUP, cwd=folder,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        status = base.wait_exit(game, 60)
        base.check(status == expected, "%s ends with status %i (got %s)" % (" ".join(args), expected, status))
        log = base.read(os.path.join(folder, "system.log"))
        base.check(line in log, "and system.log says %r" % line)
        if expected == 0:
            base.check("Round 1 results (classic)" in log and log.count(" results (") == 1,
                       "its one round is played on the level that loads")


def pixel(data, width, x, y):
    """(r, g, b) of a bottom-up 32-bit TGA at (x, y) counted from the top."""
    height = struct.unpack_from("<H", data, 14)[0]
    at = 18 + ((height - 1 - y) * width + x) * 4
    b, g, r = data[at], data[at + 1], data[at + 2]
    return r, g, b


def windowed_board(run_dir, scratch):
    if not shutil.which("xdotool"):
        print("skip windowed run: xdotool is not installed")
        return
    server, display = base.start_display("1024x768x24")
    if not display:
        print("skip windowed run: no X display")
        return
    try:
        env = dict(os.environ, DISPLAY=display)
        name = "classic"
        folder = base.fresh_folder(run_dir, scratch, "window")
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write(SMALL_WINDOW)
        status, _ = base.run_and_close(folder, env, ["--level", name, "--time-limit", "1"] + LINEUP)
        base.check(status == 0, "closing the window ends the windowed match (got %s)" % status)
        data = base.read(os.path.join(folder, "screen0.tga"), "rb")
        if not base.check(len(data) >= 18 + 640 * 480 * 4, "the windowed match saved a screenshot"):
            return
        colour = [round(c * 255) for c in level_colour(run_dir, name)]
        # Around the board lies the level's ground, lit, in the level's own colour.
        corner = pixel(data, 640, 2, 470)
        base.check(all(abs(a - b) <= 24 for a, b in zip(corner, colour)),
                   "the edge shows the level's colour %s (got %s)" % (colour, corner))
        board = [pixel(data, 640, x, y) for x in range(220, 421, 20) for y in range(140, 341, 20)]
        drawn = [p for p in board if any(abs(a - b) > 8 for a, b in zip(p, colour))]
        base.check(len(drawn) > len(board) // 2,
                   "the middle of the window shows the board (%i of %i samples differ from the "
                   "background)" % (len(drawn), len(board)))
        log = base.read(os.path.join(folder, "system.log"))
        base.check("Command line match: classic" in log, "the windowed run started the match")
    finally:
        if server:
            server.kill()
            server.wait()


def answers_without_window(run_dir, scratch):
    """--help and --version answer on standard output and end; an unknown option is an error.
    None of them opens a window or writes a log: no display is given, so a window would fail."""
    folder = base.fresh_folder(run_dir, scratch, "options")
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    cases = [(["--help"], 0, "--time-limit"), (["--version"], 0, "Zarnok "),
             (["--level", "classic", "--colour", "red"], 2, "--colour")]
    for args, expected, text in cases:
        try:
            run = subprocess.run(["./zarnok"] + args, cwd=folder, env=env, capture_output=True, text=True,
                                 timeout=20)
        except subprocess.TimeoutExpired:
            base.check(False, "%s ends by itself" % args[0])
            continue
        said = run.stdout if expected == 0 else run.stderr
        base.check(run.returncode == expected and text in said,
                   "%s: status %i and %r said (got %i, %r)" % (" ".join(args), expected, text, run.returncode,
                                                               said[-200:]))
    base.check(not os.path.exists(os.path.join(folder, "system.log")), "they open no window and write no log")


def fast_window(run_dir, scratch):
    """A windowed match on the simulated clock plays its round and ends by itself."""
    server, display = base.start_display("1024x768x24")
    if not display:
        print("skip fast windowed run: no X display")
        return
    try:
        folder = base.fresh_folder(run_dir, scratch, "fast-window")
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write(SMALL_WINDOW)
        game = subprocess.Popen(["./zarnok", "--fast", "--level", "classic", "--time-limit", "0", "--quit-after", "1"]
                                + LINEUP, cwd=folder, env=dict(os.environ, DISPLAY=display),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        status = base.wait_exit(game, 60)
        base.check(status == 0, "a windowed --fast match ends by itself with status 0 (got %s)" % status)
    finally:
        if server:
            server.kill()
            server.wait()


def main():
    run_dir, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    first = headless_rotation(run_dir, scratch)
    # Unseeded rand() and a simulated clock: a second run plays the very same rounds.
    again = headless_rotation(run_dir, scratch, "headless-again")
    base.check(first == again, "a second headless fast run gives the same results (%s / %s)" % (first, again))
    missing_level(run_dir, scratch)
    answers_without_window(run_dir, scratch)
    fast_window(run_dir, scratch)
    windowed_board(run_dir, scratch)
    if base.failures:
        print("%i check(s) failed" % len(base.failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
