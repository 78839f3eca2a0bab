#!/usr/bin/env bash
# Checks that every C++ source follows .clang-format; `--fix` formats the ones that do not.
# clang-format 14 (Debian 12's) is the reference: other versions place some breaks differently,
# so with no version 14 at hand the check is skipped (status 77) instead of failing.
set -euo pipefail
cd "$(dirname "$0")/.."

tool=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null 2>&1 &&
     "$candidate" --version | grep -q 'version 14\.'; then
    tool=$candidate
    break
  fi
done
if [ -z "$tool" ]; then
  echo "format check skipped: clang-format 14 is not installed (scripts/setup.sh installs it)"
  exit 77
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find core engine game server tools tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) | sort)
fi

if [ "${1:-}" = "--fix" ]; then
  "$tool" -i "${files[@]}"
  exit 0
fi

# One process for the whole tree: each file that would change is named in a diagnostic line.
mapfile -t differing < <("$tool" --dry-run "${files[@]}" 2>&1 |
                         sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' |
                         sort -u)
if [ ${#differing[@]} -gt 0 ]; then
  echo "These files differ from .clang-format (scripts/check-format.sh --fix formats them):"
  printf '  %s\n' "${differing[@]}"
  exit 1
fi
echo "format check: ${#files[@]} files follow .clang-format"
