# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer over the whole build,
# for `make sanitize`.
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# Every program carries the sanitizer options and fuzz/lsan.supp (sanitizerdefaults.cpp); an
# object library, because nothing calls into it and an archive member would be left out.
set(PRAVIK_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/fuzz/lsan.supp)
set(PRAVIK_LSAN_SUPPRESSIONS_HEADER ${PROJECT_BINARY_DIR}/sanitizer/lsansuppressions.h)
pravik_embed_file(${PRAVIK_LSAN_SUPPRESSIONS} ${PRAVIK_LSAN_SUPPRESSIONS_HEADER} s_lsanSuppressions)
add_library(pravik_sanitizerdefaults OBJECT
  ${PROJECT_SOURCE_DIR}/cmake/sanitizerdefaults.cpp ${PRAVIK_LSAN_SUPPRESSIONS_HEADER})
target_include_directories(pravik_sanitizerdefaults PRIVATE ${PROJECT_BINARY_DIR}/sanitizer)
link_libraries($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:pravik_sanitizerdefaults>)

# The runtime has to be the first library a process loads. The programs link it, but an
# application that the server starts gets the hook preloaded ahead of its own libraries, so
# every test names the runtime in PRAVIK_AUT_PRELOAD, which the server puts first.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
  OUTPUT_VARIABLE PRAVIK_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(PRAVIK_ASAN_RUNTIME "${PRAVIK_ASAN_RUNTIME}" REALPATH)
if(NOT EXISTS "${PRAVIK_ASAN_RUNTIME}")
  message(FATAL_ERROR "PRAVIK_SANITIZE needs the AddressSanitizer runtime of ${CMAKE_CXX_COMPILER}; none found")
endif()
set(PRAVIK_TEST_ENVIRONMENT "PRAVIK_AUT_PRELOAD=${PRAVIK_ASAN_RUNTIME}")
