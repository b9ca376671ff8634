#!/usr/bin/env bash
# Runs every input of each target's corpus (fuzz/corpus/<target>/) once, under ASan, UBSan
# and LeakSanitizer, without mutating anything: the same inputs give the same outcome on
# every run, so CI fails only on a real finding. Discovery fuzzing is fuzz/discover.sh.
# Usage: fuzz/replay.sh [target...]   (default every target)
set -euo pipefail
source "$(dirname "$0")/common.sh"
select_targets "$@"

status=0
mkdir -p "$build/replay"
for target in "${targets[@]}"; do
  inputs=()
  if [ -d "$root/fuzz/corpus/$target" ]; then
    mapfile -t inputs < <(find "$root/fuzz/corpus/$target" -type f | LC_ALL=C sort)
  fi
  if [ ${#inputs[@]} -eq 0 ]; then
    echo "fuzz_$target: no corpus in fuzz/corpus/$target/; every target needs at least one input"
    status=1
    continue
  fi
  log="$build/replay/fuzz_$target.log"
  # Files as arguments make libFuzzer run each once; the fixed seed keeps anything the
  # target derives from it the same from run to run.
  if "$build/fuzz/fuzz_$target" -seed=1 -timeout=120 -artifact_prefix="$build/replay/" "${inputs[@]}" >"$log" 2>&1; then
    echo "fuzz_$target: ${#inputs[@]} inputs replayed, no finding"
  else
    status=1
    echo "fuzz_$target: a finding in the corpus (log: $log)"
    grep -E '^Running: ' "$log" | tail -n 1 || true
    tail -n 40 "$log"
  fi
done
exit $status
