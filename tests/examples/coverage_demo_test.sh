#!/usr/bin/env bash
# The demo (which runs with --enable-ui-coverage) on tst_add_contact: the results folder gets a
# coverage report, attached to the result, and the suite's summary page and JSON. In the report
# what the test used (Edit > Add..., the dialog's OK button, the name fields) has non-zero
# usage and the menu items it never touched (Edit > Remove, File > Open...) have zero; the
# items of the menu it never opened (File) were never shown.
set -uo pipefail
root=$1
build=$2
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

output=$("$root/examples/run-demo.sh" --no-build --build-dir "$build" --results "$results" \
    -- --testcase tst_add_contact 2>&1)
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
# What the report says of whether the element whose id ends with suffix was ever on the
# screen: 0, 1, or - when it does not say (it was visible when it was described).
shown() {
  awk -v suffix="$1\"" '
    /<element id=/ { inside = index($0, suffix) > 0 }
    inside && /<visual / { if (match($0, /shown="[01]"/)) print substr($0, RSTART + 7, 1); else print "-"; exit }' "$report"
}
[ "$(shown "QMenu:fileMenu/QAction:openAction")" = 0 ] || fail "File > Open..., never opened, is not said to be never shown"
[ "$(shown "QMenu:editMenu/QAction:addAction")" = 1 ] || fail "Edit > Add..., opened, is not said to be shown"
grep -q '<ui version="1.0" application="addressbook">' "$report" || fail "the report does not name its application"
for summary in coverage.html coverage.json; do
  [ -s "$results/$summary" ] || fail "no $summary in $results"
  grep -qF "$results/$summary" <<<"$output" || fail "the demo does not say where $summary is"
done
grep -q '"window": "{type=.AddressBook::MainWindow' "$results/coverage.json" || fail "coverage.json has no main window"
grep -q 'class="el never"' "$results/coverage.html" || fail "coverage.html highlights no unexercised element"
grep -q 'class="el unseen"' "$results/coverage.html" || fail "coverage.html tells no never shown element apart"
grep -q '<a href="#w-1">' "$results/coverage.html" || fail "coverage.html links no window to its tree"
grep -q 'data:image/png;base64,' "$results/coverage.html" || fail "coverage.html shows no picture of an element"
echo "coverage report $report has the suite's clicks and its untouched menu items"
