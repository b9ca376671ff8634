#!/usr/bin/env bash
# Folds what discovery fuzzing learnt (build-fuzz/corpus/<target>/) into the corpus in the
# repository (fuzz/corpus/<target>/): only inputs that reach code the corpus does not reach
# yet are added, so that CI's replay covers the same paths with as few inputs as it can.
# Usage: fuzz/merge.sh [target...]   (default every target with a discovery corpus)
set -euo pipefail
source "$(dirname "$0")/common.sh"
select_targets "$@"

for target in "${targets[@]}"; do
  learnt="$build/corpus/$target"
  [ -d "$learnt" ] || continue
  mkdir -p "$root/fuzz/corpus/$target"
  before=$(find "$root/fuzz/corpus/$target" -type f | wc -l)
  "$build/fuzz/fuzz_$target" -merge=1 -seed=1 "$root/fuzz/corpus/$target" "$learnt" \
    >"$build/merge_$target.log" 2>&1 || { echo "fuzz_$target: merge failed (see $build/merge_$target.log)"; exit 1; }
  after=$(find "$root/fuzz/corpus/$target" -type f | wc -l)
  echo "fuzz_$target: $((after - before)) inputs added, $after in fuzz/corpus/$target/"
done
