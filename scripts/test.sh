#!/usr/bin/env bash
# Set up, build and run the whole test suite; headless under Xvfb when there is no display.
# The fuzz targets run briefly first, so CTest's summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tree builds without a warning; the test build keeps it so.
scripts/setup.sh -DZARNOK_WERROR=ON
scripts/fuzz.sh
jobs=$(nproc 2>/dev/null || echo 2)
ctest_cmd=(ctest --test-dir build --output-on-failure -j "$jobs")
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${ctest_cmd[@]}"
else
  "${ctest_cmd[@]}"
fi
