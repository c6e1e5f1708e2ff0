# Common build settings and helpers of the suite.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

find_program(SUITE_LLD ld.lld)
if(SUITE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual)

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
endfunction()

# Precompiled Qt headers: most of the compile time of a Qt source goes there.
function(suite_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QString> <QtCore/QStringList> <QtCore/QObject> <QtCore/QVariant>
    <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QList> <QtCore/QMap>
    <memory> <string> <vector> <functional> <optional> <stdexcept>)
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
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  suite_pch(${name})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# suite_program(<name> SOURCES ... LIBS ...)
function(suite_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  suite_pch(${name})
  suite_version_marker(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# suite_test(<name> SOURCES ... LIBS ...): one gtest binary per module.
function(suite_test name)
  if(NOT SUITE_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} suite::testsupport GTest::gtest GTest::gmock)
  suite_pch(${name})
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name})
endfunction()
