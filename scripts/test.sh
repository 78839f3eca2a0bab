#!/usr/bin/env bash
# Set up, build and run the whole test suite; headless under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
run_ctest() { ctest --test-dir build --output-on-failure -j "$jobs" "$@"; }
if [ -z "${DISPLAY:-}" ]; then
  export -f run_ctest
  export jobs
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c 'run_ctest'
else
  run_ctest
fi
if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh
fi
