#!/usr/bin/env python3
"""Network match soak: the real program as a headless host and N headless clients with computer
players, each client behind a UDP relay of its own that drops, delays and reorders datagrams.

For every setting (loss, delay range) one match per game mode is played over every level of the
rotation, M rounds per level, and one line is printed:

  network_match: loss=5% delay=100-300ms rounds=8 client_rounds=16 checks_in_step=100.0%
                 results_agree=100.0% crashes=0 hangs=0 sanitizer_reports=0 failures=0 restarts=0

rounds: rounds the hosts ended; checks_in_step: the clients' "board in step" lines among all
their board checks (a round with no check counts as out of step); results_agree: the clients'
"Round N results (level): ..." lines equal to the host's, over every host round and client;
crashes: processes ended by a signal or with a sanitizer report; restarts: matches played
again because a peer could not bind its port or its join was refused at once (the client's log
cannot tell the two apart; the abandoned match's folder stays); hangs: processes that had to
be killed (a host that did not end in time, a client still running 30 s after its host ended;
with gdb installed, the folder of each keeps its threads' stacks in "hang-stacks.txt");
failures: other non-zero exits. Every datagram is delayed by a time drawn from the delay range,
so a range reorders them.

Run with --client-binary pointing at a build with AddressSanitizer to run the clients under it
(see README.md, "Network match soak"). Logs stay in the scratch folder (printed at the start).
"""
import argparse
import glob
import heapq
import os
import random
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

MODES = ["Deathmatch", "Tag Team"]
CLIENT_GRACE = 30.0
SANITIZER = re.compile(r"ERROR: (Address|Leak|Memory|Thread)Sanitizer|runtime error:")


class Relay(threading.Thread):
    """Forwards datagrams between each client (on a front port of its own) and the host, both
    ways, dropping each with probability `loss` and holding each for a time drawn from
    [delay_low, delay_high] seconds."""

    def __init__(self, clients, host_port, loss, delay_low, delay_high, seed):
        super().__init__(daemon=True)
        self.loss, self.low, self.high = loss, delay_low, delay_high
        self.rng = random.Random(seed)
        self.host = ("127.0.0.1", host_port)
        self.fronts = []
        for _ in range(clients):
            front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            front.bind(("127.0.0.1", 0))
            back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            back.bind(("127.0.0.1", 0))
            self.fronts.append({"front": front, "back": back, "client": None})
        self.ports = [f["front"].getsockname()[1] for f in self.fronts]
        self.queue = []
        self.sequence = 0
        self.stop = False

    def send_later(self, out, data, target):
        if self.rng.random() < self.loss:
            return
        due = time.monotonic() + self.rng.uniform(self.low, self.high)
        self.sequence += 1
        heapq.heappush(self.queue, (due, self.sequence, out, data, target))

    def run(self):
        socks = [s for f in self.fronts for s in (f["front"], f["back"])]
        while not self.stop:
            now = time.monotonic()
            while self.queue and self.queue[0][0] <= now:
                _, _, out, data, target = heapq.heappop(self.queue)
                try:
                    out.sendto(data, target)
                except OSError:
                    pass
            wait = 0.05 if not self.queue else max(0.0, min(0.05, self.queue[0][0] - now))
            ready, _, _ = select.select(socks, [], [], wait)
            for s in ready:
                try:
                    data, addr = s.recvfrom(65536)
                except OSError:
                    continue
                for f in self.fronts:
                    if s is f["front"]:
                        f["client"] = addr
                        self.send_later(f["back"], data, self.host)
                    elif s is f["back"] and f["client"]:
                        self.send_later(f["front"], data, f["client"])
        for s in socks:
            s.close()


def ephemeral_range():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(v) for v in f.read().split())
            return low, high
    except (OSError, ValueError):
        return 32768, 60999


class Ports:
    """Hands out UDP ports for the peers to bind themselves. A port the OS picked and let go may
    be picked again for any socket on the machine before the peer binds it, so these come from
    below the OS's own range (which it never hands out by itself), each probed free and claimed
    with a file of its own in a shared folder, so soaks running at once never hand out the same
    one; a claim whose process has gone is taken over. Another program binding the same port
    between probe and bind is still possible; a match whose peer could not bind is played again."""

    RESERVED = {6464, 6465, 6466}
    CLAIMS = os.path.join(tempfile.gettempdir(), "zarnok-soak-ports")

    def __init__(self, seed):
        self.rng = random.Random(seed ^ os.getpid())
        self.low = 10000
        self.high = min(ephemeral_range()[0], 65536) - 1
        self.mine = set()
        self.lock = threading.Lock()
        os.makedirs(self.CLAIMS, exist_ok=True)

    def take(self):
        with self.lock:
            for _ in range(1000):
                port = self.rng.randint(self.low, self.high)
                if port in self.mine or port in self.RESERVED or not self.claim(port):
                    continue
                if not self.free(port):
                    self.release(port)
                    continue
                self.mine.add(port)
                return port
        raise RuntimeError("no free UDP port below the ephemeral range")

    def claim(self, port):
        path = os.path.join(self.CLAIMS, str(port))
        for _ in range(2):
            try:
                fd = os.open(path, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)
            except FileExistsError:
                try:
                    with open(path) as f:
                        owner = int(f.read().strip() or "0")
                    os.kill(owner, 0)
                    return False
                except (OSError, ValueError):
                    # Its soak has gone (or the claim is half written): the port is free to claim.
                    try:
                        os.unlink(path)
                    except OSError:
                        pass
                    continue
            with os.fdopen(fd, "w") as f:
                f.write(str(os.getpid()))
            return True
        return False

    def release(self, port):
        with self.lock:
            self.mine.discard(port)
            try:
                os.unlink(os.path.join(self.CLAIMS, str(port)))
            except OSError:
                pass

    @staticmethod
    def free(port):
        for address in ("0.0.0.0", "127.0.0.1"):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                s.bind((address, port))
            except OSError:
                return False
            finally:
                s.close()
        return True


def results_lines(log):
    return [l for l in log.splitlines() if l.startswith("Round ") and " results (" in l]


class Match:
    """One host and its clients playing one mode over the rotation."""

    def __init__(self, args, run_dir, work_dir, mode, loss, delay, seed, ports):
        self.args, self.mode = args, mode
        self.work_dir, self.seed = work_dir, seed
        self.rounds = len(args.levels) * args.rounds
        self.ports = ports
        host_port = ports.take()
        self.ports_taken = [host_port]
        self.relay = Relay(args.clients, host_port, loss, delay[0] / 1000.0, delay[1] / 1000.0, seed)
        self.peers = {}
        for name in ["host"] + [f"client{i + 1}" for i in range(args.clients)]:
            work = os.path.join(work_dir, name)
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            os.symlink(os.path.join(run_dir, "data"), os.path.join(work, "data"))
            self.peers[name] = work
        host = [args.host_binary, "--headless", "--host", "--port", str(host_port), "--wait-for",
                str(args.clients), "--levels", ",".join(args.levels), "--mode", mode, "--rounds",
                str(args.rounds), "--time-limit", str(args.time_limit), "--quit-after", str(self.rounds),
                "--seed", str(seed)]
        for slot in range(args.host_players):
            host += [f"--slot{slot + 1}", "AI"]
        self.commands = {"host": host}
        for i in range(args.clients):
            client_port = ports.take()
            self.ports_taken.append(client_port)
            self.commands[f"client{i + 1}"] = [
                args.client_binary, "--headless", "--join", "127.0.0.1", "--port", str(self.relay.ports[i]),
                "--client-port", str(client_port), "--slot1", "AI", "--seed", str(seed + i + 1)]
        self.procs = {}
        self.status = {}
        self.clashed = False

    def start(self):
        self.relay.start()
        env = dict(os.environ)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0")
        for name, command in self.commands.items():
            work = self.peers[name]
            self.procs[name] = subprocess.Popen(
                command, cwd=work, env=env, stdin=subprocess.DEVNULL,
                stdout=open(os.path.join(work, "stdout.txt"), "w"),
                stderr=open(os.path.join(work, "stderr.txt"), "w"))
            if name == "host":
                self.await_host(self.procs[name])
        # Every round may run to its time limit; the start and the level changes take a while.
        self.started = time.monotonic()
        self.host_deadline = self.started + self.rounds * (self.args.time_limit * 60 + 30) + 60
        self.client_deadline = None

    def await_host(self, host):
        """The clients join once the host listens: a join that comes first is refused at once
        (and would look like a port that was taken)."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and host.poll() is None:
            log = self.read("host", "system.log")
            if "Command line match: waiting for" in log or "Failed to start the server" in log:
                return
            time.sleep(0.1)

    def port_clash(self):
        """A host that could not bind its game port, or a client its own, says so at once in its
        log ("Failed at bind" alone is the LAN search port, which every peer on the machine
        shares and the match does without)."""
        for name in self.procs:
            lines = self.read(name, "system.log").splitlines()
            if name == "host" and any(l.startswith("Failed to start the server") for l in lines):
                return True
            if name != "host" and "Failed to connect" in lines:
                return True
        return False

    def release_ports(self):
        for port in self.ports_taken:
            self.ports.release(port)
        self.ports_taken = []

    def abandon(self):
        for p in self.procs.values():
            if p.poll() is None:
                p.kill()
            p.wait()
        self.relay.stop = True
        self.relay.join()
        self.release_ports()

    def poll(self):
        """True once every process has ended (or was killed)."""
        now = time.monotonic()
        # Binding happens in the first seconds; a clash ends the match before it counts.
        if now - self.started < 20 and self.port_clash():
            self.clashed = True
            self.abandon()
            return True
        for name, p in self.procs.items():
            if name in self.status:
                continue
            rc = p.poll()
            if rc is not None:
                self.status[name] = rc
                continue
            late = now > self.host_deadline if name == "host" else (
                self.client_deadline is not None and now > self.client_deadline) or now > self.host_deadline + CLIENT_GRACE
            if late:
                self.record_stacks(name, p.pid)
                p.kill()
                p.wait()
                self.status[name] = "hang"
        if "host" in self.status and self.client_deadline is None:
            self.client_deadline = now + CLIENT_GRACE
        done = len(self.status) == len(self.procs)
        if done:
            self.relay.stop = True
            self.relay.join()
            self.release_ports()
        return done

    def record_stacks(self, name, pid):
        """Where a hung process stands, for its folder's "hang-stacks.txt" (when gdb is there)."""
        if not shutil.which("gdb"):
            return
        with open(os.path.join(self.peers[name], "hang-stacks.txt"), "w") as out:
            try:
                subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"], stdout=out,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=60)
            except subprocess.TimeoutExpired:
                pass

    def read(self, name, file):
        try:
            with open(os.path.join(self.peers[name], file), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def tally(self, total, verbose):
        host_results = results_lines(self.read("host", "system.log"))
        total["rounds"] += len(host_results)
        for name, rc in self.status.items():
            reports = len(SANITIZER.findall(self.read(name, "stderr.txt")))
            total["sanitizer_reports"] += reports
            if rc == "hang":
                total["hangs"] += 1
            elif (isinstance(rc, int) and rc < 0) or reports:
                total["crashes"] += 1
            elif rc != 0:
                total["failures"] += 1
            if rc != 0 and verbose:
                print(f"   {self.mode}: {name} ended with {rc} ({self.peers[name]})", file=sys.stderr)
        for name in self.procs:
            if name == "host":
                continue
            log = self.read(name, "system.log")
            mine = results_lines(log)
            total["client_rounds"] += len(mine)
            in_step = log.count("board in step")
            out_of_step = [l for l in log.splitlines() if l.startswith("board out of step")]
            total["checks_in_step"] += in_step
            # A round the client played without a board check is as good as one out of step.
            total["checks"] += max(in_step + len(out_of_step), len(host_results))
            for i, line in enumerate(host_results):
                total["results"] += 1
                if i < len(mine) and mine[i] == line:
                    total["results_agree"] += 1
                elif verbose:
                    print(f"   {self.mode}: {name} differs: host \"{line}\", client \""
                          f"{mine[i] if i < len(mine) else '(none)'}\"", file=sys.stderr)
            if verbose:
                for l in out_of_step:
                    print(f"   {self.mode}: {name}: {l}", file=sys.stderr)


def percent(part, whole):
    return f"{100.0 * part / whole:.1f}%" if whole else "n/a"


def run_setting(args, run_dir, scratch, loss, delay, index, ports):
    tag = f"loss{int(round(loss * 100))}_delay{delay[0]}-{delay[1]}"
    total = dict.fromkeys(["rounds", "client_rounds", "checks", "checks_in_step", "results",
                           "results_agree", "crashes", "hangs", "sanitizer_reports", "failures", "restarts"], 0)
    pending = []
    for repeat in range(args.repeat):
        for m, mode in enumerate(args.modes):
            work = os.path.join(scratch, tag, f"{mode.replace(' ', '')}{repeat + 1}")
            pending.append((work, mode, args.seed + 1000 * index + 100 * repeat + 10 * m, 1))
    running = []
    while pending or running:
        while pending and len(running) < args.parallel:
            work, mode, seed, attempt = pending.pop(0)
            match = Match(args, run_dir, work, mode, loss, delay, seed, ports)
            match.attempt = attempt
            match.start()
            running.append(match)
        time.sleep(0.5)
        for match in [m for m in running if m.poll()]:
            running.remove(match)
            if match.clashed and match.attempt < 5:
                total["restarts"] += 1
                print(f"   {match.mode}: a peer could not bind its port or was refused at its join "
                      f"({match.work_dir}); playing the match again on other ports", file=sys.stderr)
                pending.insert(0, (f"{match.work_dir}-again{match.attempt}", match.mode, match.seed,
                                   match.attempt + 1))
                continue
            match.tally(total, args.verbose)
    shown_delay = f"{delay[0]}-{delay[1]}ms" if delay[0] != delay[1] else f"{delay[0]}ms"
    print(f"network_match: loss={loss * 100:g}% delay={shown_delay} rounds={total['rounds']} "
          f"client_rounds={total['client_rounds']} "
          f"checks_in_step={percent(total['checks_in_step'], total['checks'])} "
          f"results_agree={percent(total['results_agree'], total['results'])} "
          f"crashes={total['crashes']} hangs={total['hangs']} "
          f"sanitizer_reports={total['sanitizer_reports']} failures={total['failures']} "
          f"restarts={total['restarts']}", flush=True)
    return total


def parse_setting(text):
    """"LOSS" or "LOSS:DELAY" or "LOSS:LOW-HIGH"; loss in percent, delays in milliseconds."""
    loss, _, delay = text.partition(":")
    low, _, high = (delay or "0").partition("-")
    low = int(low)
    high = int(high) if high else low
    if not 0 <= float(loss) <= 100 or low < 0 or high < low:
        raise argparse.ArgumentTypeError(f"not a setting: {text}")
    return float(loss) / 100.0, (low, high)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--run-dir", default=os.environ.get("ZARNOK_RUN_DIR", os.path.join(here, "..", "bin")),
                        help="folder with zarnok and data/ (default: the build's bin/)")
    parser.add_argument("--client-binary", help="the clients' program (e.g. a build with -fsanitize=address)")
    parser.add_argument("--host-binary", help="the host's program (default: zarnok in the run folder)")
    parser.add_argument("--clients", type=int, default=2)
    parser.add_argument("--host-players", type=int, default=1, help="computer players on the host (0: dedicated)")
    parser.add_argument("--rounds", type=int, default=1, help="rounds per level and mode")
    parser.add_argument("--repeat", type=int, default=1, help="matches per mode and setting")
    parser.add_argument("--time-limit", type=int, default=1, help="minutes a round")
    parser.add_argument("--levels", help="comma-separated rotation (default: every level in data/levels/)")
    parser.add_argument("--modes", default=",".join(MODES), help="comma-separated game modes (default: both)")
    parser.add_argument("--parallel", type=int, default=2, help="matches played at once")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--scratch", help="folder for the peers' working folders (default: a new temporary one)")
    parser.add_argument("--verbose", action="store_true", help="name every difference and failed process")
    parser.add_argument("settings", nargs="*", type=parse_setting,
                        help="LOSS[:LOW[-HIGH]] in percent and ms (default: 0 5 20 0:100-300)")
    args = parser.parse_args()
    run_dir = os.path.abspath(args.run_dir)
    args.host_binary = os.path.abspath(args.host_binary or os.path.join(run_dir, "zarnok"))
    args.client_binary = os.path.abspath(args.client_binary or os.path.join(run_dir, "zarnok"))
    if not 1 <= args.clients <= 5 or not 0 <= args.host_players <= 6 - args.clients:
        parser.error("1 to 5 clients, and no more than six figures in all")
    args.modes = [m for m in args.modes.split(",") if m]
    if args.levels:
        args.levels = [l for l in args.levels.split(",") if l]
    else:
        args.levels = sorted(os.path.splitext(os.path.basename(p))[0]
                             for p in glob.glob(os.path.join(run_dir, "data", "levels", "*.ini")))
    if not args.levels:
        parser.error(f"no levels in {run_dir}/data/levels")
    settings = args.settings or [parse_setting(s) for s in ("0", "5", "20", "0:100-300")]
    scratch = args.scratch or tempfile.mkdtemp(prefix="network_match_")
    os.makedirs(scratch, exist_ok=True)
    print(f"network_match: {args.clients} clients, {args.host_players} host players, levels "
          f"{','.join(args.levels)}, {args.rounds} round(s) each, modes {', '.join(args.modes)}; logs in {scratch}",
          flush=True)
    ports = Ports(args.seed)
    bad = 0
    for i, (loss, delay) in enumerate(settings):
        total = run_setting(args, run_dir, scratch, loss, delay, i, ports)
        bad += total["crashes"] + total["hangs"] + total["sanitizer_reports"]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
