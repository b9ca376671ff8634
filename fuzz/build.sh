#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan into one build folder, and prints
# the name of every target built (the part of fuzz_<name> after the prefix), one a line.
# Usage: fuzz/build.sh   (PRAVIK_FUZZ_BUILD_DIR chooses the folder; default build-fuzz/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PRAVIK_FUZZ_BUILD_DIR:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPRAVIK_BUILD_FUZZ=ON -DPRAVIK_BUILD_TESTS=OFF -DPRAVIK_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link" \
  >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)" >&2

for program in "$build"/fuzz/fuzz_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  basename "$program" | sed 's/^fuzz_//'
done
