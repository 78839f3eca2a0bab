#!/usr/bin/env python3
"""A dedicated host and two joining clients, as separate headless processes, play whole rounds
of computer players through a lossy UDP relay at 0 %, 5 % and 20 % loss.

Every round must end on every peer, both clients must log one board check per round ("board in
step", or the line naming what differs, which is printed), the host's leave must end each client
once, and every process must exit 0.
usage: network_match.py <run dir with zarnok and data/> <scratch dir>
"""
import os
import random
import select
import shutil
import socket
import subprocess
import sys
import threading
import time

# A longer soak by hand: NETWORK_MATCH_ROUNDS=8.
ROUNDS = int(os.environ.get("NETWORK_MATCH_ROUNDS", "2"))
LOSSES = [0.0, 0.05, 0.20]


class Relay(threading.Thread):
    """Forwards datagrams between clients (each on its own front port) and the host, dropping
    each one with the given probability, in both directions."""

    def __init__(self, front_ports, host_port, loss, seed):
        super().__init__(daemon=True)
        self.loss = loss
        self.rng = random.Random(seed)
        self.host = ("127.0.0.1", host_port)
        self.fronts = []
        for p in front_ports:
            front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            front.bind(("127.0.0.1", p))
            back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            back.bind(("127.0.0.1", 0))
            self.fronts.append({"front": front, "back": back, "client": None})
        self.stop = False

    def run(self):
        socks = [s for f in self.fronts for s in (f["front"], f["back"])]
        while not self.stop:
            ready, _, _ = select.select(socks, [], [], 0.05)
            for s in ready:
                data, addr = s.recvfrom(65536)
                for f in self.fronts:
                    if s is f["front"]:
                        f["client"] = addr
                        target, out = self.host, f["back"]
                    elif s is f["back"]:
                        target, out = f["client"], f["front"]
                    else:
                        continue
                    if target and self.rng.random() >= self.loss:
                        out.sendto(data, target)


def results(log):
    return [l for l in log.splitlines() if l.startswith("Round ") and " results (" in l]


def free_ports(count):
    """A run of `count` UDP ports nobody holds now, below the range the system hands out for
    port 0 (so no test that asks for any port is given one of them), starting at a random place
    so two runs at once try different ones."""
    low = 32768
    try:
        low = int(read_text("/proc/sys/net/ipv4/ip_local_port_range").split()[0])
    except (OSError, ValueError, IndexError):
        pass
    rng = random.Random()
    for _ in range(200):
        base = rng.randrange(10000, max(10001, low - count))
        held = []
        try:
            for p in range(base, base + count):
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                held.append(s)
                s.bind(("0.0.0.0", p))
            return base
        except OSError:
            continue
        finally:
            for s in held:
                s.close()
    raise RuntimeError("no run of %i free UDP ports" % count)


def read_text(path):
    with open(path) as f:
        return f.read()


def run_match(run_dir, scratch, loss, base):
    host_port, relay_ports, client_ports = base, [base + 1, base + 2], [base + 3, base + 4]
    relay = Relay(relay_ports, host_port, loss, base)
    relay.start()
    zarnok = os.path.join(run_dir, "zarnok")
    peers = {}
    for name in ("host", "client1", "client2"):
        work = os.path.join(scratch, f"loss{int(loss * 100)}", name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        os.symlink(os.path.join(run_dir, "data"), os.path.join(work, "data"))
        peers[name] = work
    procs = {}
    procs["host"] = subprocess.Popen(
        [zarnok, "--headless", "--host", "--port", str(host_port), "--wait-for", "2", "--level", "classic",
         "--levels", "classic", "--slot1", "AI", "--time-limit", "1", "--rounds", str(ROUNDS),
         "--quit-after", str(ROUNDS)], cwd=peers["host"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    for i, name in enumerate(("client1", "client2")):
        procs[name] = subprocess.Popen(
            [zarnok, "--headless", "--join", "127.0.0.1", "--port", str(relay_ports[i]), "--client-port",
             str(client_ports[i]), "--slot1", "AI"], cwd=peers[name], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
    failed = []
    deadline = time.time() + 240
    for name, p in procs.items():
        try:
            rc = p.wait(timeout=max(1, deadline - time.time()))
        except subprocess.TimeoutExpired:
            p.kill()
            rc = "timeout"
        if rc != 0:
            failed.append(f"{name} ended with {rc}")
    relay.stop = True
    logs = {}
    for name, work in peers.items():
        with open(os.path.join(work, "system.log"), errors="replace") as f:
            logs[name] = f.read()
    tag = f"loss {int(loss * 100)} %"
    host_rounds = results(logs["host"])
    print(f"{tag}: host saw {len(host_rounds)} rounds end")
    if len(host_rounds) != ROUNDS:
        failed.append(f"host ended {len(host_rounds)} rounds, not {ROUNDS}")
    for name in ("client1", "client2"):
        log = logs[name]
        rounds = results(log)
        # The host decides every round: each peer shows the host's results, round by round.
        differ = [(h, c) for h, c in zip(host_rounds, rounds) if h != c]
        for h, c in differ:
            print(f"   host:  {h}\n   {name}: {c}")
        if differ:
            failed.append(f"{name}'s results differ from the host's in {len(differ)} rounds")
        in_step = log.count("board in step")
        out_of_step = [l for l in log.splitlines() if l.startswith("board out of step")]
        left = log.count("Command line match: the host is gone")
        print(f"{tag}: {name} saw {len(rounds)} rounds end, {in_step} board checks in step, "
              f"{len(out_of_step)} out of step, host left {left} time(s)")
        for l in out_of_step:
            print("   " + l)
        if len(rounds) != ROUNDS:
            failed.append(f"{name} ended {len(rounds)} rounds, not {ROUNDS}")
        if in_step + len(out_of_step) != ROUNDS:
            failed.append(f"{name}: {in_step + len(out_of_step)} board checks for {ROUNDS} rounds")
        if left != 1:
            failed.append(f"{name} saw the host leave {left} times")
    for f in failed:
        print(f"{tag}: {f}")
    return not failed


def main():
    run_dir, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    ok = True
    # One match at a time: the three loss levels would compete for the machine's cores.
    for loss in LOSSES:
        ok = run_match(run_dir, scratch, loss, free_ports(5)) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
