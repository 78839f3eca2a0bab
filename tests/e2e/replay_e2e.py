#!/usr/bin/env python3
"""End-to-end recordings: the real game binary records matches and plays them back.

Usage: replay_e2e.py RUN_DIR SCRATCH_DIR

1. Every shipped level in both modes: a seeded headless fast match with computer players is
   recorded; its playback, headless and fast, logs the same results lines and finds every
   round's board as recorded, and ends with status 0.
2. A recording cut off in the middle plays up to the cut, then ends with status 1 and says so; a
   recording from another version is refused naming both versions; one whose match was seeded
   otherwise is reported as differing from the recording; a file that is no recording at all is
   refused. All with status 1.
3. With a window on a private Xvfb: two playbacks of the same recording paused at the same step
   give identical F1 screenshots.
4. A network match (a dedicated host with a computer player, two clients through the lossy relay
   of the network test): the host's recording, played back alone, logs the host's results, and a
   client's recording, played back alone, logs that client's results.
Every run is killed after a bounded wait."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import game_e2e as base  # noqa: E402  (the display, window and key helpers)
import network_match  # noqa: E402  (the lossy relay)

LEVELS = ["classic", "desert", "ice", "lava"]
MODES = ["Deathmatch", "Tag Team"]
LINEUP = ["--slot1", "AI", "--slot2", "AI", "--slot3", "AI", "--slot4", "AI"]
SMALL_WINDOW = "[video]\nwidth = 640\nheight = 480\nfullscreen = 0\nantialiasing = 0\n"


def results_lines(log):
    return [line for line in log.splitlines() if " results (" in line]


def run(folder, args, seconds=120, env=None):
    with open(os.path.join(folder, "stdout.txt"), "w") as out:
        game = subprocess.Popen(["./zarnok", *args], cwd=folder, stdout=out, stderr=subprocess.STDOUT,
                                env=env, start_new_session=True)
        status = base.wait_exit(game, seconds)
    return status, base.read(os.path.join(folder, "system.log"))


def record_and_play(folder, level, mode, seed):
    name = "%s-%s.replay" % (level, mode.replace(" ", ""))
    status, log = run(folder, ["--headless", "--fast", "--seed", str(seed), "--level", level, "--mode", mode,
                               "--rounds", "2", "--quit-after", "2", "--time-limit", "1", "--record", name]
                      + LINEUP)
    base.check(status == 0 and "Recorded " in log,
               "%s / %s: the match is recorded (status %s)" % (level, mode, status))
    recorded = results_lines(log)
    status, log = run(folder, ["--headless", "--fast", "--replay", name])
    played = results_lines(log)
    base.check(status == 0, "%s / %s: the playback ends with status 0 (got %s)" % (level, mode, status))
    base.check(played == recorded and len(played) == 2,
               "%s / %s: the playback logs the recorded results %r (got %r)" % (level, mode, recorded, played))
    base.check("differs" not in log, "%s / %s: every round's board is as recorded" % (level, mode))
    return os.path.join(folder, name)


def header_fields(data):
    """Offsets of the version string and the seed in a recording's header."""
    at = 12
    version_length = data[at]
    version_at = at + 1
    at = version_at + version_length + 1  # the role byte follows the version
    mode_length = data[at]
    at += 1 + mode_length + 8  # rounds and time limit
    return version_at, version_length, at


def damaged_files(folder, recording):
    data = base.read(recording, "rb")
    cases = []
    cut = os.path.join(folder, "cut.replay")
    with open(cut, "wb") as f:
        f.write(data[:len(data) * 2 // 3])
    cases.append((cut, "the recording was cut off there"))

    version_at, version_length, seed_at = header_fields(data)
    other = bytearray(data)
    other[version_at:version_at + version_length] = b"9" * version_length
    with open(os.path.join(folder, "other.replay"), "wb") as f:
        f.write(other)
    cases.append((os.path.join(folder, "other.replay"),
                  "was recorded by Zarnok %s; this is Zarnok %s" % ("9" * version_length,
                                                                    data[version_at:version_at + version_length].decode())))

    reseeded = bytearray(data)
    struct.pack_into("<I", reseeded, seed_at, struct.unpack_from("<I", data, seed_at)[0] + 1)
    with open(os.path.join(folder, "reseeded.replay"), "wb") as f:
        f.write(reseeded)
    cases.append((os.path.join(folder, "reseeded.replay"), "replay differs from the recording at round 1, step "))

    with open(os.path.join(folder, "garbage.replay"), "wb") as f:
        f.write(b"ZRPL" + os.urandom(200))
    cases.append((os.path.join(folder, "garbage.replay"), "cannot be played"))

    for path, line in cases:
        status, log = run(folder, ["--headless", "--fast", "--replay", os.path.basename(path)])
        base.check(status == 1, "%s ends the playback with status 1 (got %s)" % (os.path.basename(path), status))
        base.check(line in log, "%s: the log says %r" % (os.path.basename(path), line))
    status, log = run(folder, ["--headless", "--fast", "--replay", "cut.replay"])
    base.check(len(results_lines(log)) >= 1, "a cut-off recording still plays the rounds it holds")


def paused_shot(folder, env, recording, step):
    game = subprocess.Popen(["./zarnok", "--replay", recording, "--pause-at", str(step)], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    shot = os.path.join(folder, "screen0.tga")
    try:
        window = base.find_window(env, game, folder, 60)
        if not base.check(window is not None, "the playback window appears"):
            return None
        log = os.path.join(folder, "system.log")
        deadline = time.time() + 60
        while time.time() < deadline and "paused at step %i" % step not in base.read(log):
            time.sleep(0.1)
        if not base.check("paused at step %i" % step in base.read(log), "the playback pauses at step %i" % step):
            return None
        for _ in range(3):
            base.xdotool(env, "windowfocus", "--sync", window)
            base.xdotool(env, "keydown", "F1")
            deadline = time.time() + 15
            while time.time() < deadline and not os.path.exists(shot) and game.poll() is None:
                time.sleep(0.1)
            base.xdotool(env, "keyup", "F1")
            if os.path.exists(shot):
                break
        time.sleep(0.5)
        subprocess.run([sys.executable, os.path.join(HERE, "close_window.py"), window], env=env, timeout=10)
        status = base.wait_exit(game, 20)
        base.check(status == 0, "closing the window ends the playback (got %s)" % status)
        return base.read(shot, "rb")
    finally:
        if game.poll() is None:
            os.killpg(game.pid, signal.SIGKILL)
            game.wait()


def windowed(run_dir, scratch, recording):
    if not shutil.which("xdotool"):
        print("skip windowed playback: xdotool is not installed")
        return
    server, display = base.start_display("1024x768x24")
    if not display:
        print("skip windowed playback: no X display")
        return
    try:
        env = dict(os.environ, DISPLAY=display)
        shots = []
        for name in ("window-a", "window-b"):
            folder = base.fresh_folder(run_dir, scratch, name)
            with open(os.path.join(folder, "settings.ini"), "w") as f:
                f.write(SMALL_WINDOW)
            shutil.copy(recording, os.path.join(folder, "match.replay"))
            shots.append(paused_shot(folder, env, "match.replay", 200))
        base.check(shots[0] is not None and len(shots[0]) >= 18 + 640 * 480 * 4,
                   "the paused playback saved a screenshot")
        base.check(shots[0] == shots[1], "two playbacks paused at the same step give the same picture")
    finally:
        if server:
            server.kill()
            server.wait()


def network_host(run_dir, scratch):
    # Ports of their own, so that parallel runs and other checkouts never collide.
    port = 26000 + (os.getpid() % 700) * 10
    relay_ports, client_ports = [port + 1, port + 2], [port + 3, port + 4]
    relay = network_match.Relay(relay_ports, port, 0.10, port)
    relay.start()
    folders = {name: base.fresh_folder(run_dir, scratch, "net-" + name) for name in ("host", "client1", "client2")}
    procs = {"host": subprocess.Popen(
        ["./zarnok", "--headless", "--host", "--port", str(port), "--wait-for", "2", "--level", "classic",
         "--levels", "classic", "--slot1", "AI", "--time-limit", "1", "--rounds", "2", "--quit-after", "2",
         "--record", "host.replay"], cwd=folders["host"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)}
    time.sleep(0.5)
    for i, name in enumerate(("client1", "client2")):
        procs[name] = subprocess.Popen(
            ["./zarnok", "--headless", "--join", "127.0.0.1", "--port", str(relay_ports[i]), "--client-port",
             str(client_ports[i]), "--slot1", "AI", "--record", name + ".replay"], cwd=folders[name],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    statuses = {name: base.wait_exit(p, 240) for name, p in procs.items()}
    relay.stop = True
    base.check(all(s == 0 for s in statuses.values()), "the network match ends on every peer (%r)" % statuses)
    hosted = results_lines(base.read(os.path.join(folders["host"], "system.log")))
    base.check(len(hosted) == 2, "the host logged two rounds (%r)" % hosted)
    status, log = run(folders["host"], ["--headless", "--fast", "--replay", "host.replay"])
    base.check(status == 0, "the host's recording plays back alone with status 0 (got %s)" % status)
    base.check(results_lines(log) == hosted,
               "and logs the host's results %r (got %r)" % (hosted, results_lines(log)))
    base.check("differs" not in log, "with every round's board as the host had it")
    # The client saw the rounds through the lossy relay, late and resent: its own match.
    joined = results_lines(base.read(os.path.join(folders["client1"], "system.log")))
    base.check(len(joined) == 2, "the client logged two rounds (%r)" % joined)
    status, log = run(folders["client1"], ["--headless", "--fast", "--replay", "client1.replay"])
    base.check(status == 0, "the client's recording plays back alone with status 0 (got %s)" % status)
    base.check(results_lines(log) == joined,
               "and logs the client's results %r (got %r)" % (joined, results_lines(log)))
    base.check("differs" not in log, "with every round's board as the client had it")


def main():
    run_dir, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    folder = base.fresh_folder(run_dir, scratch, "headless")
    first = None
    for i, level in enumerate(LEVELS):
        for mode in MODES:
            made = record_and_play(folder, level, mode, 100 + i)
            first = first or made
    damaged_files(folder, first)
    windowed(run_dir, scratch, first)
    network_host(run_dir, scratch)
    if base.failures:
        print("%i check(s) failed" % len(base.failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
