# Sourced by the fuzz scripts: how the sanitizers report, and the leaks that are Qt's own.
fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The slow unwinder sees through Qt's frames, which have no frame pointers; without it a
# leak inside Qt shows no Qt function for lsan.supp to name.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$fuzz_dir/lsan.supp:print_suppressions=0}
