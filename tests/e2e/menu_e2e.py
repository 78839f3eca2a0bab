#!/usr/bin/env python3
"""End-to-end run of the menu with real X events on a private Xvfb display.

Usage: menu_e2e.py RUN_DIR SCRATCH_DIR

Starts zarnok windowed at 1024x768 (so the 800 x 600 page is scaled), and from the main menu:
sets two player rows, picks a map (its thumbnail and description appear), starts, plays a few
seconds, opens the pause page with Escape, leaves the match with "Exit", tries a malformed
address on the join page, and ends the program with "Exit". Screenshots (F1) of each page are
compared against the layout: text pixels inside every button of the right-hand column, none
in the rows a page does not use. Finally settings.ini must hold the choices."""
import os
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from game_e2e import (check, failures, find_window, fresh_folder, read, start_display,  # noqa: E402
                      wait_exit, xdotool)

WIDTH, HEIGHT = 1024, 768
SETTINGS = """[video]
width = 1024
height = 768
fullscreen = 0
antialiasing = 0

[gameoptions]
roundsPerMap = 3
timeLimit = 10
aiCanWin = 1
aiInStats = 1
gameMode = Deathmatch

"""
COLUMN_X = (530, 780)


class Game:
    def __init__(self, folder, env):
        self.folder = folder
        self.env = env
        self.shots = 0
        self.proc = subprocess.Popen(["./zarnok"], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True)
        self.window = find_window(env, self.proc, folder, 60)

    def focus(self):
        xdotool(self.env, "windowfocus", "--sync", self.window)

    def move(self, x, y):
        """To a point of the 800 x 600 page."""
        xdotool(self.env, "mousemove", "--window", self.window,
                str(int(x * WIDTH / 800)), str(int(y * HEIGHT / 600)))
        time.sleep(0.25)

    def click(self, x, y):
        # Each state is held across several game steps: the game reads the button once a step.
        self.move(x, y)
        xdotool(self.env, "mousedown", "1")
        time.sleep(0.35)
        xdotool(self.env, "mouseup", "1")
        time.sleep(0.45)

    def close(self):
        """The window manager's close button, until the game has gone."""
        for _ in range(3):
            try:
                subprocess.run([sys.executable, os.path.join(HERE, "close_window.py"), self.window],
                               env=self.env, timeout=10)
            except subprocess.TimeoutExpired:
                pass
            status = wait_exit(self.proc, 10) if self.proc.poll() is None else self.proc.returncode
            if status is not None:
                return status
        return None

    def column(self, row):
        self.click(655, 80 + 60 * row)

    def key(self, name, hold=0.4):
        self.focus()
        xdotool(self.env, "keydown", name)
        time.sleep(hold)
        xdotool(self.env, "keyup", name)
        time.sleep(0.2)

    def screenshot(self, pointer=(10, 595)):
        """Pixels of a fresh F1 screenshot, with the pointer at a page point first, or None."""
        self.move(*pointer)
        path = os.path.join(self.folder, "screen%i.tga" % self.shots)
        self.focus()
        xdotool(self.env, "keydown", "F1")
        deadline = time.time() + 15
        while time.time() < deadline and not os.path.exists(path) and self.proc.poll() is None:
            time.sleep(0.1)
        xdotool(self.env, "keyup", "F1")
        time.sleep(0.5)
        self.shots += 1
        data = read(path, "rb")
        if len(data) < 18:
            return None
        w, h = struct.unpack_from("<HH", data, 12)
        if (w, h) != (WIDTH, HEIGHT) or len(data) < 18 + w * h * 4:
            return None
        return Picture(data[18:], w, h)


class Picture:
    def __init__(self, pixels, w, h):
        self.pixels, self.w, self.h = pixels, w, h

    def at(self, x, y):
        """(r, g, b) at a window pixel, y down."""
        i = ((self.h - 1 - y) * self.w + x) * 4
        b, g, r = self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]
        return r, g, b

    def count(self, rect, test):
        x1, y1, x2, y2 = [int(v * s) for v, s in zip(rect, (WIDTH / 800, HEIGHT / 600) * 2)]
        n = 0
        for y in range(y1, y2, 2):
            for x in range(x1, x2, 2):
                if test(self.at(x, y)):
                    n += 1
        return n

    def text(self, rect):
        # Menu text is white or (hovered) orange over grey or the dark panel.
        return self.count(rect, lambda p: p[0] > 170)

    def orange(self, rect):
        return self.count(rect, lambda p: p[0] > 200 and 90 < p[1] < 210 and p[2] < 110)

    def colourful(self, rect):
        return self.count(rect, lambda p: max(p) - min(p) > 40)


def check_column(pic, page, rows, used):
    if not check(pic is not None, "%s: screenshot taken" % page):
        return
    for row in range(rows):
        rect = (COLUMN_X[0], 50 + 60 * row, COLUMN_X[1], 110 + 60 * row)
        n = pic.text(rect)
        if row < used:
            check(n > 40, "%s: text in column row %i (%i pixels)" % (page, row, n))
        else:
            check(n == 0, "%s: column row %i is empty (%i pixels)" % (page, row, n))


def main():
    run_dir, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    display, name = start_display()
    if not check(name is not None, "an X display to run on"):
        return 1
    env = dict(os.environ, DISPLAY=name, ZARNOK_MESSAGE_ANSWER="yes")
    folder = fresh_folder(run_dir, scratch, "menu")
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write(SETTINGS)
    game = Game(folder, env)
    try:
        if not check(game.window is not None, "the game window appears"):
            return 1
        game.focus()
        time.sleep(1.0)
        check_column(game.screenshot(), "main menu", 7, 6)
        # The pointer over a button (no click) gives it the mouse-over font.
        pic = game.screenshot(pointer=(560, 130))
        if check(pic is not None, "hover: screenshot taken"):
            check(pic.orange((530, 110, 780, 170)) > 40, "hover: Multiplayer is drawn in the mouse-over font")
            check(pic.orange((530, 50, 780, 110)) == 0, "hover: Play is not")

        game.column(0)  # Play
        # Player rows: Yellow Right Keyboard -> AI -> Skilled AI -> None -> Left Keyboard;
        # Green AI -> Skilled AI -> None.
        for _ in range(4):
            game.click(300, 75)
        for _ in range(2):
            game.click(300, 125)
        pic = game.screenshot()
        check_column(pic, "player setup", 7, 5)
        if pic:
            check(pic.text((200, 50, 400, 100)) > 40, "player setup: the Yellow row shows its control")

        game.column(2)  # Map Selection
        game.move(100, 60)
        game.click(100, 90)  # the second level of the list (rows are 20 ... 40 high)
        pic = game.screenshot()
        check_column(pic, "map selection", 7, 5)
        if pic:
            check(pic.colourful((50, 265, 230, 445)) > 500, "map selection: the level's thumbnail is shown")
            check(pic.text((50, 455, 490, 590)) > 40, "map selection: the level's description is shown")

        game.column(3)  # Start
        time.sleep(3.0)
        check(game.proc.poll() is None, "the match runs for a few seconds")
        play = game.screenshot()
        if check(play is not None, "in play: screenshot taken"):
            check(play.colourful((0, 0, 800, 600)) > 20000, "in play: the board is drawn")
        game.key("Escape")
        check_column(game.screenshot(), "pause page", 7, 3)
        game.column(2)  # Exit on the pause page
        check_column(game.screenshot(), "main menu after the match", 7, 6)

        # A malformed address gets a message on the page, and the menu goes on.
        game.column(1)  # Multiplayer (searches the LAN for a moment)
        time.sleep(2.5)
        game.column(4)  # Join IP
        for key in ("1", "period", "period", "2"):
            game.key(key, 0.3)
        game.column(3)  # Join
        pic = game.screenshot()
        check_column(pic, "join by address", 7, 7)
        if pic:
            check(pic.text((130, 50, 490, 100)) > 20, "join by address: the typed text is shown")
            check(pic.text((50, 12, 490, 44)) > 20, "join by address: the bad address gets a message")
        game.column(5)  # Back to Menu
        game.column(5)  # Exit
        status = wait_exit(game.proc, 30)
        check(status == 0, "the program ends with status 0 after Exit (got %s)" % status)
        if os.path.exists(os.path.join(folder, "settings.ini")):
            os.rename(os.path.join(folder, "settings.ini"), os.path.join(folder, "settings.ini.first"))
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write(SETTINGS)
        # Closing the window in the middle of a match leaves it and ends the program normally.
        game = Game(folder, env)
        if check(game.window is not None, "second run: the game window appears"):
            game.focus()
            time.sleep(0.5)
            game.column(0)  # Play
            game.column(3)  # Start
            time.sleep(1.5)
            status = game.close()
            check(status == 0, "closing the window during a match ends with status 0 (got %s)" % status)
            check("[players]" in read(os.path.join(folder, "settings.ini")),
                  "the settings are saved after the close")
    finally:
        if game.proc.poll() is None:
            game.proc.kill()
            game.proc.wait()
        if display:
            display.kill()
            display.wait()

    settings = read(os.path.join(folder, "settings.ini.first"))
    for line in ("0 = Left Keyboard", "1 = None", "2 = AI", "fullscreen = 0"):
        check(line in settings.splitlines(), "settings.ini holds '%s'" % line)
    log = read(os.path.join(folder, "system.log"))
    check("Game Init\t\t[OK]\n" in log, "start-up completes")
    print("%i failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
