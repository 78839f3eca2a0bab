#!/usr/bin/env python3
"""The game as a player gets it: installed into a prefix, or unpacked from the Debian package.

Usage: check_install.py tree BUILD_DIR SCRATCH_DIR
       check_install.py package BUILD_DIR SCRATCH_DIR
       check_install.py launcher BUILD_DIR SCRATCH_DIR

tree:    cmake --install into a fresh prefix; checks where every file went, validates the desktop
         entry and the AppStream metadata, runs the installed launcher twice headless with a
         fresh XDG_DATA_HOME and a one-round command-line match (the first run makes the player's
         folder and its settings, the second plays what they say), checks nothing was written
         into the prefix, then moves the prefix and checks the player's data link follows it.
package: cpack builds the .debs; checks their file lists and declared dependencies, unpacks the
         game's into a fresh root and starts it from there, headless and with a window.
launcher: the launcher's own rules, in a prefix whose game is a stand-in that reports where it
         runs and what it was given: the player's folder, the data link, the arguments.
Prints a line per check; a missing tool skips its checks with a line saying why."""
import os
import re
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import game_e2e as e2e  # noqa: E402  (shared display and window helpers)

APP_ID = "org.zarnok.Zarnok"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
check = e2e.check
read = e2e.read


def skip(why):
    print("skip " + why, flush=True)


def snapshot(root):
    """Every path under root with what a write would change."""
    seen = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            seen[os.path.relpath(path, root)] = (st.st_mode, st.st_size, st.st_mtime_ns)
        seen[os.path.relpath(folder, root)] = os.lstat(folder).st_mtime_ns
    return seen


def png_size(path):
    data = read(path, "rb")
    if len(data) < 24 or data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def desktop_value(text, key):
    for line in text.splitlines():
        if line.startswith(key + "="):
            return line[len(key) + 1:]
    return None


def check_layout(prefix, share, launcher_dir="bin", installed=None):
    """Where the files of an installation are, below prefix (share is usually prefix/share).
    Under /usr the launcher is in games/, as distributions lay games out."""
    launcher = os.path.join(prefix, launcher_dir, "zarnok")
    game = os.path.join(prefix, "lib", "zarnok", "zarnok")
    for path in (launcher, game):
        check(os.path.isfile(path) and os.access(path, os.X_OK), "%s is an executable file" % path)
    data = os.path.join(share, "zarnok", "data")
    levels = os.path.join(data, "levels")
    check(os.path.isdir(levels) and any(n.endswith(".ini") for n in os.listdir(levels)),
          "the levels are in share/zarnok/data/levels")
    check(os.path.isfile(os.path.join(data, "arial.fnt")), "the baked content is in share/zarnok/data")
    desktop = os.path.join(share, "applications", APP_ID + ".desktop")
    entry = read(desktop)
    # By its full path, so a desktop session whose PATH lacks the prefix's bin/ (~/.local) finds it.
    installed = installed or launcher
    check(desktop_value(entry, "Exec") == installed, "the desktop entry starts the launcher by its full path (%s)"
          % desktop_value(entry, "Exec"))
    icon = desktop_value(entry, "Icon")
    for n in ICON_SIZES:
        path = os.path.join(share, "icons", "hicolor", "%dx%d" % (n, n), "apps", "%s.png" % icon)
        check(png_size(path) == (n, n), "the %dx%d icon named by the desktop entry is a %dx%d PNG" % (n, n, n, n))
    check(os.path.isfile(os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")), "the AppStream metadata")
    check(os.path.isfile(os.path.join(share, "man", "man6", "zarnok.6.gz")), "the manual page")
    docs = os.path.join(share, "doc", "zarnok")
    check(read(os.path.join(docs, "copyright")).startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                                          "copyright-format/1.0/"),
          "the machine-readable copyright file is in share/doc/zarnok")
    check(os.path.isfile(os.path.join(docs, "changelog.gz")), "the changelog is in share/doc/zarnok")
    check("Bitstream" in read(os.path.join(data, "DejaVu-LICENSE.txt")), "the baked fonts carry DejaVu's licence")
    return desktop


def versions(share, version_of_package=None):
    """The version every place shows: the AppStream release, the manual pages' headers and the
    package's own, which must all be one."""
    seen = {}
    metainfo = read(os.path.join(share, "metainfo", APP_ID + ".metainfo.xml"))
    m = re.search(r'<release version="([^"]+)"', metainfo)
    seen["AppStream release"] = m.group(1) if m else None
    folder = os.path.join(share, "man", "man6")
    for name in sorted(os.listdir(folder)):
        r = subprocess.run(["gzip", "-dc", os.path.join(folder, name)], capture_output=True, text=True)
        m = re.match(r'\.TH \S+ \S+ \S+ "Zarnok ([^"]+)"', r.stdout)
        seen[name] = m.group(1) if m else None
    if version_of_package:
        seen["package"] = version_of_package
    check(len(set(seen.values())) == 1 and None not in seen.values(), "one version everywhere: %s" % seen)


def check_manual_pages(share):
    """Every installed page formats without a warning from groff."""
    if not shutil.which("man"):
        skip("man is not installed; the manual pages are not formatted")
        return
    folder = os.path.join(share, "man", "man6")
    for name in sorted(os.listdir(folder)):
        r = subprocess.run(["man", "--warnings", "-l", os.path.join(folder, name)], capture_output=True, text=True,
                           env=dict(os.environ, MANWIDTH="80"))
        # Bold and underlining come as overstrikes when the output is not a terminal.
        text = re.sub(".\b", "", r.stdout)
        check(r.returncode == 0 and "NAME" in text and "OPTIONS" in text and not r.stderr.strip(),
              "man %s formats cleanly%s" % (name, (": " + r.stderr.strip()[:300]) if r.stderr.strip() else ""))


def validate(share, desktop):
    if shutil.which("desktop-file-validate"):
        r = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        check(r.returncode == 0 and not r.stdout.strip(), "desktop-file-validate: %s" % (r.stdout.strip() or "clean"))
    else:
        skip("desktop-file-validate is not installed (desktop-file-utils)")
    if shutil.which("appstreamcli"):
        metainfo = os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")
        r = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True)
        check(r.returncode == 0, "appstreamcli validate: %s" % r.stdout.strip().splitlines()[-1:])
    else:
        skip("appstreamcli is not installed (appstream)")


def run_launcher(launcher, env, cwd, user_folder, args=()):
    """Runs the installed launcher until the game has started, then closes its window the way a
    window manager does. Returns the exit status (None when it had to be killed)."""
    game = subprocess.Popen([launcher, *args], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, start_new_session=True)
    try:
        window = e2e.find_window(env, game, user_folder, 60)
        if not check(window is not None, "the game window appears"):
            return e2e.wait_exit(game, 1)
        for _ in range(3):
            try:
                subprocess.run([sys.executable, os.path.join(HERE, "..", "e2e", "close_window.py"), window],
                               env=env, timeout=10)
            except subprocess.TimeoutExpired:
                pass
            try:
                return game.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        return e2e.wait_exit(game, 1)
    finally:
        if game.poll() is None:
            os.killpg(game.pid, 9)
            game.wait()
        err = game.stderr.read().decode(errors="replace")
        if err.strip():
            print("     launcher said: " + err.strip()[-300:], flush=True)


def player_env(scratch, display):
    """A player with a fresh home; without a display when display is None."""
    env = dict(os.environ, ZARNOK_MESSAGE_ANSWER="yes", ZARNOK_NO_VSYNC="1",
               XDG_DATA_HOME=os.path.join(scratch, "xdg"), HOME=os.path.join(scratch, "home"))
    env.pop("SDL_VIDEODRIVER", None)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    return env


# One short round between two computer players, with no window: the match the command line plays.
MATCH = ["--headless", "--fast", "--level", "classic", "--slot1", "AI", "--slot2", "AI",
         "--time-limit", "1", "--quit-after", "1"]


def run_headless(launcher, env, cwd, args):
    """Runs the installed launcher until the game ends by itself. Returns the exit status (None
    when it had to be killed)."""
    game = subprocess.Popen([launcher, *args], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, start_new_session=True)
    status = e2e.wait_exit(game, 120)
    err = game.stderr.read().decode(errors="replace")
    if status != 0 and err.strip():
        print("     launcher said: " + err.strip()[-300:], flush=True)
    return status


def check_tree(build, scratch):
    prefix = os.path.join(scratch, "prefix")
    r = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True)
    if not check(r.returncode == 0, "cmake --install into a fresh prefix"):
        print(r.stdout[-2000:], r.stderr[-2000:])
        return
    share = os.path.join(prefix, "share")
    desktop = check_layout(prefix, share)
    validate(share, desktop)
    check_manual_pages(share)
    master = os.path.join(prefix, "bin", "zarnok_masterserver")
    r = subprocess.run([master, "--help"], capture_output=True, text=True)
    check(r.returncode == 0 and "--port" in r.stdout, "the installed master server runs and lists its options")
    r = subprocess.run([master, "--version"], capture_output=True, text=True)
    version = r.stdout.split()[-1] if r.returncode == 0 and r.stdout.startswith("zarnok_masterserver ") else None
    check(version is not None, "the master server tells its version (%s)" % r.stdout.strip())
    versions(share, version)
    check(os.path.isfile(os.path.join(share, "man", "man6", "zarnok_masterserver.6.gz")),
          "the master server's manual page")

    env = player_env(scratch, None)
    user = os.path.join(env["XDG_DATA_HOME"], "zarnok")
    log = os.path.join(user, "system.log")
    elsewhere = os.path.join(scratch, "elsewhere")
    os.makedirs(elsewhere)
    before = snapshot(prefix)
    launcher = os.path.join(prefix, "bin", "zarnok")

    print("-- first run: no player folder yet", flush=True)
    status = run_headless(launcher, env, elsewhere, MATCH + ["--mode", "Deathmatch", "--rounds", "1"])
    check(status == 0, "the headless match ends by itself (got %s)" % status)
    check(os.path.islink(os.path.join(user, "data")) and
          os.readlink(os.path.join(user, "data")) == os.path.join(prefix, "share", "zarnok", "data"),
          "the player's folder links the installed data")
    check("Round 1 results (classic): " in read(log), "system.log in the player's folder has the round's results")
    settings = os.path.join(user, "settings.ini")
    text = read(settings)
    check("[video]" in text and "roundsPerMap = " in text and "gameMode = " in text,
          "the first run writes settings.ini with the defaults")
    check(os.listdir(elsewhere) == [], "nothing is written where the launcher was started")

    print("-- second run: the settings of the first are read", flush=True)
    text = re.sub(r"^roundsPerMap = .*$", "roundsPerMap = 3", text, flags=re.M)
    text = re.sub(r"^gameMode = .*$", "gameMode = Tag Team", text, flags=re.M)
    with open(settings, "w") as f:
        f.write(text)
    # As the desktop starts it: the entry's command, with a PATH that lacks the prefix.
    desktop_env = dict(env, PATH="/usr/bin:/bin")
    status = run_headless(desktop_value(read(desktop), "Exec"), desktop_env, elsewhere, MATCH)
    check(status == 0, "the headless match ends by itself (got %s)" % status)
    check("Command line match: classic, Tag Team, 2 players, 3 rounds per level" in read(log),
          "the match plays the mode and rounds stored by the first run")
    check(snapshot(prefix) == before, "nothing under the prefix was written or changed")

    print("-- the installation moves: the player's data link follows", flush=True)
    moved = os.path.join(scratch, "moved")
    os.rename(prefix, moved)
    status = run_headless(os.path.join(moved, "bin", "zarnok"), env, elsewhere, MATCH)
    check(status == 0, "the moved installation plays and ends normally (got %s)" % status)
    check(os.readlink(os.path.join(user, "data")) == os.path.join(moved, "share", "zarnok", "data"),
          "the data link points at the moved installation")


def check_package(build, scratch):
    for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps"):
        if not shutil.which(tool):
            skip("%s is not installed; the package cannot be built here" % tool)
            return
    out = os.path.join(scratch, "package")
    r = subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
                       capture_output=True, text=True)
    debs = sorted((n for n in os.listdir(out) if n.endswith(".deb")) if os.path.isdir(out) else [],
                  key=lambda n: n.split("_")[0])
    names = [d.split("_")[0] for d in debs]
    if not check(r.returncode == 0 and names == ["zarnok", "zarnok-masterserver"],
                 "cpack writes the game's and the master server's packages (%s)" % debs):
        print(r.stdout[-2000:], r.stderr[-2000:])
        return
    deb = os.path.join(out, debs[0])
    game_paths = ["./usr/games/zarnok", "./usr/lib/zarnok/zarnok", "./usr/share/doc/zarnok/copyright",
                  "./usr/share/doc/zarnok/changelog.gz", "./usr/share/zarnok/data/arial.fnt",
                  "./usr/share/applications/%s.desktop" % APP_ID,
                  "./usr/share/metainfo/%s.metainfo.xml" % APP_ID,
                  "./usr/share/icons/hicolor/256x256/apps/%s.png" % APP_ID,
                  "./usr/share/icons/hicolor/16x16/apps/%s.png" % APP_ID,
                  "./usr/share/man/man6/zarnok.6.gz"]
    master_paths = ["./usr/bin/zarnok_masterserver", "./usr/share/man/man6/zarnok_masterserver.6.gz",
                    "./usr/lib/systemd/system/zarnok-masterserver.service",
                    "./usr/share/doc/zarnok-masterserver/copyright", "./usr/share/doc/zarnok-masterserver/changelog.gz"]
    # (package, paths it holds, paths it must not hold, libraries it depends on, ones it must not)
    expected = [
        (debs[0], game_paths, master_paths, ["libsdl2", "libopenal", "libvorbisfile", "libgl1-mesa-dri", "libc6"],
         ["libpq", "libmicrohttpd", "libsqlite3"]),
        (debs[1], master_paths, game_paths, ["libmicrohttpd", "libsqlite3", "libpq", "libc6"],
         ["libsdl2", "libopenal", "libgl1-mesa-dri"]),
    ]
    for name, holds, lacks, needs, avoids in expected:
        path = os.path.join(out, name)
        listing = subprocess.run(["dpkg-deb", "-c", path], capture_output=True, text=True).stdout
        paths = {line.split()[5] for line in listing.splitlines() if len(line.split()) >= 6}
        missing = [p for p in holds if p not in paths]
        check(not missing, "%s holds its files (missing: %s)" % (name, missing))
        extra = [p for p in lacks if p in paths]
        check(not extra, "%s holds none of the other package's files (has: %s)" % (name, extra))
        field = lambda key: subprocess.run(["dpkg-deb", "-f", path, key], capture_output=True,
                                           text=True).stdout.strip()
        section = "net" if name.startswith("zarnok-masterserver") else "games"
        check(field("Section") == section, "%s is in section %s" % (name, section))
        depends = field("Depends")
        check(all(lib in depends for lib in needs) and not any(lib in depends for lib in avoids),
              "%s depends on %s and not on %s (%s)" % (name, needs, avoids, depends))

    root = os.path.join(scratch, "root")
    r = subprocess.run(["dpkg-deb", "-x", deb, root], capture_output=True, text=True)
    if not check(r.returncode == 0, "the package unpacks"):
        return
    check_layout(os.path.join(root, "usr"), os.path.join(root, "usr", "share"), "games", "/usr/games/zarnok")
    version = subprocess.run(["dpkg-deb", "-f", deb, "Version"], capture_output=True, text=True).stdout.strip()
    versions(os.path.join(root, "usr", "share"), version)
    lint(out, debs)
    launcher = os.path.join(root, "usr", "games", "zarnok")
    env = player_env(scratch, None)
    user = os.path.join(env["XDG_DATA_HOME"], "zarnok")
    status = run_headless(launcher, env, scratch, MATCH)
    check(status == 0, "the game from the package plays a headless match in a clean folder (got %s)" % status)
    check(os.path.isfile(os.path.join(user, "settings.ini")), "its settings are in the player's folder")

    # As a player starts it from the menu: with a window.
    if not shutil.which("xdotool"):
        skip("the windowed start needs xdotool to find the window")
        return
    server, display = e2e.start_display()
    if display is None:
        skip("no X display for the windowed start (Xvfb is not installed and DISPLAY is unset)")
        return
    try:
        status = run_launcher(launcher, player_env(scratch, display), scratch, user)
        check(status == 0, "the game from the package opens its window and closes normally (got %s)" % status)
    finally:
        if server:
            server.terminate()
            server.wait()


def lint(out, debs):
    """lintian finds no error in either package (its warnings and notes are printed)."""
    if not shutil.which("lintian"):
        skip("lintian is not installed; the packages are not checked against Debian's rules")
        return
    for name in debs:
        r = subprocess.run(["lintian", "--tag-display-limit", "0", os.path.join(out, name)], capture_output=True,
                           text=True)
        tags = [l for l in r.stdout.splitlines() if re.match(r"^[EWIPX]: ", l)]
        errors = [l for l in tags if l.startswith("E: ")]
        for l in tags:
            if not l.startswith("E: "):
                print("     lintian: " + l, flush=True)
        check(not errors and r.returncode == 0, "lintian finds no error in %s%s" % (name, errors and ": %s" % errors))


STAND_IN = """#!/bin/sh
pwd
for a in "$@"; do echo "arg:$a"; done
"""


def check_launcher(build, scratch):
    prefix = os.path.join(scratch, "prefix")
    for sub in ("bin", "lib/zarnok", "share/zarnok/data"):
        os.makedirs(os.path.join(prefix, sub))
    launcher = os.path.join(prefix, "bin", "zarnok")
    shutil.copy(os.path.join(build, "dist", "zarnok"), launcher)
    os.chmod(launcher, 0o755)
    game = os.path.join(prefix, "lib", "zarnok", "zarnok")
    with open(game, "w") as f:
        f.write(STAND_IN)
    os.chmod(game, 0o755)
    data = os.path.join(prefix, "share", "zarnok", "data")
    caller = os.path.join(scratch, "caller")
    os.makedirs(os.path.join(caller, "mods"))
    home = os.path.join(scratch, "home")
    xdg = os.path.join(scratch, "xdg")

    def run(env_changes, args=(), cwd=caller, exe=launcher):
        env = {k: v for k, v in os.environ.items() if k not in ("XDG_DATA_HOME", "HOME")}
        env.update({k: v for k, v in env_changes.items() if v is not None})
        r = subprocess.run([exe, *args], cwd=cwd, env=env, capture_output=True, text=True)
        lines = r.stdout.splitlines()
        return r.returncode, (lines[0] if lines else None), [l[4:] for l in lines if l.startswith("arg:")], r.stderr

    user = os.path.join(xdg, "zarnok")
    # (what, environment, arguments, expected folder, expected arguments)
    cases = [
        ("arguments are passed on as they are", {"XDG_DATA_HOME": xdg, "HOME": home},
         ["--mode", "Tag Team", "--level=classic", ""], user, ["--mode", "Tag Team", "--level=classic", ""]),
        ("a relative data folder is taken from where the launcher started", {"XDG_DATA_HOME": xdg, "HOME": home},
         ["mods", "--fast", "mods"], user, [os.path.join(caller, "mods"), "--fast", "mods"]),
        ("a first argument that names no folder is left as it is", {"XDG_DATA_HOME": xdg},
         ["no-such-folder"], user, ["no-such-folder"]),
        ("a relative XDG_DATA_HOME is ignored", {"XDG_DATA_HOME": "rel", "HOME": home},
         ["/abs"], os.path.join(home, ".local", "share", "zarnok"), ["/abs"]),
        ("without XDG_DATA_HOME the folder is under HOME", {"HOME": home},
         [], os.path.join(home, ".local", "share", "zarnok"), []),
    ]
    for what, env, args, folder, expected in cases:
        status, cwd, got, err = run(env, args)
        check(status == 0 and cwd == folder and got == expected,
              "%s (status %s, ran in %s with %s%s)" % (what, status, cwd, got, ", said " + err.strip() if err.strip() else ""))
        check(os.path.realpath(os.path.join(folder, "data")) == os.path.realpath(data),
              "  and %s/data links the installed data" % folder)
    check(not os.path.exists(os.path.join(caller, "rel")), "nothing is made below a relative XDG_DATA_HOME")

    status, cwd, _, err = run({})
    check(status == 1 and cwd is None and "HOME" in err, "no HOME and no XDG_DATA_HOME: an error, no game (%r)" % err.strip())

    # A link left by an installation that moved is pointed here; a player's own folder stays.
    os.remove(os.path.join(user, "data"))
    os.symlink(os.path.join(scratch, "gone"), os.path.join(user, "data"))
    run({"XDG_DATA_HOME": xdg})
    check(os.readlink(os.path.join(user, "data")) == data, "a stale data link is pointed at this installation")
    own = os.path.join(home, ".local", "share", "zarnok", "data")
    os.remove(own)
    os.makedirs(own)
    status, cwd, _, err = run({"HOME": home})
    check(status == 0 and os.path.isdir(own) and not os.path.islink(own) and "not a link" in err,
          "a real data folder is the player's own: kept, with a note (%r)" % err.strip())

    # Started through a link on the PATH, the launcher still finds its installation.
    link_dir = os.path.join(scratch, "path")
    os.makedirs(link_dir)
    os.symlink(launcher, os.path.join(link_dir, "zarnok"))
    status, cwd, _, _ = run({"XDG_DATA_HOME": xdg}, exe=os.path.join(link_dir, "zarnok"))
    check(status == 0 and cwd == user, "a link to the launcher starts the same installation")

    os.remove(game)
    status, cwd, _, err = run({"XDG_DATA_HOME": xdg})
    check(status == 1 and cwd is None and "incomplete" in err, "no game binary: an error (%r)" % err.strip())


def main():
    mode, build, scratch = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    {"tree": check_tree, "package": check_package, "launcher": check_launcher}[mode](build, scratch)
    failures = e2e.failures
    print("all checks passed" if not failures else "%i checks failed" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
