#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and fuzzes each briefly from its seed
# corpus. FUZZ_SECONDS sets the time per target (default 10), FUZZ_TARGETS the targets (names as in
# fuzz/fuzz_<name>.cpp, default all), FUZZ_JOBS the build's jobs (default all processors). Every
# sanitizer finding ends the target's run and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${FUZZ_SECONDS:-10}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
ls fuzz/fuzz_*.cpp >/dev/null 2>&1 || { echo "no fuzz targets"; exit 0; }
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZARNOK_FUZZ=ON -DZARNOK_WERROR=ON -DZARNOK_TESTS=OFF -DZARNOK_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=all" >/dev/null
# Undefined behaviour would otherwise be printed and the run carried on to a pass.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1}
if [ -n "${FUZZ_TARGETS:-}" ]; then
  sources=$(for t in $FUZZ_TARGETS; do echo "fuzz/fuzz_$t.cpp"; done)
else
  sources=$(ls fuzz/fuzz_*.cpp)
fi
cmake --build build-fuzz -j "$jobs" --target $(for s in $sources; do basename "$s" .cpp; done)
failed=0
for src in $sources; do
  stem=$(basename "$src" .cpp)
  name=${stem#fuzz_}
  work=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/"
  echo "fuzzing $name for ${seconds}s"
  run=$(mktemp -d)
  if ! (cd "$run" && "$root/build-fuzz/fuzz/$stem" -max_total_time="$seconds" -max_len=65536 \
        -rss_limit_mb=1024 -timeout=10 "$work" > "$work.log" 2>&1); then
    echo "fuzz target $name failed:"; tail -40 "$work.log"; failed=1
  fi
  rm -rf "$work" "$work.log" "$run"
done
exit $failed
