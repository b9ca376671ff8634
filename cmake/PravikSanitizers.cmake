# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer over the whole build,
# for `make sanitize`. Every test runs with PRAVIK_TEST_ENVIRONMENT (see pravik_add_test).
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# The sanitizer runtime has to be the first library a process loads. The test programs link
# it, but an application that the server starts gets the hook preloaded ahead of its own
# libraries, so the runtime is named there first, through PRAVIK_AUT_PRELOAD.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
  OUTPUT_VARIABLE PRAVIK_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(PRAVIK_ASAN_RUNTIME "${PRAVIK_ASAN_RUNTIME}" REALPATH)
if(NOT EXISTS "${PRAVIK_ASAN_RUNTIME}")
  message(FATAL_ERROR "PRAVIK_SANITIZE needs the AddressSanitizer runtime of ${CMAKE_CXX_COMPILER}; none found")
endif()

set(PRAVIK_TEST_ENVIRONMENT
  "PRAVIK_AUT_PRELOAD=${PRAVIK_ASAN_RUNTIME}"
  "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/fuzz/lsan.supp:print_suppressions=0")
