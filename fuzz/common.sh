# Sourced by the fuzz scripts: the folders, how the sanitizers report (with the leaks that
# are Qt's own), and which targets to run. Targets that need the slow unwinder for lsan.supp
# ask for it themselves (qtjsonparser.h).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PRAVIK_FUZZ_BUILD_DIR:-$root/build-fuzz}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}

# Builds the targets, then sets `targets` to the ones named, or to every one built.
select_targets() {
  mapfile -t targets < <("$root/fuzz/build.sh")
  [ $# -eq 0 ] || targets=("$@")
}
