#!/usr/bin/env python3
"""End-to-end run of the menu with real X events on a private Xvfb display.

Usage: menu_e2e.py RUN_DIR SCRATCH_DIR

Starts zarnok windowed at 1024x768 (so the 800 x 600 page is scaled), and from the main menu:
sets two player rows, picks a map (its thumbnail and description appear), starts, plays a few
seconds, opens the pause page with Escape, saves the replay, leaves the match with "Exit", tries a malformed
address on the join page, and ends the program with "Exit". Screenshots (F1) of each page are
compared against the layout: text pixels inside every button of the right-hand column, none
in the rows a page does not use. Finally settings.ini must hold the choices."""
import os
import shutil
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
SILENT_ADDRESS = "198.51.100.1"
# Lower-case letters and digits: what the fields take as they are.
NAME_200 = ("zarnok0123456789qwertyuiopasdfghjklxcvbnm" * 5)[:200]
NAME_300 = ("abcdefghij" * 3 + "0123456789") * 7 + "klmnopqrst" * 2


class Game:
    def __init__(self, folder, env):
        self.folder = folder
        self.env = env
        # A later run in the same folder numbers its screenshots after the earlier ones.
        self.shots = len([n for n in os.listdir(folder) if n.startswith("screen") and n.endswith(".tga")])
        self.size = (WIDTH, HEIGHT)
        self.proc = subprocess.Popen(["./zarnok"], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True)
        self.window = find_window(env, self.proc, folder, 60)

    def focus(self):
        xdotool(self.env, "windowfocus", "--sync", self.window)

    def move(self, x, y):
        """To a point of the 800 x 600 page, which a window of another shape shows centred."""
        w, h = self.size
        scale = min(w / 800, h / 600)
        ox, oy = (w - 800 * scale) / 2, (h - 600 * scale) / 2
        xdotool(self.env, "mousemove", "--window", self.window,
                str(int(ox + x * scale)), str(int(oy + y * scale)))
        time.sleep(0.25)

    def type(self, text, delay_ms):
        self.focus()
        xdotool(self.env, "type", "--delay", str(delay_ms), text)
        time.sleep(0.5)

    def log(self):
        return read(os.path.join(self.folder, "system.log"))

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
        if (w, h) != self.size or len(data) < 18 + w * h * 4:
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


def board_ratio(pic):
    """Width over depth of the board on the grass of the first level: what is not green."""
    xs, ys = [], []
    for y in range(0, pic.h, 3):
        for x in range(0, pic.w, 3):
            r, g, b = pic.at(x, y)
            if not (g > r + 15 and g > b + 15):
                xs.append(x)
                ys.append(y)
    if len(xs) < 100:
        return None
    xs.sort()
    ys.sort()
    # The outermost 1 % left out: the round clock and a stray effect pixel do not move the edges.
    cut = len(xs) // 100
    return (xs[-1 - cut] - xs[cut]) / max(1, ys[-1 - cut] - ys[cut])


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
        # Tab held: the scoreboard over the board, a dark panel with the players' lines.
        game.focus()
        xdotool(game.env, "keydown", "Tab")
        board = game.screenshot()
        xdotool(game.env, "keyup", "Tab")
        if check(board is not None and play is not None, "scoreboard: screenshot taken"):
            dark = lambda pic: pic.count((40, 150, 490, 450), lambda p: max(p) < 70)
            check(dark(board) > dark(play) + 5000, "scoreboard: Tab shows the panel (%i dark samples, %i without)"
                  % (dark(board), dark(play)))
            check(board.text((120, 150, 250, 450)) > 100, "scoreboard: the players' names are listed")
        game.key("Escape")
        check_column(game.screenshot(), "pause page", 7, 4)
        game.column(3)  # Save replay
        check("Saved the replay as replays/saved/" in game.log(), "pause page: Save replay keeps a copy")
        game.column(2)  # Exit on the pause page
        check_column(game.screenshot(), "main menu after the match", 7, 6)
        check("Saved the whole match as replays/saved/" in game.log(),
              "the saved copy holds the whole match once it has ended")

        # A join to an address where nothing answers: the window goes on drawing, with a status
        # line, and Escape gives up at once.
        game.column(1)  # Multiplayer (searches the LAN for a moment)
        time.sleep(2.5)
        game.column(4)  # Join IP
        # A documentation address (RFC 5737): never a host, unlike loopback, where another test
        # may be hosting on the game's port at this moment.
        game.type(SILENT_ADDRESS, 30)
        shot = os.path.join(game.folder, "screen%i.tga" % game.shots)
        logged = len(game.log())
        game.move(655, 260)  # Join
        xdotool(game.env, "mousedown", "1")
        time.sleep(0.35)
        xdotool(game.env, "mouseup", "1")
        clicked = time.time()
        # The pointer stays on the button: the release must be seen over it.
        xdotool(game.env, "keydown", "F1")
        while time.time() < clicked + 5 and not os.path.exists(shot):
            time.sleep(0.02)
        drawn = time.time() - clicked
        xdotool(game.env, "keyup", "F1")
        time.sleep(0.3)
        game.shots += 1
        check(drawn < 1.0, "joining: a screenshot within 1 s of the click (%.2f s)" % drawn)
        data = read(shot, "rb")
        if check(len(data) >= 18 + WIDTH * HEIGHT * 4, "joining: the screenshot is whole"):
            pic = Picture(data[18:], WIDTH, HEIGHT)
            check(pic.text((50, 12, 490, 44)) > 20, "joining: the status line is shown")
        joining = game.log()[logged:]
        if "Failed at bind" in joining and "Failed to connect" in joining:
            # Another program on this machine holds the game's client port: nothing to give up.
            print("skip joining: the client port is taken by another program")
        else:
            check("Client: gave up" not in joining, "joining: still waiting before Escape")
            game.focus()
            xdotool(game.env, "keydown", "Escape")
            pressed = time.time()
            while time.time() < pressed + 5 and "Client: gave up" not in game.log():
                time.sleep(0.02)
            gave_up = time.time() - pressed
            xdotool(game.env, "keyup", "Escape")
            check(gave_up < 1.0, "joining: Escape gives up within 1 s (%.2f s)" % gave_up)
        time.sleep(0.5)
        check(game.proc.poll() is None, "joining: Escape on the join page does not end the program")

        # A malformed address gets a message on the page, and the menu goes on.
        for _ in SILENT_ADDRESS:
            game.key("BackSpace", 0.1)
        for key in ("1", "period", "period", "2"):
            game.key(key, 0.3)
        game.column(3)  # Join
        pic = game.screenshot()
        check_column(pic, "join by address", 7, 7)
        if pic:
            check(pic.text((130, 50, 490, 100)) > 20, "join by address: the typed text is shown")
            check(pic.text((50, 12, 490, 44)) > 20, "join by address: the bad address gets a message")
        # A name typed fast (30 ms a key) arrives whole and is kept when its page is left.
        game.column(1)  # Options of the multiplayer pages
        game.click(270, 182)  # the Client Name field
        game.type(NAME_200, 30)
        game.column(6)  # Back to Menu
        game.column(5)  # Exit
        status = wait_exit(game.proc, 30)
        check(status == 0, "the program ends with status 0 after Exit (got %s)" % status)
        if os.path.exists(os.path.join(folder, "settings.ini")):
            os.rename(os.path.join(folder, "settings.ini"), os.path.join(folder, "settings.ini.first"))
        shutil.copy(os.path.join(folder, "system.log"), os.path.join(folder, "system.log.first"))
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

        # Typed too long and never confirmed: the field's first 240 characters are kept at the close.
        shutil.copy(os.path.join(folder, "settings.ini"), os.path.join(folder, "settings.ini.second"))
        game = Game(folder, env)
        if check(game.window is not None, "third run: the game window appears"):
            game.focus()
            time.sleep(0.5)
            game.column(1)  # Multiplayer
            time.sleep(2.5)
            game.column(1)  # Options
            game.click(270, 292)  # the Server Name field
            game.type(NAME_300, 30)
            status = game.close()
            check(status == 0, "third run: closing the window ends with status 0 (got %s)" % status)
            names = [line for line in read(os.path.join(folder, "settings.ini")).splitlines()
                     if line.startswith("servername = ")]
            check(names == ["servername = " + NAME_300[:240]],
                  "a 300-character name is kept as its first 240 (got %r)" % [n[:40] + "..." for n in names])

        # A window resized to 1600 x 600: clicks still land on the page and the board keeps its shape.
        game = Game(folder, env)
        if check(game.window is not None, "fourth run: the game window appears"):
            game.focus()
            time.sleep(0.5)
            xdotool(env, "windowsize", "--sync", game.window, "1600", "600")
            time.sleep(1.0)
            game.size = (1600, 600)
            game.column(0)  # Play
            game.column(3)  # Start
            time.sleep(2.0)
            wide = game.screenshot()
            # The same board in the window's first shape.
            xdotool(env, "windowsize", "--sync", game.window, str(WIDTH), str(HEIGHT))
            time.sleep(1.0)
            game.size = (WIDTH, HEIGHT)
            narrow = game.screenshot()
            if check(wide is not None and narrow is not None,
                     "1600 x 600: the clicks started a match and screenshots were taken"):
                ratio, reference = board_ratio(wide), board_ratio(narrow)
                check(ratio is not None and reference is not None and abs(ratio / reference - 1) < 0.08,
                      "1600 x 600: the board keeps its width-to-depth ratio (%s against %s at %ix%i)"
                      % (ratio, reference, WIDTH, HEIGHT))
            status = game.close()
            check(status == 0, "fourth run: closing the window ends with status 0 (got %s)" % status)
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
    names = [line for line in settings.splitlines() if line.startswith("clientname = ")]
    check(names == ["clientname = " + NAME_200],
          "a 200-character name typed at 30 ms a key is in settings.ini whole (got %r)"
          % [(len(n) - len("clientname = "), n[13:53]) for n in names])
    log = read(os.path.join(folder, "system.log"))
    check("Game Init\t\t[OK]\n" in log, "start-up completes")
    print("%i failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
