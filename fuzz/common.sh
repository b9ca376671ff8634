# Sourced by the fuzz scripts: the folders, how the sanitizers report (with the leaks that
# are Qt's own), and which targets to run. Targets that need the slow unwinder for lsan.supp
# ask for it themselves (qtjsonparser.h).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PRAVIK_FUZZ_BUILD_DIR:-$root/build-fuzz}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}

# Builds the targets, then sets `targets` to the ones named, or to every one built.
# A target that does not build is a failure, never a target left out without a word.
select_targets() {
  local built
  built=$("$root/fuzz/build.sh") || { echo "The fuzz targets did not build (see above)" >&2; exit 1; }
  [ -n "$built" ] || { echo "No fuzz target was built" >&2; exit 1; }
  mapfile -t targets <<<"$built"
  [ $# -eq 0 ] || targets=("$@")
}
