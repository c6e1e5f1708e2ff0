# Common build settings and helpers of the suite.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

find_program(SUITE_LLD ld.lld)
if(SUITE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual)
# A unity batch includes each source into one file, and GCC then takes the
# source for a header: a class there with a member or base from the source's
# anonymous namespace (every test fixture kept local to its file) draws
# -Wsubobject-linkage, which is meant for headers only. The file-by-file
# build keeps the warning.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# -DSUITE_SANITIZE=address: AddressSanitizer with UndefinedBehaviorSanitizer;
# -DSUITE_SANITIZE=thread: ThreadSanitizer. Use a build folder of its own.
# The test binaries read the suppressions of cmake/sanitizers (reports from
# inside Qt and the Firebird client library only) and pass them on to the
# programs they start.
set(SUITE_SANITIZE "" CACHE STRING "Sanitizer build: address (with undefined) or thread")
set_property(CACHE SUITE_SANITIZE PROPERTY STRINGS "" address thread)
set(SUITE_SANITIZER_DIR ${CMAKE_CURRENT_LIST_DIR}/sanitizers)
if(SUITE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(SUITE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT SUITE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "SUITE_SANITIZE must be address or thread, not ${SUITE_SANITIZE}")
endif()

set(SUITE_VERSION_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionMarker.cpp.in)

# Embeds the suite's version marker in a program or shared library. The marker
# replaces the Windows version resource: common/mVerInfo reads it back from the
# file on disk.
function(suite_version_marker target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp)
  string(REPLACE "." ";" parts ${SUITE_VERSION})
  list(GET parts 0 VER_MAJOR)
  list(GET parts 1 VER_MINOR)
  list(GET parts 2 VER_RELEASE)
  list(GET parts 3 VER_BUILD)
  set(VER_TARGET ${target})
  string(MAKE_C_IDENTIFIER ${target} VER_TARGET_ID)
  configure_file(${SUITE_VERSION_TEMPLATE} ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Precompiled headers: most of the compile time of a Qt source goes there.
# With GCC one header is built per kind of target and shared (REUSE_FROM):
# one for the libraries, one for the test binaries (with gtest, compiled as
# they are). A header costs seconds to build and half a second to load, so
# the programs (a main() each), the moc files and the version markers take
# none. -Winvalid-pch says so should a target's settings stop matching its
# shared header. Other compilers refuse a header made under other macros:
# there each target builds its own.
set(SUITE_PCH_HEADERS
  <QtCore/QString> <QtCore/QStringList> <QtCore/QObject> <QtCore/QVariant>
  <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QList> <QtCore/QMap>
  <memory> <string> <vector> <functional> <optional> <stdexcept>)
set(SUITE_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)
set(SUITE_SHARED_PCH OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
  set(SUITE_SHARED_PCH ON)
  add_compile_options(-Winvalid-pch)
endif()

# Test sources are compiled without optimisation: the tests run the
# product's code at its own level, and their own code (the fixtures, the
# expectations) builds in about 60% of the time -O1 takes.
set(SUITE_TEST_OPTIMIZE -O0)

# The target that builds a kind's shared header, made on first use.
function(suite_pch_host kind out)
  set(host suite_pch_${kind})
  if(NOT TARGET ${host})
    if(kind STREQUAL "test")
      # Built as a test binary is: an executable (-fPIE) at the tests' level.
      add_executable(${host} ${SUITE_PCH_DIR}/PchMain.cpp)
      target_link_libraries(${host} PRIVATE Qt6::Core GTest::gtest)
      target_compile_options(${host} PRIVATE ${SUITE_TEST_OPTIMIZE})
      target_precompile_headers(${host} PRIVATE ${SUITE_PCH_HEADERS} <gtest/gtest.h>)
    else()
      add_library(${host} OBJECT ${SUITE_PCH_DIR}/PchLibrary.cpp)
      target_link_libraries(${host} PRIVATE Qt6::Core)
      target_precompile_headers(${host} PRIVATE ${SUITE_PCH_HEADERS})
    endif()
    set_target_properties(${host} PROPERTIES AUTOMOC OFF)
  endif()
  set(${out} ${host} PARENT_SCOPE)
endfunction()

# suite_pch(<target> library|test|own): a shared library builds its own,
# since its settings of symbol visibility must hold for the inline
# functions of the header too.
function(suite_pch target kind)
  if(SUITE_SHARED_PCH AND NOT kind STREQUAL "own")
    suite_pch_host(${kind} host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  elseif(kind STREQUAL "test")
    target_precompile_headers(${target} PRIVATE ${SUITE_PCH_HEADERS} <gtest/gtest.h>)
  else()
    target_precompile_headers(${target} PRIVATE ${SUITE_PCH_HEADERS})
  endif()
  # The moc files of a target compile on its precompiled header too: they
  # include the target's headers, and those Qt's (about 3 s in place of 5).
endfunction()

# suite_library(<name> ALIAS <alias> [SHARED] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(suite_library name)
  cmake_parse_arguments(A "SHARED" "ALIAS" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
    suite_version_marker(${name})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  if(A_ALIAS)
    add_library(${A_ALIAS} ALIAS ${name})
  endif()
  if(A_SHARED)
    suite_pch(${name} own)
  else()
    suite_pch(${name} library)
  endif()
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# suite_program(<name> SOURCES ... LIBS ...)
function(suite_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  suite_version_marker(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# suite_test(<name> SOURCES ... LIBS ... [SCREEN_TESTS <gtest filter>]
# [TWO_SCREEN_TESTS <gtest filter>]): one gtest binary per module. The tests
# SCREEN_TESTS names run once on each screen a window must fit, 1024x768 and
# 800x600 (testsupport/screens), as "<screen>:<test>"; those TWO_SCREEN_TESTS
# names run on two monitors side by side, a 1024x768 on the left and an
# 800x600 on its right, as "two-screens:<test>". Neither runs on the plain
# offscreen screen.
function(suite_test name)
  if(NOT SUITE_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SCREEN_TESTS;TWO_SCREEN_TESTS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} suite::testsupport GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE ${SUITE_TEST_OPTIMIZE})
  suite_pch(${name} test)
  # A parameterised test is named by its case (the suites give each case a
  # name), not by a dump of its parameter's bytes.
  set(screens_dir ${PROJECT_SOURCE_DIR}/testsupport/screens)
  set(own_screens)
  foreach(filter IN ITEMS ${A_SCREEN_TESTS} ${A_TWO_SCREEN_TESTS})
    list(APPEND own_screens ${filter})
  endforeach()
  if(NOT own_screens)
    gtest_discover_tests(${name}
      NO_PRETTY_VALUES
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name})
    return()
  endif()
  list(JOIN own_screens ":" excluded)
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    TEST_FILTER "-${excluded}"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name})
  if(A_SCREEN_TESTS)
    foreach(screen IN ITEMS 1024x768 800x600)
      gtest_discover_tests(${name}
        NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "${A_SCREEN_TESTS}"
        TEST_PREFIX "${screen}:"
        PROPERTIES
          ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${screens_dir}/${screen}.json"
          LABELS ${name})
    endforeach()
  endif()
  if(A_TWO_SCREEN_TESTS)
    gtest_discover_tests(${name}
      NO_PRETTY_VALUES
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${A_TWO_SCREEN_TESTS}"
      TEST_PREFIX "two-screens:"
      PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${screens_dir}/two-screens.json"
        LABELS ${name})
  endif()
endfunction()

# suite_demo_school_template(<var>): the demo school as scripts/demo-school
# sets it up, made once per build (the set-up runs isql over every fixture
# and demo script, minutes under load) by the target demo_school_template,
# and made anew by the script, which the target runs at every build, once its
# school year has passed; <var> names its folder. Tests copy its databases,
# or the whole folder, and run the script there, which then only writes the
# import files and the ini.
function(suite_demo_school_template out)
  set(folder ${PROJECT_BINARY_DIR}/demo-school)
  if(NOT TARGET demo_school_template)
    set(stamp ${PROJECT_BINARY_DIR}/demo-school.stamp)
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/sql/fixtures/school/*
      ${PROJECT_SOURCE_DIR}/sql/demo/school/*)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}
      COMMAND bash -c ". scripts/firebird-lock && exec scripts/demo-school \"$1\" \"$1/HalvexHost.ini\""
              demo-school ${folder}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      DEPENDS ${PROJECT_SOURCE_DIR}/scripts/demo-school ${PROJECT_SOURCE_DIR}/scripts/firebird-lock
              ${inputs}
      COMMENT "Setting up the demo school for the tests"
      VERBATIM)
    add_custom_target(demo_school_template
      COMMAND bash -c ". scripts/firebird-lock && exec scripts/demo-school \"$1\" \"$1/HalvexHost.ini\""
              demo-school ${folder}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      DEPENDS ${stamp}
      VERBATIM)
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# Every fuzzer is built from one description, in two ways, so that the two
# cannot drift apart: its fuzz entry linked with the suite's own libraries,
# as the programs link them. Under FUZZ (clang, scripts/fuzz-*) it is a
# libFuzzer target; the whole build then carries the fuzzer's coverage
# instrumentation and the sanitizers (the top CMakeLists.txt). In the tests'
# build the entry is linked with a small runner (testsupport/FuzzSeedRunner.cpp)
# in place of libFuzzer: a test runs it over the seed inputs its
# scripts/fuzz-* script writes, and over cut and flipped copies of them, each
# in a child process held to a memory and a time bound, so that a fuzzer that
# stops building is seen at once and its seeds guard against regressions.
#   suite_fuzzer(<name> SOURCES <fuzz entry>... LIBS <libs>... [DEFINES <defs>...])
function(suite_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEFINES" ${ARGN})
  if(FUZZ)
    # The entry is compiled on its own (<name>_entry), so that CI can compile
    # every entry with clang without building the whole instrumented suite
    # (scripts/build-tools); the libraries are those the seed runner links.
    # It takes the libraries' headers and definitions, not their build.
    add_library(${name}_entry OBJECT ${A_SOURCES})
    foreach(lib IN LISTS A_LIBS)
      target_include_directories(${name}_entry PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
      target_compile_definitions(${name}_entry PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    target_compile_definitions(${name}_entry PRIVATE ${A_DEFINES})
    target_compile_options(${name}_entry PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name}_entry PROPERTIES UNITY_BUILD OFF)
    add_executable(${name} $<TARGET_OBJECTS:${name}_entry>)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_definitions(${name} PRIVATE ${A_DEFINES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  if(NOT TARGET suite_fuzz_seed_runner)
    add_library(suite_fuzz_seed_runner STATIC ${PROJECT_SOURCE_DIR}/testsupport/FuzzSeedRunner.cpp)
    target_compile_options(suite_fuzz_seed_runner PRIVATE ${SUITE_TEST_OPTIMIZE})
  endif()
  # The runner's main() is taken from the library; the entry compiles as a
  # test does, on the tests' precompiled header.
  target_link_libraries(${name} PRIVATE suite_fuzz_seed_runner ${A_LIBS} GTest::gtest)
  target_compile_definitions(${name} PRIVATE SUITE_SEED_RUNNER)
  target_compile_options(${name} PRIVATE ${SUITE_TEST_OPTIMIZE})
  suite_pch(${name} test)
endfunction()

#   suite_seed_test(<script> <targets>...): the test of scripts/fuzz-<script>'s
#   seeds, run by the script itself in its seed mode (scripts/fuzz-common).
function(suite_seed_test script)
  if(NOT SUITE_TESTS)
    return()
  endif()
  add_test(NAME FuzzSeeds.${script} COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz-${script})
  set_tests_properties(FuzzSeeds.${script} PROPERTIES LABELS fuzz
    ENVIRONMENT "FUZZ_SEEDS_BUILD=${CMAKE_BINARY_DIR};FUZZ_SEEDS_DIR=${CMAKE_CURRENT_BINARY_DIR}/seeds-${script}")
endfunction()
