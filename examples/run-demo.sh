#!/usr/bin/env bash
# The main job: runs the sample suites (examples/suite_addressbook in JavaScript, then
# examples/suite_addressbook_py in Python, its reports in <results>/python) against the sample
# address book under QT_QPA_PLATFORM=offscreen, with a private server (--local), and writes
# a JUnit and an HTML report, with GUI coverage on (with pictures): each test case's coverage_N.xml goes into
# the results folder, and the suite's coverage summary into coverage.html and coverage.json.
# Screen video is on: a failing test case keeps its video (video_*.mp4) and a screenshot of
# each failure (failure_*.png) in the results folder, both shown in the HTML report.
# Exits with the suite's status: 0 when every test case passed.
#
#   examples/run-demo.sh [--no-build] [--build-dir DIR] [--results DIR] [--with-failing] [-- runner options]
#
# The server finds "addressbook" through a server.ini in a temporary settings folder
# (PRAVIK_USER_SETTINGS_DIR), so the user's own settings are neither read nor changed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build_dir=$root/build
results=
build=1
tag_filter=(--tags '~failing')

usage() {
    sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    cat <<USAGE

  --no-build       use the build as it is (make demo has just built it)
  --build-dir DIR  the build tree (default: build)
  --results DIR    where the reports go (default: <build tree>/demo-results)
  --with-failing   run tst_deliberate_failure too, which fails on purpose
  -- ...           further options of pravikrunner --testsuite (e.g. --testcase tst_add_contact)
USAGE
}

while [ $# -gt 0 ]; do
    case "$1" in
        --no-build) build=0; shift ;;
        --build-dir) [ $# -ge 2 ] || { echo "run-demo.sh: --build-dir needs a folder" >&2; exit 2; }
                     build_dir=$2; shift 2 ;;
        --results) [ $# -ge 2 ] || { echo "run-demo.sh: --results needs a folder" >&2; exit 2; }
                   results=$2; shift 2 ;;
        --with-failing) tag_filter=(); shift ;;
        -h|--help) usage; exit 0 ;;
        --) shift; break ;;
        *) echo "run-demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done

case "$build_dir" in /*) ;; *) build_dir=$PWD/$build_dir ;; esac
[ -n "$results" ] || results=$build_dir/demo-results
case "$results" in /*) ;; *) results=$PWD/$results ;; esac

if [ "$build" = 1 ]; then
    make -C "$root" build BUILD_DIR="$build_dir"
fi

runner=$build_dir/bin/pravikrunner
aut=$build_dir/examples/bin/addressbook
for program in "$runner" "$aut"; do
    [ -x "$program" ] || { echo "run-demo.sh: $program is missing; build first (make build)" >&2; exit 2; }
done

settings=$(mktemp -d "${TMPDIR:-/tmp}/pravik-demo.XXXXXX")
trap 'rm -rf "$settings"' EXIT
mkdir -p "$settings/ver1" "$settings/runtime"
chmod 700 "$settings/runtime"
# server.ini strings are double-quoted with backslash escapes.
quoted_aut=$(printf '%s' "$aut" | sed 's/\\/\\\\/g; s/"/\\"/g')
printf '[General]\nAUTs/addressbook = "%s"\n' "$quoted_aut" > "$settings/ver1/server.ini"

export PRAVIK_USER_SETTINGS_DIR=$settings
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$settings/runtime}

# Runs one sample suite, its reports going into a folder of their own.
run_suite() {
    local suite=$1 out=$2
    shift 2
    mkdir -p "$out"
    # A report left from an earlier run must not pass for this one's.
    rm -f "$out/results.xml" "$out/results.html" "$out/coverage.html" "$out/coverage.json" \
        "$out"/coverage_*.xml "$out"/video_*.mp4 "$out"/failure_*.png
    "$runner" --testsuite "$here/$suite" --local "${tag_filter[@]}" --exitCodeOnFail 1 \
        --reportgen "junit,$out/results.xml" --reportgen "html,$out/results.html" \
        --enable-ui-coverage --ui-coverage-images --resultdir "$out" \
        --enable-video-capture --video-retain on-failure \
        --reportgen "coverage,$out/coverage.html" --reportgen "coveragejson,$out/coverage.json" \
        --reportgen stdout "$@"
}

status=0
run_suite suite_addressbook "$results" "$@" || status=$?
# The same tests written in Python.
echo
python_status=0
run_suite suite_addressbook_py "$results/python" "$@" || python_status=$?
[ "$status" != 0 ] || status=$python_status

echo
for out in "$results" "$results/python"; do
    suite=JavaScript
    [ "$out" = "$results" ] || suite=Python
    echo "$suite suite:"
    echo "  JUnit report: $out/results.xml"
    echo "  HTML report:  $out/results.html"
    echo "  GUI coverage: $out/coverage.html (JSON: $out/coverage.json)"
done
shopt -s nullglob
videos=("$results"/video_*.mp4 "$results"/python/video_*.mp4)
shots=("$results"/failure_*.png "$results"/python/failure_*.png)
if [ ${#videos[@]} -gt 0 ] || [ ${#shots[@]} -gt 0 ]; then
    echo "Videos of failing test cases and screenshots of their failures (also in the HTML report):"
    for file in "${videos[@]}" "${shots[@]}"; do echo "  $file"; done
else
    echo "No test case failed, so no video was kept (--video-retain always keeps them all)."
fi
if [ "$status" = 0 ]; then
    echo "The sample suites passed."
else
    echo "The sample suites did not pass (exit status $status)."
fi
exit "$status"
