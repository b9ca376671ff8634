#!/usr/bin/env bash
# Discovery fuzzing, outside CI: mutates each target's inputs for a while, starting from its
# corpus in fuzz/corpus/<target>/. What a run learns stays in build-fuzz/corpus/<target>/; an
# input that crashes or leaks lands in build-fuzz/artifacts/<target>/. Fix the finding, then
# copy that input into fuzz/corpus/<target>/ so that every later CI run replays it.
# Usage: fuzz/discover.sh [seconds-per-target] [target...]   (default 300 s, every target)
# FUZZ_JOBS=N fuzzes N targets at once (default 1).
set -euo pipefail
seconds=${1:-300}
shift || true
jobs=${FUZZ_JOBS:-1}
source "$(dirname "$0")/common.sh"
select_targets "$@"

fuzz_one() {
  local target=$1
  local corpus="$build/corpus/$target" artifacts="$build/artifacts/$target" log="$build/fuzz_$target.log"
  mkdir -p "$corpus" "$artifacts"
  local seeds=()
  [ -d "$root/fuzz/corpus/$target" ] && seeds=("$root/fuzz/corpus/$target")
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
       -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    echo "fuzz_$target ${seconds}s: no finding;" \
         "$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') executions," \
         "$(find "$corpus" -type f | wc -l) inputs in its corpus," \
         "peak $(grep -E '^stat::peak_rss_mb' "$log" | awk '{print $2}') MB"
  else
    echo "fuzz_$target ${seconds}s: FOUND A PROBLEM: see $log and $artifacts/"
    tail -n 40 "$log"
    return 1
  fi
}

status=0
running=0
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
