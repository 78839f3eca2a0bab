#!/usr/bin/env python3
"""End-to-end run of the real game binary on a private Xvfb display.

Usage: game_e2e.py RUN_DIR SCRATCH_DIR

Copies the runnable folder into a fresh scratch folder, starts zarnok there with no
settings.ini, presses F1 and closes the window with real X events, then checks system.log,
screen0.tga and settings.ini. Further runs check that bad start-up input (no display, a garbled
settings file, a missing data directory) never hangs or crashes the program. Every run is killed
after a bounded wait."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

RUN_LIMIT = 60
RULE = "-" * 40 + "\n"
HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def start_display(screen="1280x1024x24"):
    """A private Xvfb, so other windows on a shared display cannot take the keyboard focus."""
    if not shutil.which("Xvfb"):
        return None, os.environ.get("DISPLAY")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.time() + 15
    while time.time() < deadline and not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        return None, os.environ.get("DISPLAY")
    return server, ":" + number.decode().strip()


def fresh_folder(run_dir, scratch, name):
    folder = os.path.join(scratch, name)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(run_dir, folder, symlinks=True)
    for leftover in ("settings.ini", "system.log"):
        path = os.path.join(folder, leftover)
        if os.path.exists(path):
            os.remove(path)
    for entry in os.listdir(folder):
        if entry.startswith("screen") and entry.endswith(".tga"):
            os.remove(os.path.join(folder, entry))
    return folder


def xdotool(env, *args):
    # A busy display server can refuse a connection for a moment: try again briefly.
    result = None
    for _ in range(20):
        try:
            result = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                                    timeout=10)
        except subprocess.TimeoutExpired:
            # A stuck call (focus that never arrives) counts as no answer; the caller retries.
            return ""
        if "Can't open display" not in result.stderr:
            break
        time.sleep(0.05)
    return result.stdout.strip() if result else ""


def find_window(env, game, folder, seconds):
    """The game's window once start-up is complete (the multisampled re-creation replaces the
    first window, so an earlier id may be gone)."""
    deadline = time.time() + seconds
    log = os.path.join(folder, "system.log")
    while time.time() < deadline and game.poll() is None:
        if "Game Init\t\t[OK]\n" not in read(log):
            time.sleep(0.1)
            continue
        found = xdotool(env, "search", "--name", "^Zarnok$")
        if found:
            return found.split()[0]
        time.sleep(0.2)
    return None


def wait_exit(game, seconds):
    try:
        return game.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        game.kill()
        game.wait()
        return None


def read(path, mode="r"):
    try:
        if "b" in mode:
            with open(path, mode) as f:
                return f.read()
        with open(path, mode, errors="replace") as f:
            return f.read()
    except OSError:
        return b"" if "b" in mode else ""


def lines_in_order(text, expected):
    at = 0
    for line in expected:
        found = text.find(line, at)
        if found < 0:
            return line
        at = found + len(line)
    return None


def run_and_close(folder, env, args=(), delay=0.0):
    """Starts the game, presses F1 (`delay` seconds after the window appears) until a screenshot
    appears, closes the window. Returns the exit status (None when it had to be killed) and the
    window geometry xdotool saw."""
    game = subprocess.Popen(["./zarnok", *args], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, start_new_session=True)
    try:
        window = find_window(env, game, folder, 60)
        if not check(window is not None, "the game window appears"):
            return wait_exit(game, 1), None
        geometry = xdotool(env, "getwindowgeometry", window)
        time.sleep(delay)
        shot = os.path.join(folder, "screen0.tga")
        for _ in range(3):
            xdotool(env, "windowfocus", "--sync", window)
            # Held until the screenshot is there: a press and release between two polls is not
            # seen, and a held key is one press however slowly a loaded machine runs the game.
            xdotool(env, "keydown", "F1")
            deadline = time.time() + 15
            while time.time() < deadline and not os.path.exists(shot) and game.poll() is None:
                time.sleep(0.1)
            xdotool(env, "keyup", "F1")
            if os.path.exists(shot) or game.poll() is not None:
                break
        # Let the writer finish before the window goes.
        time.sleep(0.5)
        for _ in range(3):
            try:
                subprocess.run([sys.executable, os.path.join(HERE, "close_window.py"), window],
                               env=env, timeout=10)
            except subprocess.TimeoutExpired:
                pass
            try:
                return game.wait(timeout=10), geometry
            except subprocess.TimeoutExpired:
                pass
        return wait_exit(game, 1), geometry
    finally:
        if game.poll() is None:
            os.killpg(game.pid, signal.SIGKILL)
            game.wait()


def check_tga(path, width, height):
    data = read(path, "rb")
    if not check(len(data) >= 18, "screen0.tga exists with a TGA header"):
        return
    (id_length, colour_map, image_type, w, h, bits, descriptor) = struct.unpack_from("<BBB9xHHBB", data, 0)
    check((id_length, colour_map, image_type) == (0, 0, 2), "screen0.tga is uncompressed true colour")
    check((w, h, bits, descriptor) == (width, height, 32, 0),
          "screen0.tga is %ix%i at 32 bits, bottom-up (got %ix%i at %i, descriptor %i)"
          % (width, height, w, h, bits, descriptor))
    check(len(data) == 18 + width * height * 4, "screen0.tga holds exactly its pixels")
    see_through = sum(1 for i in range(18 + 3, len(data), 4) if data[i] != 255)
    check(see_through == 0, "screen0.tga is opaque (%i pixels with alpha below 255)" % see_through)


def check_first_run_settings(path):
    text = read(path)
    sections = []
    for line in text.splitlines():
        if line.startswith("["):
            sections.append([line[1:line.index("]")], []])
        elif " = " in line and sections:
            sections[-1][1].append(line.split(" = ")[0])
    names = [s[0] for s in sections]
    check(names[:3] == ["network", "video", "gameoptions"],
          "settings.ini sections network, video, gameoptions (got %s)" % names)
    expected = {
        "network": ["resendtime", "resendpacketcount", "servername", "clientname"],
        "video": ["width", "height", "fullscreen", "antialiasing"],
        "gameoptions": ["roundsPerMap", "timeLimit", "aiCanWin", "aiInStats", "gameMode"],
    }
    for name, keys in sections:
        if name in expected:
            check(keys[:len(expected[name])] == expected[name],
                  "settings.ini [%s] keys in order (got %s)" % (name, keys))
    # The windowed fallback was accepted: the answer is kept, so the next start does not ask.
    for line in ("width = 1024", "height = 768", "fullscreen = 0", "antialiasing = 2", "gameMode = Deathmatch"):
        check(line in text.splitlines(), "settings.ini has '%s'" % line)


def main():
    run_dir, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    server, display = start_display()
    if not check(display is not None, "an X display to run on"):
        return 1
    env = dict(os.environ, DISPLAY=display)
    env.pop("SDL_VIDEODRIVER", None)
    # The display cannot switch to 1024x768; the windowed fallback is answered without a box.
    env["ZARNOK_MESSAGE_ANSWER"] = "yes"
    env["ZARNOK_NO_VSYNC"] = "1"
    try:
        print("-- first run: no settings.ini, F1, close", flush=True)
        folder = fresh_folder(run_dir, scratch, "first")
        status, geometry = run_and_close(folder, env)
        check(status == 0, "the game exits with status 0 after the close request (got %s)" % status)
        log = read(os.path.join(folder, "system.log"))
        missing = lines_in_order(log, [
            "Network Init\t\t[OK]\n",
            "Failed to open ini file settings.ini\n",
            "The requested fullscreen mode is not supported by\nyour video card. Use windowed mode instead?\n",
            "Window Init\t\t[OK]\n",
            RULE, "\tInput\n", RULE, "Keyboard\t\t\t[OK]\n", "Mouse\t\t\t\t[OK]\n", RULE,
            "Input Init\t\t[OK]\n",
            RULE, "\tOpenGL Extensions\n", RULE, "Multitexture\t\t\t[OK]\n",
            "Draw Range Element\t\t[OK]\n", "Vertex Buffer Objects\t\t[OK]\n",
            "Frame Buffer Object\t\t[OK]\n", "Multisample\t\t\t[OK]\n", RULE + "\n",
            "Device Init\t\t[OK]\n",
            "Sound Init\t\t[OK]\n",
            "Game Init\t\t[OK]\n",
            "Screenshot screen0.tga\n",
        ])
        check(missing is None, "system.log lines in order (first missing: %r)" % missing)
        check(geometry is not None and "1024x768" in geometry, "the window is 1024x768 (%s)" % geometry)
        check_tga(os.path.join(folder, "screen0.tga"), 1024, 768)
        check(not os.path.exists(os.path.join(folder, "screen1.tga")), "one F1 press, one screenshot")
        check_first_run_settings(os.path.join(folder, "settings.ini"))
        os.remove(os.path.join(folder, "screen0.tga"))
        status, _ = run_and_close(folder, env)
        check(status == 0 and "Use windowed mode instead?" not in read(os.path.join(folder, "system.log")),
              "the next start remembers the windowed answer and asks nothing (status %s)" % status)

        print("-- no display: a message, a log line and an error status", flush=True)
        folder = fresh_folder(run_dir, scratch, "nodisplay")
        bare = dict(env)
        for var in ("DISPLAY", "WAYLAND_DISPLAY", "ZARNOK_MESSAGE_ANSWER"):
            bare.pop(var, None)
        game = subprocess.Popen(["./zarnok"], cwd=folder, env=bare, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, start_new_session=True)
        status = wait_exit(game, RUN_LIMIT)
        err = game.stderr.read().decode(errors="replace")
        log = read(os.path.join(folder, "system.log"))
        check(status is not None and status != 0, "exits on its own with an error status (got %s)" % status)
        check("Window Init\t\t[FAIL]\n" in log and "Device Init" not in log,
              "logs the window failure and goes no further")
        check("ERROR:" in err, "tells the user on standard error (%r)" % err[-200:])
        check(not os.path.exists(os.path.join(folder, "settings.ini")),
              "saves no settings.ini: settings are saved on a normal shutdown only")

        print("-- garbled settings.ini, missing data directory", flush=True)
        folder = fresh_folder(run_dir, scratch, "badinput")
        with open(os.path.join(folder, "settings.ini"), "wb") as f:
            f.write(b"[video\nwidth=\xff\xfe\x00junk\n[video]\nwidth = -3\nantialiasing = 8\n" + bytes(range(256)) * 4)
        status, geometry = run_and_close(folder, env, ["no-such-data"])
        log = read(os.path.join(folder, "system.log"))
        check(status == 0, "starts and closes normally (got %s)" % status)
        check("Data directory no-such-data/ not found\n" in log, "logs the missing data directory")
        check("is not usable; using 1024x768\n" in log, "logs the unusable window size")
        check("Game Init\t\t[OK]\n" in log, "start-up completes")
    finally:
        if server:
            server.terminate()
            server.wait()

    print("-- a display whose mode is 1024x768: full screen without a question", flush=True)
    server, display = start_display("1024x768x24")
    try:
        if server:
            env = dict(os.environ, DISPLAY=display, ZARNOK_NO_VSYNC="1")
            env.pop("SDL_VIDEODRIVER", None)
            # No automatic answer: a question would wait for a person and the run would be killed.
            env.pop("ZARNOK_MESSAGE_ANSWER", None)
            folder = fresh_folder(run_dir, scratch, "fullscreen")
            status, geometry = run_and_close(folder, env)
            log = read(os.path.join(folder, "system.log"))
            check(status == 0, "starts full screen and closes normally (got %s)" % status)
            check("Use windowed mode instead?" not in log, "asks nothing")
            check(geometry is not None and "1024x768" in geometry, "the window covers the screen (%s)" % geometry)
            check_tga(os.path.join(folder, "screen0.tga"), 1024, 768)
    finally:
        if server:
            server.terminate()
            server.wait()
    print("%s" % ("all checks passed" if not failures else "%i checks failed" % len(failures)), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
