#!/usr/bin/env bash
# Makes the pictures of the reports in docs/: runs a copy of the Python sample suite with two
# test cases added (one that fails, one that fails once and passes on its retry) with video
# and GUI coverage, and takes headless Chromium screenshots of results.html and coverage.html.
#
#   scripts/report-screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR defaults to build, OUT_DIR to docs. Needs Debian's chromium and ffmpeg.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(cd "${1:-$root/build}" && pwd)
out_dir=$(cd "${2:-$root/docs}" && pwd)
runner=$build_dir/bin/pravikrunner
aut=$build_dir/examples/bin/addressbook
for program in "$runner" "$aut"; do
    [ -x "$program" ] || { echo "report-screenshots.sh: $program is missing; build first" >&2; exit 2; }
done
for tool in chromium ffmpeg; do
    command -v "$tool" >/dev/null || { echo "report-screenshots.sh: needs $tool" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pravik-shots.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/settings/ver1" "$work/runtime" "$work/results"
chmod 700 "$work/runtime"
quoted_aut=$(printf '%s' "$aut" | sed 's/\\/\\\\/g; s/"/\\"/g')
printf '[General]\nAUTs/addressbook = "%s"\n' "$quoted_aut" > "$work/settings/ver1/server.ini"

suite=$work/suite_addressbook_py
cp -r "$root/examples/suite_addressbook_py" "$suite"
mkdir -p "$suite/tst_count_contacts" "$suite/tst_retried_add"
cat > "$suite/tst_count_contacts/test.py" <<'PY'
# Fails on purpose: one contact is added, the check expects two.
def main():
    startApplication("addressbook")
    activateItem(waitForObject({"type": "QMenuBar", "objectName": "menuBar"}), "Edit")
    activateItem(waitForObject({"type": "QMenu", "objectName": "editMenu"}), "Add...")
    dialog = {"type": "AddressBook::ContactDialog", "objectName": "contactDialog", "visible": True}
    type(waitForObject({"type": "QLineEdit", "objectName": "firstNameEdit", "window": dialog}), "Ann")
    clickButton(waitForObject({"type": "QPushButton", "objectName": "okButton", "window": dialog}))
    test.compare(waitForObject({"type": "QLabel", "objectName": "contactCountLabel"}).text, "2 contacts",
                 "contacts after adding one")
PY
cat > "$suite/tst_retried_add/test.py" <<'PY'
# Fails on its first run and passes on the retry, as a test case with a timing problem would.
import os

def main():
    marker = os.path.join(os.environ["SHOTS_WORK"], "first-run-done")
    first = not os.path.exists(marker)
    open(marker, "w").close()
    startApplication("addressbook")
    activateItem(waitForObject({"type": "QMenuBar", "objectName": "menuBar"}), "Edit")
    activateItem(waitForObject({"type": "QMenu", "objectName": "editMenu"}), "Add...")
    dialog = {"type": "AddressBook::ContactDialog", "objectName": "contactDialog", "visible": True}
    type(waitForObject({"type": "QLineEdit", "objectName": "firstNameEdit", "window": dialog}), "Bo")
    clickButton(waitForObject({"type": "QPushButton", "objectName": "okButton", "window": dialog}))
    test.verify(not first, "the table was refreshed in time")
PY

export SHOTS_WORK=$work PRAVIK_USER_SETTINGS_DIR=$work/settings QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime
results=$work/results
"$runner" --testsuite "$suite" --local --retry 1 --exitCodeOnFail 1 \
    --reportgen "html,$results/results.html" --reportgen "coverage,$results/coverage.html" \
    --enable-ui-coverage --ui-coverage-images --resultdir "$results" \
    --enable-video-capture --video-retain on-failure --trace on-failure --reportgen stdout || status=$?
# The suite fails on purpose (1); anything else means there is no report worth a picture.
[ "${status:-0}" -le 1 ] || { echo "report-screenshots.sh: the suite run failed ($status)" >&2; exit 2; }

shoot() {
    local page=$1 picture=$2 height=$3
    HOME=$work XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
        timeout 120 chromium --headless --disable-gpu --no-sandbox --no-first-run --hide-scrollbars \
        --disable-background-networking --user-data-dir="$work/profile" --window-size="1280,$height" \
        --screenshot="$work/shot.png" "file://$page" 2>/dev/null
    # A palette of 64 colours keeps the picture small and the text sharp.
    ffmpeg -loglevel error -y -i "$work/shot.png" \
        -vf "split[a][b];[a]palettegen=max_colors=64[p];[b][p]paletteuse=dither=none" "$picture"
    echo "report-screenshots.sh: $picture"
}
shoot "$results/results.html" "$out_dir/html-report.png" 2500
shoot "$results/coverage.html" "$out_dir/coverage-report.png" 1000
