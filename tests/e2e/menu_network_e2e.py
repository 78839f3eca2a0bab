#!/usr/bin/env python3
"""Hosting and joining through the menu pages, with a chat line, on one private Xvfb display.

Usage: menu_network_e2e.py RUN_DIR SCRATCH_DIR

One process hosts from the multiplayer pages ("Multiplayer", "Host", player rows, "Start"), a
second one joins it by address ("Join IP", typing 127.0.0.1, "Join"); on the client Return
opens the chat line, "hi" and Return send it, and the host must show it (its log lists every
chat line it shows). Both windows are then closed and must end normally. The menu uses the
game's fixed ports 6464 and 6465 on loopback."""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from game_e2e import check, failures, fresh_folder, read, start_display, xdotool  # noqa: E402
import menu_e2e  # noqa: E402
from menu_e2e import Game  # noqa: E402

SIZE = (640, 480)
SETTINGS = """[video]
width = 640
height = 480
fullscreen = 0
antialiasing = 0

[network]
masterserver = 127.0.0.1
masterserverport = 9

"""


def own_window(game, env, seconds=60):
    """The game's window among several named alike: the one its process owns."""
    deadline = time.time() + seconds
    while time.time() < deadline and game.proc.poll() is None:
        if "Game Init\t\t[OK]\n" in read(os.path.join(game.folder, "system.log")):
            found = xdotool(env, "search", "--all", "--pid", str(game.proc.pid), "--name", "^Zarnok$")
            if found:
                return found.split()[0]
        time.sleep(0.2)
    return None


def wait_for(path, text, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if text in read(path):
            return True
        time.sleep(0.2)
    return False


def main():
    run_dir, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    menu_e2e.WIDTH, menu_e2e.HEIGHT = SIZE
    display, name = start_display()
    if not check(name is not None, "an X display to run on"):
        return 1
    env = dict(os.environ, DISPLAY=name, ZARNOK_MESSAGE_ANSWER="yes")
    games = []
    try:
        folders = {}
        for role in ("host", "client"):
            folders[role] = fresh_folder(run_dir, scratch, role)
            with open(os.path.join(folders[role], "settings.ini"), "w") as f:
                f.write(SETTINGS)
        host = Game(folders["host"], env)
        games.append(host)
        if not check(host.window is not None, "host: the window appears"):
            return 1
        xdotool(env, "windowmove", host.window, "0", "0")
        client = Game(folders["client"], env)
        games.append(client)
        client.window = own_window(client, env)
        if not check(client.window is not None, "client: the window appears"):
            return 1
        xdotool(env, "windowmove", client.window, str(SIZE[0] + 20), "0")
        time.sleep(1.0)

        host.focus()
        host.column(1)  # Multiplayer (a short LAN search)
        time.sleep(2.5)
        host.column(2)  # Host
        for row in range(1, 6):
            host.click(300, 75 + 50 * row)  # AI -> None: only the host's own player stays
        host.column(3)  # Start
        host_log = os.path.join(folders["host"], "system.log")
        time.sleep(2.0)
        check(host.proc.poll() is None, "host: hosting a match")

        client.focus()
        client.column(1)  # Multiplayer
        time.sleep(2.5)
        client.column(4)  # Join IP
        for key in ("1", "2", "7", "period", "0", "period", "0", "period", "1"):
            client.key(key, 0.3)
        client.column(3)  # Join
        time.sleep(3.0)
        check(client.proc.poll() is None, "client: joined and playing")
        client_log = os.path.join(folders["client"], "system.log")
        check("Failed to connect" not in read(client_log), "client: the connection was made")

        client.key("Return")
        for key in ("h", "i"):
            client.key(key, 0.3)
        client.key("Return")
        check(wait_for(client_log, "]: hi\n", 10), "client: the chat line is shown on the client")
        check(wait_for(host_log, "]: hi\n", 15), "host: the client's chat line is shown on the host")

        for who, game in (("client", client), ("host", host)):
            status = game.close()
            check(status == 0, "%s: closing the window ends with status 0 (got %s)" % (who, status))
    finally:
        for game in games:
            if game.proc.poll() is None:
                game.proc.kill()
                game.proc.wait()
        if display:
            display.kill()
            display.wait()
    print("%i failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
