#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing, benchmarking and fuzzing Pravik need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # clang with libFuzzer and the sanitizer runtimes, for fuzz/
  clang libclang-rt-14-dev
  # Qt 5.15: Core, Gui, Network, Widgets, Test, and QJSEngine; Qt Gui's window system
  # interface header, through which the hook activates the window it types into
  qtbase5-dev qtbase5-dev-tools qtdeclarative5-dev qtbase5-private-dev
  # the QML modules the Qt Quick test program imports (QtQuick, QtQuick.Window)
  qml-module-qtquick2 qml-module-qtquick-window2
  # Qt's own example programs, the applications of the end-to-end tests nobody here wrote
  qtbase5-examples
  # Qt's example programs the compatibility tests run (tests/e2e/compat_examples_test.cpp):
  # the Qt Quick Controls 2 gallery and the Qt Quick views example, with the QML modules
  # they import
  qtquickcontrols2-5-examples qtdeclarative5-examples qml-module-qtquick-controls2
  qml-module-qtquick-templates2 qml-module-qtquick-layouts qml-module-qt-labs-settings
  qml-module-qtqml-models2 qml-module-qtqml
  # Qt 6.4, for the hook's Qt 6 build and the Qt 6 builds of the sample application and the
  # test programs: Core, Gui, Widgets, Network, Test, Qml, Quick, Quick Widgets, and the QML
  # modules the Qt Quick test programs import
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qml6-module-qtquick qml6-module-qtquick-window
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtqml-workerscript qml6-module-qtqml
  # Qt programs written in Python, which the end-to-end tests start
  python3-pyqt5 python3-pyqt6 python3-pyside2.qtwidgets
  # video: FFmpeg 5.1 with libx264
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libx264-dev
  # test scripts in Python: CPython embedded in the interpreter library
  python3-dev
  # JSON answers of the server informant and the inspector
  libjsoncpp-dev
  # tests and benchmarks; ffmpeg gives the video tests ffprobe and the encoder benchmark its
  # baseline encoder
  ffmpeg googletest libgtest-dev libgmock-dev libbenchmark-dev
  # backtraces of crashed runners and applications
  gdb
  # the display servers the sample suites also run under (tests/examples/platform_suites_test.sh):
  # an X server of its own, and a Wayland compositor with the Qt 5 Wayland platform plugin
  xvfb weston qtwayland5
  # a browser, headless, in which the test of the HTML report runs the page's script
  chromium
)

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages are installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
