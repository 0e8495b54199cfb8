# The build's generators and the tests' fixture writers run on the Debian
# interpreter scripts/install-deps provides, with the modules installed there;
# a version manager's shim found first in PATH costs a second or more a run.
if(NOT Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Python interpreter of the build and the tests")
endif()

# The sanitizer builds are the test builds, built whole on every CI run:
# the libraries at -O1 run the instrumented tests about twice as fast as -O0
# and keep the sanitizers' stacks exact (tests/ builds its own sources at -O0),
# line tables are all their reports need (-g1), and lld links the forty test
# programs, each with most of the tree, in a fraction of the time.
if(TARROW_SANITIZE OR TARROW_TSAN)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-O1 -g1)
  endif()
  find_program(TARROW_LLD ld.lld)
  if(TARROW_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# The libraries each library uses, read from the map src/LAYERS:
# sets TARROW_USES_<lib> for every library listed, and TARROW_LAYERS to the
# libraries in order, bottom first.
function(tarrow_read_layers)
  file(STRINGS ${CMAKE_SOURCE_DIR}/src/LAYERS lines)
  set(order)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([a-z][a-z0-9_]*):(.*)$")
      message(FATAL_ERROR "src/LAYERS: cannot read \"${line}\"")
    endif()
    set(lib ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" rest)
    separate_arguments(uses UNIX_COMMAND "${rest}")
    set(TARROW_USES_${lib} ${uses} PARENT_SCOPE)
    list(APPEND order ${lib})
  endforeach()
  set(TARROW_LAYERS ${order} PARENT_SCOPE)
endfunction()

# tarrow_add_library(<subsystem> [PUBLIC_LIBS lib...])
# Builds every .cpp of src/<subsystem> into the static library tarrow_<subsystem>,
# linked with the libraries src/LAYERS lets it use.
function(tarrow_add_library sub)
  cmake_parse_arguments(A "" "" "PUBLIC_LIBS" ${ARGN})
  if(NOT sub IN_LIST TARROW_LAYERS)
    message(FATAL_ERROR "src/LAYERS does not list the library ${sub}")
  endif()
  set(A_DEPS ${TARROW_USES_${sub}})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${sub}/*.cpp ${CMAKE_SOURCE_DIR}/src/${sub}/*.c)
  if(srcs)
    add_library(tarrow_${sub} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    # Headers only so far.
    add_library(tarrow_${sub} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(tarrow_${sub} ${scope} ${CMAKE_SOURCE_DIR}/src)
  foreach(d ${A_DEPS})
    target_link_libraries(tarrow_${sub} ${scope} tarrow_${d})
  endforeach()
  target_link_libraries(tarrow_${sub} ${scope} ${A_PUBLIC_LIBS} Threads::Threads)
endfunction()

# tarrow_add_tests(<subsystem> [LIBS lib...] [LABELS label...])
# One GoogleTest executable test_<subsystem> from every .cpp of tests/<subsystem>.
function(tarrow_add_tests sub)
  cmake_parse_arguments(A "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${sub}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${sub} ${srcs})
  target_include_directories(test_${sub} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(test_${sub} PRIVATE ${A_LIBS} tarrow_test_tables tarrow_testsupport GTest::gtest GTest::gmock)
  tarrow_test_suites(test_${sub} LABELS ${sub} ${A_LABELS})
endfunction()

# tarrow_test_suites(<test program> LABELS label...)
# Registers the program's GoogleTest suites with ctest, one entry per suite
# (<program without test_>:<Suite>, TZ=UTC, the labels), listed after each link
# by cmake/test_suites.py. A test sees the state the suite's earlier tests
# left in the process, so each fixture sets up what it relies on.
function(tarrow_test_suites target)
  cmake_parse_arguments(A "" "" "LABELS" ${ARGN})
  string(REGEX REPLACE "^test_" "" name ${target})
  string(REPLACE ";" "," labels "${A_LABELS}")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/test_suites.py --exe $<TARGET_FILE:${target}>
            --out ${script} --name ${name} --labels "${labels}" --workdir ${CMAKE_CURRENT_BINARY_DIR}
            --costs ${CMAKE_SOURCE_DIR}/tests/suite_costs.txt
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include}
    "if(EXISTS \"${script}\")\n  include(\"${script}\")\nelse()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/test_unity.cmake)

# tarrow_test_precompiled_headers(<tests directory>)
# GoogleTest and the standard headers the tests use are most of a test
# source's compile at -O0: every test source that includes GoogleTest reads
# them from one header precompiled once, with the tests' own options, and
# shared by every test program. Sources without GoogleTest (stand-ins) keep
# their plain compile, since loading the header costs them more than it saves.
# ccache caches no source that loads a precompiled header unless told to,
# so builds through it go without.
function(tarrow_test_precompiled_headers dir)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    return()
  endif()
  get_directory_property(options DIRECTORY ${dir} COMPILE_OPTIONS)
  add_library(tarrow_test_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
  set_target_properties(tarrow_test_pch PROPERTIES COMPILE_OPTIONS "${options}")
  target_link_libraries(tarrow_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(tarrow_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <atomic> <fstream> <functional> <map> <mutex> <string> <thread> <vector>)
  tarrow_collect_targets(${dir} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "EXECUTABLE|STATIC_LIBRARY" OR t STREQUAL "tarrow_test_pch")
      continue()
    endif()
    get_target_property(srcs ${t} SOURCES)
    get_target_property(srcdir ${t} SOURCE_DIR)
    set(uses 0)
    foreach(s ${srcs})
      if(NOT s MATCHES "\\.cpp$" OR s MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${s})
        set(s ${srcdir}/${s})
      endif()
      file(STRINGS ${s} gtest REGEX "^#include [<\"]g(test|mock)/" LIMIT_COUNT 1)
      if(gtest)
        set(uses 1)
      else()
        set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
    if(uses)
      set_target_properties(${t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM tarrow_test_pch)
    endif()
  endforeach()
endfunction()

# Every target defined in <dir> and the directories below it, in <out>.
function(tarrow_collect_targets dir out)
  get_directory_property(found DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(d ${subdirs})
    tarrow_collect_targets(${d} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
