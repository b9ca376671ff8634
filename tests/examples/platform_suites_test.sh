#!/usr/bin/env bash
# The sample suite (examples/suite_addressbook, less its deliberate failure) and the suite of
# the widget fixtures (tests/examples/suite_widgets) under one Qt platform plugin:
#   offscreen  no display at all
#   xcb        an X server of its own (Xvfb), without a window manager
#   wayland    a compositor of its own (weston's headless backend), which never activates a
#              window: no seat has a keyboard focus to give
# Both suites must pass under each. A missing Xvfb or weston fails the test: CI installs them
# (scripts/install-deps.sh), and a skip would hide the platform it is there for.
set -uo pipefail
root=$1
build=$2
platform=$3
work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$1"; [ -z "${output:-}" ] || { echo "--- runner output:"; echo "$output"; }; exit 1; }

mkdir -p "$work/settings/ver1" "$work/runtime" "$work/results"
chmod 700 "$work/runtime"
printf '[General]\nAUTs/addressbook = "%s"\nAUTs/calculatorapp = "%s"\nAUTs/scrollapp = "%s"\n' \
  "$build/examples/bin/addressbook" "$build/tests/calculatorapp" "$build/tests/scrollapp" > "$work/settings/ver1/server.ini"
export PRAVIK_USER_SETTINGS_DIR=$work/settings XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=$platform
unset DISPLAY WAYLAND_DISPLAY

case "$platform" in
  offscreen) ;;
  xcb)
    command -v Xvfb >/dev/null || fail "Xvfb is missing: scripts/install-deps.sh installs it (package xvfb)"
    # -displayfd picks a free display and writes its number once the server accepts clients.
    exec 3> "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/server.log" 2>&1 &
    server_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/server.log")"
    export DISPLAY=:$(head -n1 "$work/display")
    ;;
  wayland)
    command -v weston >/dev/null || fail "weston is missing: scripts/install-deps.sh installs it (with qtwayland5)"
    weston --backend=headless-backend.so --socket=pravik-wayland --idle-time=0 >"$work/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do [ -S "$work/runtime/pravik-wayland" ] && break; sleep 0.1; done
    [ -S "$work/runtime/pravik-wayland" ] || fail "weston did not start: $(cat "$work/server.log")"
    export WAYLAND_DISPLAY=pravik-wayland
    ;;
  *) fail "unknown platform $platform" ;;
esac

for suite in "$root/examples/suite_addressbook" "$root/tests/examples/suite_widgets"; do
  name=$(basename "$suite")
  report=$work/results/$name.xml
  output=$("$build/bin/pravikrunner" --testsuite "$suite" --local --tags '~failing' --exitCodeOnFail 1 \
      --resultdir "$work/results/$name" --reportgen "junit,$report" --reportgen stdout 2>&1)
  status=$?
  [ -s "$report" ] || fail "$name: no JUnit report under $platform"
  grep -q 'failures="0" errors="0"' "$report" || fail "$name did not pass under $platform"
  [ "$status" = 0 ] || fail "$name passed under $platform but the runner ended with $status"
done
unset output
echo "the sample and widget suites passed under $platform"
