// Linked into every program of a PRAVIK_SANITIZE build, so that each one, whoever starts it
// (ctest, test discovery at build time, a runner starting a server starting an AUT), runs
// with the same sanitizer settings and knows the leaks that are Qt's own without any
// environment. ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS still override them.

#include "lsansuppressions.h"

extern "C" {

__attribute__((visibility("default"))) const char *__asan_default_options()
{
    // The slow unwinder gets through Qt's frames, which have no frame pointers, to the Qt
    // functions the suppressions name.
    return "detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1:strict_string_checks=1";
}

__attribute__((visibility("default"))) const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

__attribute__((visibility("default"))) const char *__lsan_default_suppressions()
{
    return s_lsanSuppressions;
}

} // extern "C"
