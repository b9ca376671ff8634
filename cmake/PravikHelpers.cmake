# One way to declare each kind of target, so that every folder reads the same.
#
# pravik_add_library(<name> [STATIC] SOURCES ... [DEPENDS ...] [PUBLIC_DEPENDS ...])
#   A library in src/<name>/: target pravik_<name>, file libpravik<name>.so (or .a with STATIC),
#   installed in lib/. Headers are included as "<name>/<file>.h" from src/.
#   DEPENDS are private; PUBLIC_DEPENDS are what a user of the library needs as well.
#   Symbols are hidden unless declared with the library's export macro, PRAVIK_<NAME>_EXPORT
#   from "<name>/<name>export.h": it exports while PRAVIK_BUILDING_<NAME> is defined, which
#   this helper does for the library's own sources only, and imports everywhere else. What a
#   shared library takes from a static one (Pravik's or another's) stays hidden in it as well.
#
# pravik_add_library(<name> QT 6 ...)
#   The same library built against Qt 6: target pravik_<name>_qt6 (alias Pravik::<name>_qt6),
#   file libpravik<name>-qt6.so. Qt5::<Module> among the dependencies becomes Qt6::<Module>,
#   and Pravik::<lib> becomes Pravik::<lib>_qt6 where that twin exists.
#
# pravik_add_qt_library(<name> ...)
#   A library the hook needs: built once per Qt major version in PRAVIK_HOOK_QT_MAJORS, with
#   the arguments of pravik_add_library.
#
# pravik_add_executable(<target> SOURCES ... [DEPENDS ...] [DESTINATION bin|lib] [OUTPUT_NAME n])
#
# pravik_add_test(<name> [STARTS_PROGRAMS] SOURCES ... [DEPENDS ...])
#   A GoogleTest program tests/<name>; every TEST is one ctest case.
#
# pravik_add_benchmark(<name> SOURCES ... [DEPENDS ...])
# pravik_add_fuzzer(<name> SOURCES ... [DEPENDS ...])
#
# pravik_embed_file(<input> <header> <symbol>)
#   A build step that writes <header> with the bytes of <input> as `static const char
#   <symbol>[]` (NUL-terminated), so that a program carries the same data as the file.

# The dependencies of a Qt 6 twin: Qt 5's modules and Pravik's libraries swapped for their
# Qt 6 builds.
function(pravik_qt6_dependencies out)
  set(result)
  foreach(dependency IN LISTS ARGN)
    if(dependency MATCHES "^Qt5::(.*)$")
      set(dependency Qt6::${CMAKE_MATCH_1})
    elseif(dependency MATCHES "^Pravik::(.*)$")
      if(TARGET pravik_${CMAKE_MATCH_1}_qt6)
        set(dependency Pravik::${CMAKE_MATCH_1}_qt6)
      endif()
    endif()
    list(APPEND result ${dependency})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(pravik_add_library name)
  cmake_parse_arguments(ARG "STATIC" "QT" "SOURCES;DEPENDS;PUBLIC_DEPENDS" ${ARGN})
  set(type SHARED)
  if(ARG_STATIC)
    set(type STATIC)
  endif()
  set(target pravik_${name})
  set(output pravik${name})
  set(alias Pravik::${name})
  if(ARG_QT STREQUAL "6")
    set(target pravik_${name}_qt6)
    set(output pravik${name}-qt6)
    set(alias Pravik::${name}_qt6)
    pravik_qt6_dependencies(ARG_DEPENDS ${ARG_DEPENDS})
    pravik_qt6_dependencies(ARG_PUBLIC_DEPENDS ${ARG_PUBLIC_DEPENDS})
  endif()
  add_library(${target} ${type} ${ARG_SOURCES})
  add_library(${alias} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  # A static library is hidden too: linked into a shared one, it must not widen that one's API.
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  string(TOUPPER "${name}" upper)
  target_compile_definitions(${target} PRIVATE PRAVIK_BUILDING_${upper})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} PUBLIC ${ARG_PUBLIC_DEPENDS})
  if(type STREQUAL SHARED)
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
    install(TARGETS ${target} LIBRARY DESTINATION lib)
  endif()
endfunction()

# The target name of a library's build for a Qt major version.
function(pravik_qt_target out name major)
  if(major STREQUAL "6")
    set(${out} pravik_${name}_qt6 PARENT_SCOPE)
  else()
    set(${out} pravik_${name} PARENT_SCOPE)
  endif()
endfunction()

# A program built once per Qt major version in PRAVIK_HOOK_QT_MAJORS, into
# <binary dir>/<DIRECTORY>: <target> for Qt 5, <target>-qt6 for Qt 6 (also its file name).
# Its Qt5:: and Pravik:: dependencies are swapped for their Qt 6 builds.
function(pravik_add_qt_program target)
  cmake_parse_arguments(ARG "" "DIRECTORY" "SOURCES;DEPENDS;INCLUDES" ${ARGN})
  foreach(major IN LISTS PRAVIK_HOOK_QT_MAJORS)
    set(name ${target})
    set(dependencies ${ARG_DEPENDS})
    if(major STREQUAL "6")
      set(name ${target}-qt6)
      pravik_qt6_dependencies(dependencies ${ARG_DEPENDS})
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${dependencies})
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${ARG_DIRECTORY})
  endforeach()
endfunction()

function(pravik_add_qt_library name)
  foreach(major IN LISTS PRAVIK_HOOK_QT_MAJORS)
    pravik_add_library(${name} QT ${major} ${ARGN})
  endforeach()
endfunction()

function(pravik_add_executable target)
  cmake_parse_arguments(ARG "" "DESTINATION;OUTPUT_NAME" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_DESTINATION)
    set(ARG_DESTINATION bin)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS})
  if(ARG_DESTINATION STREQUAL lib)
    set(rpath "$ORIGIN")
  else()
    set(rpath "$ORIGIN/../lib")
  endif()
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${ARG_DESTINATION}
    BUILD_RPATH "${rpath}"
    INSTALL_RPATH "${rpath}")
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${ARG_DESTINATION})
endfunction()

# The properties of a test that starts programs (servers, runners, applications): it carries the
# mark that whatever it starts inherits, and the check that nothing marked outlives the tests
# (tests/leftover_programs.sh) runs after it.
set(PRAVIK_PROGRAM_TEST_PROPERTIES
  FIXTURES_REQUIRED pravik_programs
  ENVIRONMENT_MODIFICATION "PRAVIK_TEST_PROGRAM_MARK=set:${PROJECT_BINARY_DIR}")

function(pravik_add_test name)
  cmake_parse_arguments(ARG "STARTS_PROGRAMS" "" "SOURCES;DEPENDS" ${ARGN})
  set(target ${name}_tests)
  set(programs)
  if(ARG_STARTS_PROGRAMS)
    set(programs ${PRAVIK_PROGRAM_TEST_PROPERTIES})
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
    BUILD_RPATH "${PROJECT_BINARY_DIR}/lib")
  gtest_discover_tests(${target}
    TEST_PREFIX "${name}."
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ${programs} ENVIRONMENT "${PRAVIK_TEST_ENVIRONMENT}")
endfunction()

function(pravik_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  find_package(benchmark REQUIRED)
  set(target bench_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} benchmark::benchmark)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench
    BUILD_RPATH "${PROJECT_BINARY_DIR}/lib")
endfunction()

function(pravik_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz
    BUILD_RPATH "${PROJECT_BINARY_DIR}/lib")
  # fuzz/run.sh builds just these, not the whole project.
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${target})
endfunction()

function(pravik_embed_file input header symbol)
  get_filename_component(name "${input}" NAME)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${header} -DSYMBOL=${symbol}
      -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    COMMENT "Embedding ${name}")
endfunction()
