#!/usr/bin/env bash
# The Python sample suite (examples/suite_addressbook_py) against the real address book: every
# test case passes, among them the one that reads its contacts with Python's csv module.
set -uo pipefail
root=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/settings/ver1" "$work/runtime" "$work/results"
chmod 700 "$work/runtime"
aut=$build/examples/bin/addressbook
printf '[General]\nAUTs/addressbook = "%s"\n' "$aut" > "$work/settings/ver1/server.ini"
export PRAVIK_USER_SETTINGS_DIR=$work/settings QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime

output=$("$build/bin/pravikrunner" --testsuite "$root/examples/suite_addressbook_py" --local \
    --resultdir "$work/results" --reportgen "junit,$work/results/results.xml" --reportgen stdout 2>&1)
status=$?
fail() { echo "$1"; echo "--- runner output:"; echo "$output"; exit 1; }

report=$work/results/results.xml
[ -s "$report" ] || fail "no JUnit report"
for testcase in tst_add_contact tst_csv_contacts tst_data_driven tst_edit_contact; do
  grep -q "$testcase" "$report" || fail "the report does not name $testcase"
done
grep -q 'failures="0" errors="0"' "$report" || fail "the Python suite did not pass"
[ "$status" = 0 ] || fail "the suite passed but the runner ended with $status"
echo "the Python sample suite passed"
