#!/usr/bin/env bash
# Runs every benchmark of a build and prints its ratios against the baselines of the same run.
# Usage: bench/run.sh [build-dir]
set -euo pipefail
build=${1:-build}
status=0
for program in "$build"/bench/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" --benchmark_min_time=0.2 || status=1
done
exit $status
