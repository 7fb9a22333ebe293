# Run at build time by vandrile_discover_tests (VandrileSuiteTests.cmake):
# lists the tests of a GoogleTest program (under its filter) and writes a
# CTest file that runs each suite's tests in one process, one CTest test a
# suite, named by the suite. Disabled tests are left out.
#   cmake -DEXECUTABLE=<program> -DFILTER=<filter> -DWORKING_DIRECTORY=<dir>
#         -DTIMEOUT=<s> -DPROPERTIES_FILE=<file> -DOUTPUT=<file>
#         -P DiscoverSuites.cmake
# PROPERTIES_FILE sets `properties`, the list of CTest properties the tests get,
# and `emulator`, the command the program runs under (none when empty).
cmake_minimum_required(VERSION 3.25)

set(filter_argument)
if(FILTER)
  set(filter_argument "--gtest_filter=${FILTER}")
endif()
execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests ${filter_argument}
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT ${TIMEOUT}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${result}):\n${listing}")
endif()
include("${PROPERTIES_FILE}")

# Each element in brackets, so that no character of it is read as CMake.
function(bracketed out)
  set(text "")
  foreach(element IN LISTS ARGN)
    string(APPEND text " [==[${element}]==]")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
bracketed(property_text ${properties})
bracketed(emulator_text ${emulator})

# The listing: "Suite." lines (a typed suite's with a comment), each followed
# by its tests indented by two spaces (a parameterised test's with a comment).
# Suite and test names hold no spaces, brackets or semicolons.
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "(^|/)DISABLED_" AND NOT suite IN_LIST suites)
      list(APPEND suites "${suite}")
      set(tests_${suite} "")
    endif()
  elseif(line MATCHES "^  ([^ #]+)")
    set(test "${CMAKE_MATCH_1}")
    if(suite AND NOT suite MATCHES "(^|/)DISABLED_" AND NOT test MATCHES "^DISABLED_")
      list(APPEND tests_${suite} "${suite}.${test}")
    endif()
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  set(tests ${tests_${suite}})
  if(NOT tests)
    continue()
  endif()
  list(LENGTH tests count)
  list(JOIN tests ":" tests_filter)
  # A test that skips itself passes; the suite is reported skipped only when
  # all of its tests skipped.
  if(count EQUAL 1)
    set(skipped [=[\[  SKIPPED \]]=])
  else()
    set(skipped [=[\[  PASSED  \] 0 tests]=])
  endif()
  string(APPEND script
         "add_test([==[${suite}]==]${emulator_text} [==[${EXECUTABLE}]==] "
         "[==[--gtest_filter=${tests_filter}]==])\n"
         "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY "
         "[==[${WORKING_DIRECTORY}]==] SKIP_REGULAR_EXPRESSION [==[${skipped}]==]${property_text})\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
