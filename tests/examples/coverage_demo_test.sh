#!/usr/bin/env bash
# The sample suite's tst_add_contact with --enable-ui-coverage: its result directory gets a
# coverage report, attached to the result, in which what the test used (Edit > Add..., the
# dialog's OK button, the name fields) has non-zero usage and a menu item it never touched
# (Edit > Remove) has zero.
set -uo pipefail
root=$1
build=$2
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

output=$("$root/examples/run-demo.sh" --no-build --build-dir "$build" --results "$results" \
    -- --testcase tst_add_contact --enable-ui-coverage --resultdir "$results" 2>&1)
fail() { echo "$1"; echo "--- demo output:"; echo "$output"; exit 1; }

reports=("$results"/coverage_*.xml)
[ -s "${reports[0]}" ] || fail "no coverage_N.xml in $results"
[ ${#reports[@]} = 1 ] || fail "more than one coverage report for one application: ${reports[*]}"
report=${reports[0]}
grep -qF "GUI Coverage Result [$report]" <<<"$output" || fail "the report is not attached to the result"

# The usage of event in the element whose id ends with suffix.
usage() {
  awk -v suffix="$1\"" -v event="name=\"$2\"" '
    /<element id=/ { inside = index($0, suffix) > 0 }
    inside && index($0, event) { gsub(/.*">|<.*/, ""); print; exit }' "$report"
}
check() {
  local got
  got=$(usage "$1" "$2")
  [ -n "$got" ] || fail "no $2 usage for ...$1 in $report"
  case "$3" in
    zero) [ "$got" = 0 ] || fail "...$1 $2 is $got, expected 0" ;;
    used) [ "$got" -gt 0 ] || fail "...$1 $2 is $got, expected more than 0" ;;
  esac
}
check "QMenu:editMenu/QAction:addAction" triggered used
check "QPushButton:okButton" clicked used
check "QLineEdit:firstNameEdit" textEdited used
check "QMenu:editMenu/QAction:removeAction" triggered zero
check "QMenu:fileMenu/QAction:openAction" triggered zero
echo "coverage report $report has the suite's clicks and its untouched menu items"
