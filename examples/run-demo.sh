#!/usr/bin/env bash
# The main job: runs the sample suite (examples/suite_addressbook) against the sample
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

mkdir -p "$results"
# A report left from an earlier run must not pass for this one's.
rm -f "$results/results.xml" "$results/results.html" "$results/coverage.html" "$results/coverage.json" \
    "$results"/coverage_*.xml "$results"/video_*.mp4 "$results"/failure_*.png

status=0
"$runner" --testsuite "$here/suite_addressbook" --local "${tag_filter[@]}" --exitCodeOnFail 1 \
    --reportgen "junit,$results/results.xml" --reportgen "html,$results/results.html" \
    --enable-ui-coverage --ui-coverage-images --resultdir "$results" \
    --enable-video-capture --video-retain on-failure \
    --reportgen "coverage,$results/coverage.html" --reportgen "coveragejson,$results/coverage.json" \
    --reportgen stdout "$@" || status=$?

echo
echo "JUnit report: $results/results.xml"
echo "HTML report:  $results/results.html"
echo "GUI coverage: $results/coverage.html (JSON: $results/coverage.json)"
shopt -s nullglob
videos=("$results"/video_*.mp4)
shots=("$results"/failure_*.png)
if [ ${#videos[@]} -gt 0 ] || [ ${#shots[@]} -gt 0 ]; then
    echo "Videos of failing test cases and screenshots of their failures (also in the HTML report):"
    for file in "${videos[@]}" "${shots[@]}"; do echo "  $file"; done
else
    echo "No test case failed, so no video was kept (--video-retain always keeps them all)."
fi
if [ "$status" = 0 ]; then
    echo "The sample suite passed."
else
    echo "The sample suite did not pass (exit status $status)."
fi
exit "$status"
