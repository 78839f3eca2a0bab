#!/usr/bin/env python3
"""End-to-end match in a real window: the left keyboard half moves its figure and drops a bomb.

Usage: match_e2e.py RUN_DIR SCRATCH_DIR

Starts zarnok on a private Xvfb display with a command-line match (left keyboard against a
computer player), holds W with real X key events across many frames, taps left Ctrl, then
holds A; takes a screenshot with F1 before and after. The yellow figure must have moved between
the two screenshots and a bomb must lie where it dropped it. Skips (exit 0 with a line saying why)
when there is no Xvfb or xdotool."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import game_e2e  # noqa: E402  (the display, folder and xdotool helpers)

check = game_e2e.check

SETTINGS = """[network]
resendtime = 10
resendpacketcount = 3
servername = Unnamed
clientname = Unnamed
[video]
width = 640
height = 480
fullscreen = false
antialiasing = 0
[gameoptions]
roundsPerMap = 3
timeLimit = 10
aiCanWin = true
aiInStats = true
gameMode = Deathmatch
"""

# Rows from row 0 up, each from column 0 on; the file stores both reversed. One spawn point
# for each player, far apart, on an open floor.
LEVEL_ROWS = [
    "+.........+",
    "...........",
    "...........",
    "...........",
]


def level_text():
    lines = ["[info]", "bgcolour = 0.4 0.6 0.4", "width = %i" % len(LEVEL_ROWS[0]),
             "length = %i" % len(LEVEL_ROWS), "pickuppcnt = 0", "[pickups]", "[data]"]
    lines += [row[::-1] for row in reversed(LEVEL_ROWS)]
    return "\n".join(lines) + "\n"


def read_tga(path):
    """(width, height, rows of (r, g, b) bottom-up) of an uncompressed 32-bit TGA, or None."""
    data = game_e2e.read(path, "rb")
    if len(data) < 18:
        return None
    w, h, bits = struct.unpack_from("<12xHHB", data, 0)
    if bits != 32 or len(data) < 18 + w * h * 4:
        return None
    px = data[18:18 + w * h * 4]
    return w, h, px


def yellow_centre(image):
    """Centre of the pixels where red and green are strong and blue is weak (the yellow figure)."""
    w, h, px = image
    sx = sy = n = 0
    for y in range(0, h, 2):
        row = y * w * 4
        for x in range(0, w, 2):
            b, g, r = px[row + x * 4], px[row + x * 4 + 1], px[row + x * 4 + 2]
            if r > 150 and g > 150 and b < 90:
                sx += x
                sy += y
                n += 1
    return (sx / n, sy / n, n) if n else None


def dark_pixels_near(image, centre, radius):
    """Pixels much darker than the floor around a point (a bomb is a dark ball)."""
    w, h, px = image
    cx, cy = int(centre[0]), int(centre[1])
    dark = 0
    for y in range(max(0, cy - radius), min(h, cy + radius)):
        for x in range(max(0, cx - radius), min(w, cx + radius)):
            i = (y * w + x) * 4
            b, g, r = px[i], px[i + 1], px[i + 2]
            if r + g + b < 150:
                dark += 1
    return dark


def screenshot(env, game, window, folder, index):
    shot = os.path.join(folder, "screen%i.tga" % index)
    for _ in range(3):
        game_e2e.xdotool(env, "windowfocus", "--sync", window)
        game_e2e.xdotool(env, "keydown", "F1")
        deadline = time.time() + 15
        while time.time() < deadline and not os.path.exists(shot) and game.poll() is None:
            time.sleep(0.05)
        game_e2e.xdotool(env, "keyup", "F1")
        if os.path.exists(shot):
            break
    time.sleep(0.5)
    return read_tga(shot)


def hold(env, window, key, seconds):
    game_e2e.xdotool(env, "windowfocus", "--sync", window)
    game_e2e.xdotool(env, "keydown", key)
    time.sleep(seconds)
    game_e2e.xdotool(env, "keyup", key)


class Shots:
    """Numbered screenshots of one run."""

    def __init__(self, env, game, window, folder):
        self.env, self.game, self.window, self.folder = env, game, window, folder
        self.next = 0

    def take(self):
        self.next += 1
        return screenshot(self.env, self.game, self.window, self.folder, self.next - 1)


def hold_until(shots, key, done, first=0.5, timeout=20):
    """Holds the key and takes screenshots until done(picture) says the key did its work, or
    the time-out: on a loaded machine frames (and so steps) come slower than the clock.
    Returns the last picture."""
    game_e2e.xdotool(shots.env, "windowfocus", "--sync", shots.window)
    game_e2e.xdotool(shots.env, "keydown", key)
    picture = None
    try:
        time.sleep(first)
        deadline = time.time() + timeout
        while True:
            picture = shots.take()
            if (picture and done(picture)) or time.time() > deadline or shots.game.poll() is not None:
                break
    finally:
        game_e2e.xdotool(shots.env, "keyup", key)
    return picture


def distance(a, b):
    return ((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    run_dir, scratch = sys.argv[1], sys.argv[2]
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("skipped: Xvfb or xdotool is not installed")
        return 0
    os.makedirs(scratch, exist_ok=True)
    server, display = game_e2e.start_display()
    if not server:
        print("skipped: no private X display could be started")
        return 0
    game = None
    try:
        folder = game_e2e.fresh_folder(run_dir, scratch, "match")
        levels = os.path.join(folder, "data", "levels")
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write(SETTINGS)
        # The runnable folder's data may be a link into the build: a level of our own goes into
        # a copy of the levels folder.
        if os.path.islink(levels):
            target = os.path.realpath(levels)
            os.unlink(levels)
            shutil.copytree(target, levels)
        with open(os.path.join(levels, "e2efield.ini"), "w") as f:
            f.write(level_text())
        env = dict(os.environ, DISPLAY=display, ZARNOK_NO_VSYNC="1")
        env.pop("SDL_VIDEODRIVER", None)
        args = ["./zarnok", "--level", "e2efield", "--slot1", "Left Keyboard", "--slot2", "AI",
                "--time-limit", "5", "--seed", "3"]
        game = subprocess.Popen(args, cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, start_new_session=True)
        window = game_e2e.find_window(env, game, folder, 60)
        if not check(window is not None, "the game window appears"):
            return 1
        shots = Shots(env, game, window, folder)
        before = shots.take()
        if not check(before is not None, "a first screenshot"):
            return 1
        start = yellow_centre(before)
        check(start is not None, "the yellow figure is on the first screenshot")
        # W walks the figure away from the camera's bottom edge, held over many frames; then the
        # bomb key, and A walks it off the bomb's tile.
        # The picture is stored bottom-up: walking away from the camera raises y.
        def walked_up(picture):
            up = yellow_centre(picture)
            return start is not None and up is not None and up[1] - start[1] > 20

        walked = hold_until(shots, "w", walked_up)
        up = yellow_centre(walked) if walked else None
        check(walked is not None and walked_up(walked),
              "W walked the figure up the screen (from %s to %s)" % (start and start[:2], up and up[:2]))
        start = up or start
        hold(env, window, "Control_L", 0.3)

        def walked_off(picture):
            there = yellow_centre(picture)
            return start is not None and there is not None and distance(there, start) > 20

        after = hold_until(shots, "a", walked_off)
        if not check(after is not None, "a second screenshot"):
            return 1
        moved = yellow_centre(after)
        check(moved is not None, "the yellow figure is on the second screenshot")
        if start and moved:
            check(distance(moved, start) > 20, "the figure moved (%.0f pixels, from %s to %s)" %
                  (distance(moved, start), start[:2], moved[:2]))
            # Where it stood there is no figure now, only the dark ball of its bomb.
            bomb = dark_pixels_near(after, start, 12)
            check(bomb > 10, "a bomb lies where the figure stood (%i dark pixels)" % bomb)
        log = game_e2e.read(os.path.join(folder, "system.log"))
        check("Game Init\t\t[OK]" in log, "the game started")
        subprocess.run([sys.executable, os.path.join(HERE, "close_window.py"), window], env=env,
                       timeout=10)
        status = game_e2e.wait_exit(game, 20)
        check(status == 0, "the game closes normally (got %s)" % status)
    finally:
        if game and game.poll() is None:
            os.killpg(game.pid, signal.SIGKILL)
            game.wait()
        server.terminate()
        server.wait()
    print("all checks passed" if not game_e2e.failures else "%i checks failed" % len(game_e2e.failures))
    return 1 if game_e2e.failures else 0


if __name__ == "__main__":
    sys.exit(main())
