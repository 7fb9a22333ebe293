# Build speed: precompiled headers, unity builds and the compiler cache.
#
# vandrile_library() and vandrile_test() call vandrile_build_speed() on every
# target they make; nothing else needs to. A folder whose sources share another
# heavy header adds it to its own precompiled header with
# vandrile_precompile(<target> <header>...) in its CMakeLists.txt.
#
# The test programs share one precompiled header (in each build tree) of
# GoogleTest, GoogleMock and the standard headers they and the tests use: gtest.h
# or gmock.h alone take about 1.5 s to parse, and with the header a test file
# compiles 1 to 2 s faster (of 5 to 6 s). One header for all of them, because
# the header's own compile (about 6 s, 140 MB) made one per test program cost
# more than it saved while a program has a handful of files. The libraries use
# none: their files are small, and loading a header of the standard library's
# common parts (90 MB) took as long as parsing what a file needs. jni.h is
# cheap (0.03 s); Boost.Log and the Boost.Serialization archives are included
# by one or two files each, and the archives must not reach every file anyway
# (what BOOST_CLASS_EXPORT registers depends on the archive headers included
# before it). A folder whose files come to share a heavy header gives its
# library a precompiled header with vandrile_precompile().
#
# A precompiled header hides a missing #include in a source file; the header
# check (VANDRILE_CHECK_HEADERS, on in the ci preset) compiles every header
# alone, without one, so headers stay self-contained.
#
# Unity builds (VANDRILE_UNITY, on by default) compile the sources of a folder
# library or a test program in batches of VANDRILE_UNITY_BATCH files. The test
# files gain the most: each loads the precompiled header (1.5 to 3.5 s of system
# time for its 120 MB) and instantiates the same GoogleTest and library
# templates, so four files of tests/tetrad took 12.8 s of processor time in one
# batch against 28.5 s alone. The price is that a file-scope name (an
# anonymous-namespace helper, a fixture, a using-declaration) is shared with the
# other files of its batch: give such names the file's own prefix or put them in
# a namespace named for the file. A developer editing one test file can
# configure with -DVANDRILE_UNITY=OFF to recompile only that file.

# In sanitizer trees the libraries are compiled under the address and the
# undefined-behaviour sanitizers, and the test programs' own files (the tests,
# their helpers and GoogleTest's templates) under the address sanitizer alone:
# the undefined-behaviour checks doubled the compile time of a test file (100 s
# of processor time for a batch of test_nmt against 57 s) while checking mostly
# test code and GoogleTest. The programs still link both runtimes, so every
# check compiled into the libraries reports and stops the test as before.
set(VANDRILE_TEST_SANITIZE_OPTIONS "")
if(VANDRILE_SANITIZE)
  set(VANDRILE_TEST_SANITIZE_OPTIONS -fno-sanitize=undefined,float-cast-overflow)
endif()

# VANDRILE_UNOPTIMISED_TESTS (on in the ci preset) compiles the test programs'
# own files without optimisation while the libraries keep the tree's level: a
# batch of test_geom took 21.7 s of processor time at -O1 and 10.8 s at -O0,
# and the tests spend their time in the libraries they test. The programs whose
# own files compute the exact references (the differential tests) stay
# optimised: they are built with vandrile_build_speed(<target> EXACT_TEST).
option(VANDRILE_UNOPTIMISED_TESTS "Compile the test programs' own files at -O0" OFF)
set(VANDRILE_TEST_OPTIMISE_OPTIONS "")
if(VANDRILE_UNOPTIMISED_TESTS)
  set(VANDRILE_TEST_OPTIMISE_OPTIONS -O0)
endif()

option(VANDRILE_PCH "Precompile the heavy third-party headers of the tests" ON)
option(VANDRILE_UNITY "Unity builds: compile the sources of a target in batches" ON)
set(VANDRILE_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")
# Targets whose files still share file-scope names, compiled file by file until
# they are made safe (none now); src/jni opts out in its own CMakeLists.txt. A
# test file keeps its helpers in a namespace named for the file, and brings
# other namespaces into that namespace rather than the global one, so that the
# files of a batch do not share them.
set(VANDRILE_UNITY_NOT_YET)

# The compiler cache, shared between build trees and checkouts. The settings
# that make it work with precompiled headers go with the compiler command, so a
# build started by hand caches as well as one started by the scripts:
# - pch_defines, time_macros: ccache refuses files that use a precompiled
#   header unless told that __DATE__/__TIME__ and the header's macros need no
#   hashing of their own (the header's file is hashed);
# - include_file_mtime, include_file_ctime: the precompiled header is written
#   moments before the files that use it are compiled, which ccache would
#   otherwise take for a header changed during the compile and not cache.
# A second checkout at another path shares the cache when CCACHE_BASEDIR names
# the checkout (scripts/ccache-env.sh sets it to the repository's root): ccache
# then rewrites the absolute paths under it into paths relative to the build
# tree. The debug information keeps one absolute path, the build tree's, which
# -fdebug-prefix-map turns into a path relative to the repository, so the
# objects carry no checkout path and ccache need not hash the directory.
find_program(CCACHE_PROGRAM ccache)
find_program(VANDRILE_ENV_PROGRAM env)
if(CCACHE_PROGRAM AND VANDRILE_ENV_PROGRAM)
  set(_vandrile_launcher
      ${VANDRILE_ENV_PROGRAM}
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_vandrile_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_vandrile_launcher})
endif()
add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)

# g++ 12 does not keep "#pragma GCC diagnostic" in a precompiled header (fixed
# in g++ 13), so the places where the standard library switches off its known
# false alarms warn again in every file that uses one; -Werror then fails, for
# example, on std::string operator+ (-Warray-bounds). Those warnings are off for
# the files that use the header, the tests; the libraries keep them.
set(VANDRILE_PCH_WARNING_OPTIONS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(VANDRILE_PCH_WARNING_OPTIONS -Wno-array-bounds -Wno-stringop-overflow
                                   -Wno-stringop-overread)
endif()

# The test programs' shared precompiled header, made by a target of its own
# compiled as the test programs are (position-independent executable code, the
# same GoogleTest settings).
if(VANDRILE_PCH)
  set(_pch_source "${CMAKE_BINARY_DIR}/pch/test_pch.cpp")
  file(CONFIGURE OUTPUT "${_pch_source}"
       CONTENT "// The test programs' precompiled header (cmake/VandrileBuildSpeed.cmake).\n")
  add_library(vandrile_test_pch OBJECT "${_pch_source}")
  target_link_libraries(vandrile_test_pch PRIVATE GTest::gtest GTest::gmock)
  set_target_properties(vandrile_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(vandrile_test_pch PRIVATE -fPIE)
  target_compile_options(vandrile_test_pch PRIVATE ${VANDRILE_PCH_WARNING_OPTIONS}
                                                  ${VANDRILE_TEST_SANITIZE_OPTIONS}
                                                  ${VANDRILE_TEST_OPTIMISE_OPTIONS})
  target_precompile_headers(vandrile_test_pch PRIVATE
    <algorithm> <atomic> <chrono> <cstdint> <cstring> <filesystem> <functional> <map>
    <memory> <mutex> <set> <sstream> <stdexcept> <string> <thread> <unordered_map> <utility>
    <vector> <gmock/gmock.h> <gtest/gtest.h>)
endif()

#   vandrile_build_speed(<target> LIBRARY|TEST|EXACT_TEST)
# EXACT_TEST: a test program whose own files do heavy work (exact references):
# compiled at the tree's optimisation level, so without the shared precompiled
# header when the other tests are unoptimised.
function(vandrile_build_speed target kind)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  if(kind MATCHES "TEST$")
    target_compile_options(${target} PRIVATE ${VANDRILE_TEST_SANITIZE_OPTIONS})
  endif()
  if(kind STREQUAL "TEST")
    target_compile_options(${target} PRIVATE ${VANDRILE_TEST_OPTIMISE_OPTIONS})
  endif()
  set(shares_pch OFF)
  if(kind STREQUAL "TEST" OR (kind STREQUAL "EXACT_TEST" AND NOT VANDRILE_UNOPTIMISED_TESTS))
    set(shares_pch ON)
  endif()
  if(VANDRILE_PCH AND shares_pch)
    target_precompile_headers(${target} REUSE_FROM vandrile_test_pch)
    target_compile_options(${target} PRIVATE ${VANDRILE_PCH_WARNING_OPTIONS})
  endif()
  if(VANDRILE_UNITY AND NOT target IN_LIST VANDRILE_UNITY_NOT_YET)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                               UNITY_BUILD_BATCH_SIZE ${VANDRILE_UNITY_BATCH})
  endif()
endfunction()

#   vandrile_precompile(<library target> <header>...)
# Gives a folder's library a precompiled header of the given headers, written as
# in an #include line without the brackets (boost/archive/binary_iarchive.hpp).
function(vandrile_precompile target)
  if(VANDRILE_PCH)
    target_compile_options(${target} PRIVATE ${VANDRILE_PCH_WARNING_OPTIONS})
    foreach(h IN LISTS ARGN)
      target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<${h}$<ANGLE-R>>")
    endforeach()
  endif()
endfunction()
