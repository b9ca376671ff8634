#!/usr/bin/env bash
# Every library is built with hidden visibility and exports only what its export macro marks.
# Shown without listing any API: with default visibility each library hands out its own
# copies of Qt's inline code and templates by the dozen, and with hidden visibility none. The
# hook lives inside other people's programs, so it adds nothing to them but the entry point the
# bootstrap looks up (no C++ symbol at all), and its Qt Quick part and its video encoder only
# the entry point that the hook looks up. The same holds for the Qt 6 builds of the hook and
# its libraries, where the build has them; the bootstrap that loads either hook exports
# qt_startup_hook alone.
set -euo pipefail
lib=$1/lib
status=0

# Mangled names of Qt's own: a member of a Q class (also its typeinfo or vtable), or a q
# function template such as qRegisterNormalizedMetaType.
qt_symbol='^_Z(N[KVRO]*|T[IVS])?[0-9]+[Qq][A-Z]'

defined() {
  nm -D --defined-only "$1" | awk '{ print $3 }'
}

# What a library defines beyond the linker's own markers of its sections.
entries() {
  defined "$1" | grep -vx '_init\|_fini\|__bss_start\|_edata\|_end' || true
}

qt6=
if [ -f "$lib/libpravikhook-qt6.so" ]; then
  qt6="logging-qt6 shared-qt6 uiabstraction-qt6 ipc-qt6 objectmodel-qt6 video-qt6 hook-qt6 hookquick-qt6 hookvideo-qt6"
fi
for name in logging shared uiabstraction platform ipc objectmodel testlib scheduler interpreter runner server hook hookquick hookvideo $qt6; do
  library=$lib/libpravik$name.so
  if [ ! -f "$library" ]; then
    echo "missing $library"
    status=1
    continue
  fi
  leaked=$(defined "$library" | grep -E "$qt_symbol" || true)
  if [ -n "$leaked" ]; then
    echo "libpravik$name.so exports Qt code it only uses inside:"
    echo "$leaked" | head -n 10 | c++filt
    status=1
  fi
done

for name in hookquick ${qt6:+hookquick-qt6}; do
  cxx=$(defined "$lib/libpravik$name.so" | grep '^_Z' || true)
  if [ -n "$cxx" ]; then
    echo "libpravik$name.so exports C++ symbols into the application:"
    echo "$cxx" | head -n 10 | c++filt
    status=1
  fi
done
for name in hook ${qt6:+hook-qt6}; do
  if [ "$(entries "$lib/libpravik$name.so")" != "pravikHookStart" ]; then
    echo "libpravik$name.so exports more or less than the entry point the bootstrap looks up"
    status=1
  fi
done
for name in hookquick ${qt6:+hookquick-qt6}; do
  if ! defined "$lib/libpravik$name.so" | grep -qx pravikQuickSupport; then
    echo "libpravik$name.so does not export the entry point the hook looks up"
    status=1
  fi
done
for name in hookvideo ${qt6:+hookvideo-qt6}; do
  if [ "$(entries "$lib/libpravik$name.so")" != "pravikScreenEncoder" ]; then
    echo "libpravik$name.so exports more or less than the entry point the hook looks up"
    status=1
  fi
done
bootstrap=$(entries "$lib/libpravikbootstrap.so")
if [ "$bootstrap" != "qt_startup_hook" ]; then
  echo "libpravikbootstrap.so exports more or less than qt_startup_hook:"
  echo "$bootstrap" | head -n 10
  status=1
fi

exit $status
