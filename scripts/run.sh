#!/usr/bin/env bash
# Set up, build and start the game from its runnable folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cd build/bin
exec ./zarnok "$@"
