#!/usr/bin/env bash
# An installation is self-contained: the installed runner starts from its prefix and finds
# its libraries and etc/ there, whatever is left in the build tree.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/pravikrunner bin/pravikcrashwatcher bin/pravikrunner-signal lib/libpravikrunner.so \
    lib/libpravikplatform.so lib/libpravikpython.so lib/libpravikbootstrap.so lib/libpravikhook.so lib/libpravikhookquick.so lib/libpravikhookvideo.so \
    $([ -f "$build/lib/libpravikhook-qt6.so" ] && echo lib/libpravikhook-qt6.so lib/libpravikhookquick-qt6.so lib/libpravikhookvideo-qt6.so) \
    etc/README etc/qtwrapper_descriptors.xml; do
  [ -e "$prefix/$file" ] || { echo "missing $file in the installation"; exit 1; }
done
version=$(LD_LIBRARY_PATH= "$prefix/bin/pravikrunner" --version)
[ "$version" = "7.1.0" ] || { echo "installed runner printed '$version'"; exit 1; }
if ldd "$prefix/bin/pravikrunner" | grep pravik | grep -v "$prefix" ; then
  echo "the installed runner loads Pravik libraries from outside its prefix"
  exit 1
fi
# What every test case's runner loads: CPython only when a test case is in Python, no Qt in its
# crash watcher.
if ldd "$prefix/bin/pravikrunner" | grep -q libpython; then
  echo "the installed runner loads libpython before any Python test case"
  exit 1
fi
if ldd "$prefix/bin/pravikcrashwatcher" 2>&1 | grep -q libQt; then
  echo "the installed crash watcher loads Qt"
  exit 1
fi
echo "installation in $prefix is complete"
