#!/usr/bin/env python3
"""The sound of a real match: six computer players, one round on each level, in a window, with
OpenAL Soft writing its mix to a wave file and its limiter off, so what is measured is the
game's own mix.

Usage: mix_e2e.py RUN_DIR SCRATCH_DIR

Checks that no sample reaches full scale and that no sound is cut off into silence (a
click). Skips (exit 77 with a line saying why) when there is no Xvfb."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "scripts"))
import game_e2e  # noqa: E402
import mixcheck  # noqa: E402

check = game_e2e.check

SETTINGS = """[video]
width = 640
height = 480
fullscreen = false
antialiasing = 0
"""


def hard_stops(samples, channels, rate):
    """Places where the whole mix drops from an audible level straight to digital silence."""
    quiet = int(rate * 0.005)
    found = []
    frames = len(samples[0])
    i = 1
    while i < frames - quiet:
        if all(c[i] == 0.0 for c in samples) and any(abs(c[i - 1]) > 0.02 for c in samples):
            if all(c[j] == 0.0 for c in samples for j in range(i, i + quiet)):
                found.append(i / rate)
                i += quiet
        i += 1
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    run_dir, scratch = sys.argv[1], sys.argv[2]
    server, display = game_e2e.start_display()
    if not display:
        print("skipped: no Xvfb and no display to play the match on")
        return 77
    try:
        folder = game_e2e.fresh_folder(run_dir, scratch, "mix")
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write(SETTINGS)
        mix = os.path.join(folder, "mix.wav")
        conf = os.path.join(folder, "alsoft.conf")
        with open(conf, "w") as f:
            f.write("[general]\ndrivers = wave\noutput-limiter = false\n[wave]\nfile = %s\n" % mix)
        env = dict(os.environ, DISPLAY=display, ALSOFT_CONF=conf, ALSOFT_DRIVERS="wave")
        slots = []
        for n in range(1, 7):
            slots += ["--slot%d" % n, "AI"]
        game = subprocess.Popen(
            ["./zarnok", "--levels", "classic,desert,ice,lava", "--rounds", "1", "--time-limit", "1",
             "--quit-after", "4", "--seed", "11"] + slots,
            cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        status = game_e2e.wait_exit(game, 240)
        check(status == 0, "the match of four rounds ended by itself (status %s)" % status)
        log = game_e2e.read(os.path.join(folder, "system.log"))
        check(log.count(" results (") == 4, "four results lines")
        check("OpenAL Initilised using" in log, "the sound device opened")
        try:
            rate, chans = mixcheck.read_wav(mix)
        except (OSError, ValueError) as e:
            check(False, "the mix was recorded (%s)" % e)
            return 1
        seconds = len(chans[0]) / rate
        check(seconds > 3, "%.1f s of mix recorded" % seconds)
        peak = max((abs(v) for c in chans for v in c), default=0.0)
        check(peak > 0.05, "the match is heard (peak %.3f)" % peak)
        check(peak < 0.99, "no sample reaches full scale (peak %.3f)" % peak)
        # The end of the file is where the device closed.
        cut = [t for t in hard_stops(chans, len(chans), rate) if t < seconds - 0.2]
        check(not cut, "no sound cut off into silence (at %s s)" % ", ".join("%.2f" % t for t in cut[:5]))
    finally:
        if server:
            server.kill()
            server.wait()
    return 1 if game_e2e.failures else 0


if __name__ == "__main__":
    sys.exit(main())
