#!/usr/bin/env bash
# examples/run-demo.sh on one test case: it writes both reports where it says, and its exit
# status is the suite's (0 exactly when the JUnit report has no failure and no error).
# Whether the test case passes depends on the hook library being built; this test does not.
set -uo pipefail
root=$1
build=$2
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

output=$("$root/examples/run-demo.sh" --no-build --build-dir "$build" --results "$results" \
    -- --testcase tst_add_contact 2>&1)
status=$?
fail() { echo "$1"; echo "--- demo output:"; echo "$output"; exit 1; }

for report in results.xml results.html; do
  [ -s "$results/$report" ] || fail "no $report in $results"
  grep -q "tst_add_contact" "$results/$report" || fail "$report does not name tst_add_contact"
  grep -qF "$results/$report" <<<"$output" || fail "the demo does not say where $report is"
done
grep -q "tst_deliberate_failure" "$results/results.xml" && fail "the failing test case ran"
if grep -q 'failures="0" errors="0"' "$results/results.xml"; then
  [ "$status" = 0 ] || fail "the suite passed but the demo ended with $status"
else
  [ "$status" = 1 ] || fail "the suite failed but the demo ended with $status"
fi

# A mistyped option is refused before anything runs.
"$root/examples/run-demo.sh" --no-buld >/dev/null 2>&1
[ $? = 2 ] || fail "an unknown option was not refused with status 2"
echo "demo status $status matches its reports"
