#!/usr/bin/env python3
"""Four computer players play a whole headless, fast match on every shipped level.

Each run must end by itself with one results line per round in system.log and exit 0.
usage: ai_match.py <run dir with zarnok and data/> <scratch dir>
"""
import os
import shutil
import subprocess
import sys

ROUNDS = 2


def main():
    run_dir, scratch = sys.argv[1], sys.argv[2]
    levels = sorted(f[:-4] for f in os.listdir(os.path.join(run_dir, "data", "levels")) if f.endswith(".ini"))
    if not levels:
        print("no shipped levels found")
        return 1
    failed = 0
    for level in levels:
        work = os.path.join(scratch, level)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        os.symlink(os.path.join(run_dir, "data"), os.path.join(work, "data"))
        cmd = [os.path.join(run_dir, "zarnok"), "--headless", "--fast", "--level", level, "--levels", level,
               "--slot1", "AI", "--slot2", "AI", "--slot3", "AI", "--slot4", "AI",
               "--time-limit", "2", "--rounds", str(ROUNDS), "--quit-after", str(ROUNDS)]
        try:
            done = subprocess.run(cmd, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        except subprocess.TimeoutExpired:
            print(f"{level}: the match did not end within 120 s")
            failed = 1
            continue
        with open(os.path.join(work, "system.log"), errors="replace") as f:
            log = f.read()
        results = [line for line in log.splitlines() if line.startswith("Round ") and " results (" in line]
        print(f"{level}: exit {done.returncode}, {len(results)} results lines")
        for line in results:
            print("  " + line)
        if done.returncode != 0 or len(results) != ROUNDS or any(f"({level})" not in r for r in results):
            print(f"{level}: expected exit 0 and {ROUNDS} results lines for this level")
            failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
