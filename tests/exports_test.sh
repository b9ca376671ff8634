#!/usr/bin/env bash
# Every library is built with hidden visibility and exports only what its export macro marks.
# Shown without listing any API: with default visibility each library hands out its own
# copies of Qt's inline code and templates by the dozen, and with hidden visibility none. The
# hook lives inside other people's programs, so it adds no C++ symbol to them at all, and its
# Qt Quick part only the entry point that the hook looks up.
set -euo pipefail
lib=$1/lib
status=0

# Mangled names of Qt's own: a member of a Q class (also its typeinfo or vtable), or a q
# function template such as qRegisterNormalizedMetaType.
qt_symbol='^_Z(N[KVRO]*|T[IVS])?[0-9]+[Qq][A-Z]'

defined() {
  nm -D --defined-only "$1" | awk '{ print $3 }'
}

for name in logging shared uiabstraction platform ipc objectmodel testlib scheduler interpreter runner server hook hookquick; do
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

for name in hook hookquick; do
  cxx=$(defined "$lib/libpravik$name.so" | grep '^_Z' || true)
  if [ -n "$cxx" ]; then
    echo "libpravik$name.so exports C++ symbols into the application:"
    echo "$cxx" | head -n 10 | c++filt
    status=1
  fi
done
if ! defined "$lib/libpravikhookquick.so" | grep -qx pravikQuickSupport; then
  echo "libpravikhookquick.so does not export the entry point the hook looks up"
  status=1
fi

exit $status
