#!/bin/sh
# The viewer reads a data folder given on its command line: a copy of the baked data in another
# place renders the same arena picture as the build's own folder.
# usage: viewer_data_folder.sh <viewer> <run dir> <scratch dir>
set -e
viewer=$1 run=$2 scratch=$3
if [ -z "$DISPLAY" ]; then
    echo "no display: the viewer needs one (run under xvfb-run)"
    exit 77
fi
rm -rf "$scratch"
mkdir -p "$scratch/copy" "$scratch/own" "$scratch/copied"
cp -r "$run/data" "$scratch/copy/data"
"$viewer" "$scratch/own" classic > "$scratch/own.log"
# Relative to where it is started, as a user would type it.
(cd "$scratch" && "$viewer" --data copy/data copied classic > copied.log)
cmp "$scratch/own/arena_classic.tga" "$scratch/copied/arena_classic.tga"
# A folder that is not there is refused with a message, not drawn from somewhere else.
if "$viewer" --data "$scratch/missing" "$scratch/copied" classic 2> "$scratch/missing.log"; then
    echo "viewer accepted a missing data folder"
    exit 1
fi
grep -q "no data folder" "$scratch/missing.log"
echo "viewer reads the copied data folder"
