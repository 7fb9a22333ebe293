#   vandrile_discover_tests(<target> [TEST_FILTER <filter>] [DISCOVERY_TIMEOUT <s>]
#                           [WORKING_DIRECTORY <dir>] [PROPERTIES <name> <value>...])
# Registers the tests of a GoogleTest program with CTest as GoogleTest's
# gtest_discover_tests does (listed after each build, under the filter), but
# one CTest test a suite, named by the suite, whose tests run in one process.
# A sanitizer build's process takes some 0.25 s to start and end (shadow
# memory, the leak check), more than most tests take: one process a test
# made that most of the tests' time.
set(VANDRILE_DISCOVER_SUITES "${CMAKE_CURRENT_LIST_DIR}/DiscoverSuites.cmake")

function(vandrile_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_FILTER;DISCOVERY_TIMEOUT;WORKING_DIRECTORY"
                        "PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vandrile_discover_tests(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 120)
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  get_property(count TARGET ${target} PROPERTY VANDRILE_DISCOVERIES)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY VANDRILE_DISCOVERIES ${count})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_${count}")
  # The properties and the program that runs the tests (the target's
  # CROSSCOMPILING_EMULATOR, set before this call, such as the script that
  # points a GL test at its X server) go through a file, element by element,
  # so that values keep their characters.
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  set(content "")
  foreach(list IN ITEMS properties emulator)
    string(APPEND content "set(${list}")
    if(list STREQUAL "properties")
      set(elements ${arg_PROPERTIES})
    else()
      set(elements ${emulator})
    endif()
    foreach(element IN LISTS elements)
      string(APPEND content " [==[${element}]==]")
    endforeach()
    string(APPEND content ")\n")
  endforeach()
  file(WRITE "${base}_properties.cmake" "${content}")
  # Its hash in the command, so that a change to it lists the tests again.
  string(MD5 content_hash "${content}")
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS "${base}_tests.cmake"
    COMMAND "${CMAKE_COMMAND}" "-DEXECUTABLE=$<TARGET_FILE:${target}>"
            "-DFILTER=${arg_TEST_FILTER}" "-DWORKING_DIRECTORY=${arg_WORKING_DIRECTORY}"
            "-DTIMEOUT=${arg_DISCOVERY_TIMEOUT}" "-DPROPERTIES_FILE=${base}_properties.cmake"
            "-DOUTPUT=${base}_tests.cmake" "-DPROPERTIES_HASH=${content_hash}" -P "${VANDRILE_DISCOVER_SUITES}"
    VERBATIM)
  file(WRITE "${base}_include.cmake"
       "if(EXISTS \"${base}_tests.cmake\")\n"
       "  include(\"${base}_tests.cmake\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
