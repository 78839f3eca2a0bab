#!/usr/bin/env python3
"""How readable the arena is, measured on the real game's F1 screenshots.

Usage: arena_look.py RUN_DIR SCRATCH_DIR [--report] [--levels a,b] [--docs FOLDER]

For every shipped level the game runs in a 1024 x 768 window at the default antialiasing (2)
with six figures standing on their spawn tiles (keyboard and joystick slots nobody touches), and
F1 saves the frame. On that frame, through the game camera's own projection:
- each figure's body colour is the median of a small window on its chest;
- the floor is the median of the free tiles, the crates of the crate tops, the walls of the
  inner wall tops.
Checked: any two body colours differ by at least 30 in CIEDE2000, each differs from the level's
floor by at least 25, each body colour keeps the hue its name says, and the lightness (CIE L*)
steps floor/crate and crate/wall are at least MIN_LIGHTNESS_STEP on every level.
A seeded fast match of six computer players on two levels, drawn in a window, must also give
the very results of the same match run headless: what is only drawn never changes the game.
--report prints the figures without judging them. --docs FOLDER also plays a short match of six
computer players on each level and saves its F1 frame there as arena_<level>.png (512 x 384).
Skips (status 77, with a line saying why) when there is no Xvfb or xdotool."""
import itertools
import math
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import game_e2e as base  # noqa: E402  (the display, folder, window and key helpers)

LEVELS = ["classic", "desert", "ice", "lava"]
NAMES = ["Yellow", "Green", "Blue", "Cyan", "Red", "Orange"]
# Hue angles (CIELAB h, degrees) each name allows: wide, but no name reaches its neighbour's.
HUES = {"Yellow": (70, 110), "Green": (115, 165), "Blue": (255, 320), "Cyan": (180, 250),
        "Red": (10, 45), "Orange": (45, 70)}
STANDING = ["--slot1", "Left Keyboard", "--slot2", "Right Keyboard", "--slot3", "Joystick 0",
            "--slot4", "Joystick 1", "--slot5", "Joystick 2", "--slot6", "Joystick 3"]
DEFAULT_VIDEO = "[video]\nwidth = 1024\nheight = 768\nfullscreen = 0\nantialiasing = 2\n"
MIN_FIGURE_PAIR = 30.0
MIN_FIGURE_FLOOR = 25.0
MIN_LIGHTNESS_STEP = 15.0

# The game camera (fixed; shake only follows explosions) and the board's measures.
EYE = (0.0, 120.0, -60.0)
TARGET = (0.0, 0.0, -1.0)
FOV, ASPECT = 20.0, 1.33
TILE = 2.54
FIGURE_SCALE = 1.75  # the baker's model size of the figure
FIGURE_TOP = 5.28 * FIGURE_SCALE * 0.5  # the antenna's tip, times the game's scale of the figure
CRATE_TOP, WALL_TOP = 2.2, 2.1


# ---------------------------------------------------------------- colour science
def srgb_to_lab(rgb):
    def lin(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(float(c)) for c in rgb)
    x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883

    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
    fx, fy, fz = f(x), f(y), f(z)
    return (116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz))


def delta_e2000(lab1, lab2):
    L1, a1, b1 = lab1
    L2, a2, b2 = lab2
    c1, c2 = math.hypot(a1, b1), math.hypot(a2, b2)
    cm = (c1 + c2) / 2
    g = 0.5 * (1 - math.sqrt(cm ** 7 / (cm ** 7 + 25 ** 7)))
    a1p, a2p = a1 * (1 + g), a2 * (1 + g)
    c1p, c2p = math.hypot(a1p, b1), math.hypot(a2p, b2)
    h1p = math.degrees(math.atan2(b1, a1p)) % 360 if c1p else 0.0
    h2p = math.degrees(math.atan2(b2, a2p)) % 360 if c2p else 0.0
    dl, dc = L2 - L1, c2p - c1p
    dh = 0.0
    if c1p * c2p:
        dh = h2p - h1p
        if dh > 180:
            dh -= 360
        elif dh < -180:
            dh += 360
    dH = 2 * math.sqrt(c1p * c2p) * math.sin(math.radians(dh / 2))
    lm, cmp_ = (L1 + L2) / 2, (c1p + c2p) / 2
    hm = h1p + h2p
    if c1p * c2p:
        if abs(h1p - h2p) <= 180:
            hm = (h1p + h2p) / 2
        else:
            hm = (h1p + h2p + 360) / 2 if h1p + h2p < 360 else (h1p + h2p - 360) / 2
    t = (1 - 0.17 * math.cos(math.radians(hm - 30)) + 0.24 * math.cos(math.radians(2 * hm))
         + 0.32 * math.cos(math.radians(3 * hm + 6)) - 0.20 * math.cos(math.radians(4 * hm - 63)))
    d_theta = 30 * math.exp(-(((hm - 275) / 25) ** 2))
    rc = 2 * math.sqrt(cmp_ ** 7 / (cmp_ ** 7 + 25 ** 7))
    sl = 1 + 0.015 * (lm - 50) ** 2 / math.sqrt(20 + (lm - 50) ** 2)
    sc = 1 + 0.045 * cmp_
    sh = 1 + 0.015 * cmp_ * t
    rt = -math.sin(math.radians(2 * d_theta)) * rc
    return math.sqrt((dl / sl) ** 2 + (dc / sc) ** 2 + (dH / sh) ** 2 + rt * (dc / sc) * (dH / sh))


def hue(lab):
    return math.degrees(math.atan2(lab[2], lab[1])) % 360


# ---------------------------------------------------------------- screenshots and the camera
class Shot:
    def __init__(self, data):
        self.width, self.height = struct.unpack_from("<HH", data, 12)
        self.data = data

    def pixel(self, x, y):
        at = 18 + ((self.height - 1 - y) * self.width + x) * 4
        return self.data[at + 2], self.data[at + 1], self.data[at]

    def window(self, cx, cy, r):
        """The pixels of a (2r + 1)-square window around (cx, cy), kept inside the picture."""
        cx, cy = int(round(cx)), int(round(cy))
        return [self.pixel(x, y) for y in range(max(0, cy - r), min(self.height, cy + r + 1))
                for x in range(max(0, cx - r), min(self.width, cx + r + 1))]


def median_lab(pixels):
    labs = [srgb_to_lab(p) for p in pixels]
    return tuple(sorted(v[k] for v in labs)[len(labs) // 2] for k in range(3))


def project(p, width, height):
    """Where the game camera shows the world point p, in pixels from the top left."""
    sub = [a - b for a, b in zip(EYE, TARGET)]
    n = math.sqrt(sum(c * c for c in sub))
    back = [c / n for c in sub]
    right = [back[2], 0.0, -back[0]]
    n = math.hypot(right[0], right[2])
    right = [c / n for c in right]
    up = [back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
          back[0] * right[1] - back[1] * right[0]]
    d = [a - b for a, b in zip(p, EYE)]
    x, y, z = (sum(a * b for a, b in zip(d, axis)) for axis in (right, up, back))
    c = 1.0 / math.tan(FOV / 2 * 0.01745)
    nx, ny = c / ASPECT * x / -z, c * y / -z
    return (nx + 1) / 2 * width, (1 - ny) / 2 * height


def read_level(run_dir, name):
    rows, width, length, in_data = [], 0, 0, False
    for line in base.read(os.path.join(run_dir, "data", "levels", name + ".ini")).splitlines():
        if line.startswith("width = "):
            width = int(line[8:])
        elif line.startswith("length = "):
            length = int(line[9:])
        elif line.strip() == "[data]":
            in_data = True
        elif in_data and line.strip():
            rows.append(line.strip())
    return width, length, rows


def tile_position(width, length, col, row):
    return (-(width / 2.0) * TILE + col * TILE, 0.0, -(length / 2.0) * TILE + row * TILE)


def measure(shot, run_dir, name):
    """The level's figures, floor, crates and walls as CIELAB colours on the shot."""
    width, length, rows = read_level(run_dir, name)
    at = lambda col, row, y: project(tuple(a + b for a, b in zip(tile_position(width, length, col, row),
                                                                  (0.0, y, 0.0))), shot.width, shot.height)
    cells = [(col, row, rows[row][col]) for row in range(length) for col in range(width)]
    spawns = [(c, r) for c, r, k in cells if k == "+"]
    # Free floor: cells that never hold a crate, away from a figure's spawn tile.
    floor = [p for c, r, k in cells if k == "." for p in shot.window(*at(c, r, 0.0), 4)]
    floor_lab = median_lab(floor)
    # A figure is what stands out of the floor between its feet and its antenna's tip; its
    # colour is the median of its most colourful third, what the eye takes for its colour.
    figures, heights = [], []
    tile_px = at(1, 0, 0.0)[0] - at(0, 0, 0.0)[0]
    for c, r in spawns[:6]:
        (fx, fy), (tx, ty) = at(c, r, 0.0), at(c, r, FIGURE_TOP)
        half = abs(tile_px) * 0.45
        box = [shot.pixel(x, y) for y in range(int(ty) - 2, int(fy) + 3)
               for x in range(int(fx - half), int(fx + half) + 1)]
        labs = [l for l in map(srgb_to_lab, box) if delta_e2000(l, floor_lab) > 20]
        labs.sort(key=lambda l: -math.hypot(l[1], l[2]))
        top = labs[:max(1, len(labs) // 3)]
        figures.append(tuple(sorted(v[k] for v in top)[len(top) // 2] for k in range(3)))
        heights.append((fy - ty) / abs(tile_px))
    crates = []
    for c, r, k in cells:
        if k in "rd":
            lab = median_lab(shot.window(*at(c, r, CRATE_TOP), 3))
            # A likely-crate cell left free shows the floor there.
            if k == "d" or delta_e2000(lab, floor_lab) > 12:
                crates.append(lab)
    walls = [median_lab(shot.window(*at(c, r, WALL_TOP), 4)) for c, r, k in cells
             if k == "0" and 0 < c < width - 1 and 0 < r < length - 1]
    pick = lambda labs: tuple(sorted(v[k] for v in labs)[len(labs) // 2] for k in range(3))
    return {"figures": figures, "floor": floor_lab, "crate": pick(crates) if crates else None,
            "wall": pick(walls) if walls else None, "crates": len(crates),
            "height": sum(heights) / max(1, len(heights))}


# ---------------------------------------------------------------- running the game
def screenshot(run_dir, scratch, env, name, slots, extra=(), wait=0.0):
    folder = base.fresh_folder(run_dir, scratch, name)
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        # Computer players alone play a round out only when they may win it.
        f.write(DEFAULT_VIDEO + ("[gameoptions]\naiCanWin = 1\n" if wait else ""))
    args = ["--level", name.split("-")[0], "--levels", name.split("-")[0], "--seed", "7", "--rounds", "100", "--time-limit", "5"] + slots + list(extra)
    status, _ = base.run_and_close(folder, env, args, delay=wait)
    data = base.read(os.path.join(folder, "screen0.tga"), "rb")
    if not base.check(status == 0 and len(data) >= 18 + 1024 * 768 * 4,
                      "%s: the game ran and saved a 1024 x 768 screenshot" % name):
        return None
    return Shot(data)


def write_png(path, shot, scale=2):
    """The shot averaged down by `scale`, as an 8-bit RGB PNG."""
    w, h = shot.width // scale, shot.height // scale
    raw, above = bytearray(), bytearray(w * 3)
    for y in range(h):
        row = bytearray()
        for x in range(w):
            px = [shot.pixel(x * scale + i, y * scale + j) for j in range(scale) for i in range(scale)]
            row.extend(sum(p[k] for p in px) // len(px) for k in range(3))
        # Filter "Paeth": each byte less its best-guessing neighbour, which packs far smaller.
        raw.append(4)
        for i, v in enumerate(row):
            a, b, c = (row[i - 3], above[i], above[i - 3]) if i >= 3 else (0, above[i], 0)
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            guess = a if pa <= pb and pa <= pc else b if pb <= pc else c
            raw.append((v - guess) & 0xff)
        above = row

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def fire_coloured(rgb):
    r, g, b = rgb
    return r > 220 and g > 90 and b < 0.6 * g


def fmt(lab):
    return "L*%5.1f a*%6.1f b*%6.1f" % lab


def named(figures):
    """The figures in colour order. Spawn tiles are dealt out at random, so each measured colour
    takes the name whose hue it is nearest, one name each."""
    nominal = [(lo + hi) / 2 for lo, hi in (HUES[n] for n in NAMES)]
    best = None
    for order in itertools.permutations(range(len(figures))):
        cost = sum(min(abs(hue(figures[k]) - nominal[i]), 360 - abs(hue(figures[k]) - nominal[i]))
                   for i, k in enumerate(order))
        if best is None or cost < best[0]:
            best = (cost, order)
    return [figures[k] for k in best[1]] if best else []


def judge(name, m, report):
    figures, floor = named(m["figures"]), m["floor"]
    print("%s: floor %s, crate %s (%i seen), wall %s" % (name, fmt(floor), fmt(m["crate"]) if m["crate"] else "-",
                                                         m["crates"], fmt(m["wall"]) if m["wall"] else "-"))
    pairs = [(delta_e2000(figures[i], figures[j]), NAMES[i], NAMES[j])
             for i in range(len(figures)) for j in range(i + 1, len(figures))]
    closest = min(pairs)
    to_floor = min((delta_e2000(f, floor), NAMES[i]) for i, f in enumerate(figures))
    for i, f in enumerate(figures):
        print("  %-6s %s  hue %5.1f  from the floor %5.1f" % (NAMES[i], fmt(f), hue(f), delta_e2000(f, floor)))
    print("  figures stand %.2f of a tile tall on screen" % m["height"])
    print("  pairs: " + ", ".join("%s/%s %.0f" % (a, b, d) for d, a, b in sorted(pairs)[:5]))
    print("  closest figures: %s/%s %.1f; closest to the floor: %s %.1f"
          % (closest[1], closest[2], closest[0], to_floor[1], to_floor[0]))
    steps = None
    if m["crate"] and m["wall"]:
        steps = (abs(floor[0] - m["crate"][0]), abs(m["crate"][0] - m["wall"][0]))
        print("  lightness steps: floor/crate %.1f, crate/wall %.1f" % steps)
    if report:
        return
    base.check(len(figures) == 6, "%s: six figures measured" % name)
    base.check(closest[0] >= MIN_FIGURE_PAIR, "%s: any two figures differ by %.0f or more (%s/%s: %.1f)"
               % (name, MIN_FIGURE_PAIR, closest[1], closest[2], closest[0]))
    base.check(to_floor[0] >= MIN_FIGURE_FLOOR, "%s: every figure differs from the floor by %.0f or more "
               "(%s: %.1f)" % (name, MIN_FIGURE_FLOOR, to_floor[1], to_floor[0]))
    for i, f in enumerate(figures):
        lo, hi = HUES[NAMES[i]]
        base.check(lo <= hue(f) <= hi, "%s: %s looks %s (hue %.1f, %i-%i)" % (name, NAMES[i], NAMES[i], hue(f), lo, hi))
    if base.check(steps is not None, "%s: crates and walls found on the board" % name):
        base.check(min(steps) >= MIN_LIGHTNESS_STEP, "%s: floor, crates and walls are %.0f or more apart in "
                   "lightness (%.1f, %.1f)" % (name, MIN_LIGHTNESS_STEP, steps[0], steps[1]))


def results_lines(text):
    return [line for line in text.splitlines() if " results (" in line]


def drawn_match_plays_as_headless(run_dir, scratch, env):
    """What is only drawn (marks, splinters, a pickup's hop) must not change the game: the same
    seeded fast rounds give the same results with a window as without one."""
    levels = ["classic", "lava"]
    args = ["--fast", "--levels", ",".join(levels), "--rounds", "1", "--quit-after", str(len(levels)),
            "--time-limit", "1", "--seed", "11"] + [a for i in range(1, 7) for a in ("--slot%i" % i, "AI")]
    results = []
    for name, extra in (("drawn", []), ("headless", ["--headless"])):
        folder = base.fresh_folder(run_dir, scratch, name)
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            # A small window: every frame is drawn with all its looks, just cheaper.
            f.write("[video]\nwidth = 320\nheight = 240\nfullscreen = 0\nantialiasing = 0\n"
                    "[gameoptions]\naiCanWin = 1\naiInStats = 1\n")
        game = subprocess.Popen(["./zarnok"] + extra + args, cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        status = base.wait_exit(game, 240)
        base.check(status == 0, "%s fast match ends by itself with status 0 (got %s)" % (name, status))
        results.append(results_lines(base.read(os.path.join(folder, "system.log"))))
    base.check(len(results[0]) == len(levels) and results[0] == results[1],
               "a drawn fast match plays as the headless one (%r / %r)" % (results[0], results[1]))


def main():
    run_dir, scratch = sys.argv[1], sys.argv[2]
    report = "--report" in sys.argv
    levels = LEVELS
    docs = None
    for i, arg in enumerate(sys.argv):
        if arg == "--levels":
            levels = sys.argv[i + 1].split(",")
        if arg == "--docs":
            docs = os.path.abspath(sys.argv[i + 1])
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("skip: the arena's look needs Xvfb and xdotool")
        return 77
    os.makedirs(scratch, exist_ok=True)
    server, display = base.start_display("1280x1024x24")
    if not display:
        print("skip: no X display could be started")
        return 77
    try:
        env = dict(os.environ, DISPLAY=display, ZARNOK_NO_VSYNC="1", ZARNOK_MESSAGE_ANSWER="yes")
        env.pop("SDL_VIDEODRIVER", None)
        if not report:
            drawn_match_plays_as_headless(run_dir, scratch, env)
        for name in levels:
            shot = still = screenshot(run_dir, scratch, env, name, STANDING)
            if shot:
                judge(name, measure(shot, run_dir, name), report)
            if docs:
                # A few moments of a match; the one showing the most fire goes to the docs.
                playing = [a for i in range(1, 7) for a in ("--slot%i" % i, "AI")]
                best = None
                for k, wait in enumerate((3.5, 4.5, 5.5, 6.5)):
                    shot = screenshot(run_dir, scratch, env, "%s-match%i" % (name, k), playing, wait=wait)
                    if shot:
                        # Fire where the standing figures' frame had none (lava's walls glow).
                        fire = sum(1 for y in range(0, shot.height, 2) for x in range(0, shot.width, 2)
                                   if fire_coloured(shot.pixel(x, y))
                                   and not (still and fire_coloured(still.pixel(x, y))))
                        if best is None or fire > best[0]:
                            best = (fire, shot)
                if best:
                    os.makedirs(docs, exist_ok=True)
                    write_png(os.path.join(docs, "arena_%s.png" % name), best[1])
    finally:
        if server:
            server.kill()
            server.wait()
    if base.failures:
        print("%i check(s) failed" % len(base.failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
