#!/usr/bin/env python3
"""What real processes do to a network match: a dedicated host and two headless clients; one
client is stopped past the protocol's silence limit and resumed, then the host is killed.

The resumed client must end at once and cleanly, saying the host let it go (it must never be
taken in again as a new client while it speaks as its old one); the host must log one removal
and let its figure go; the other client must notice the killed host within the silence limit
and end with status 0.
usage: network_faults.py <run dir with zarnok and data/> <scratch dir>
"""
import os
import shutil
import signal
import subprocess
import sys
import time

STOPPED_S = 10  # past the 8 s after which the host drops a silent client
LOST_HOST_WITHIN_S = 15  # the silence limit is 8 s; the rest is for a loaded machine


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def wait_for(condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def main():
    run_dir, scratch = sys.argv[1], sys.argv[2]
    zarnok = os.path.join(run_dir, "zarnok")
    # Ports of this run's own, so parallel checkouts never share them.
    base = 41000 + (os.getpid() % 700) * 10
    folders = {}
    for name in ("host", "stopped", "other"):
        work = os.path.join(scratch, name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        os.symlink(os.path.join(run_dir, "data"), os.path.join(work, "data"))
        folders[name] = work
    logs = {name: os.path.join(work, "system.log") for name, work in folders.items()}

    def start(name, args):
        # A session of its own: a stopped process in a process group that is left orphaned
        # (as a test runner's other children end) would get a hang-up from the kernel.
        return subprocess.Popen([zarnok, "--headless"] + args, cwd=folders[name], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)

    procs = {"host": start("host", ["--host", "--port", str(base), "--wait-for", "2", "--level", "classic",
                                    "--levels", "classic", "--slot1", "AI", "--time-limit", "1", "--rounds", "100"])}
    failed = []

    def check(ok, what):
        print(("ok: " if ok else "FAILED: ") + what)
        if not ok:
            failed.append(what)

    try:
        wait_for(lambda: "waiting for 2 clients" in read(logs["host"]), 10)
        for i, name in enumerate(("other", "stopped")):
            procs[name] = start(name, ["--join", "127.0.0.1", "--port", str(base), "--client-port",
                                       str(base + 1 + i), "--slot1", "AI"])
            # One after the other: the stopped one joins second and its arrival starts the match,
            # so it is stopped while it takes in the whole match it joined.
            wait_for(lambda: "Command line match: joined" in read(logs[name]), 40)
        # The match runs on both clients before anything happens to them.
        time.sleep(2)

        procs["stopped"].send_signal(signal.SIGSTOP)
        time.sleep(STOPPED_S)
        resumed = time.time()
        procs["stopped"].send_signal(signal.SIGCONT)
        try:
            rc = procs["stopped"].wait(timeout=10)
        except subprocess.TimeoutExpired:
            rc = "still running"
        print("resumed client ended %.1f s after it was resumed" % (time.time() - resumed))
        check(rc == 0, "the resumed client ends with status 0 (got %s)" % rc)
        log = read(logs["stopped"])
        check("Command line match: the host has dropped this client; ending" in log,
              "the resumed client says the host let it go")
        host = read(logs["host"])
        check(host.count("is closed; removing it") == 1, "the host removes one client")
        # Let go once: removed, or (the default) handed to the host's computer player.
        check(host.count("is gone; its player") + host.count("lost its connection; a computer player plays") == 1,
              "and lets its figure go once")
        check("sent a message as" not in host, "nobody speaks as another client")
        check(host.count("Connection accepted client") == 2, "the resumed client is not taken in again")

        time.sleep(1)
        procs["host"].kill()
        killed = time.time()
        try:
            rc = procs["other"].wait(timeout=LOST_HOST_WITHIN_S)
        except subprocess.TimeoutExpired:
            rc = "still running"
        print("the other client ended %.1f s after the host was killed" % (time.time() - killed))
        check(rc == 0, "the other client ends with status 0 after the host is killed (got %s)" % rc)
        log = read(logs["other"])
        check("Client: the connection to the host is closed" in log and
              "Command line match: the host is gone; ending" in log, "and says the host is gone")
    finally:
        for p in procs.values():
            if p.poll() is None:
                p.kill()
                p.wait()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
