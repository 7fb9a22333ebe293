# One static library per folder under src/, one test binary per folder under
# tests/. Sources are picked up from the folder, so adding a file needs no edit
# here. A folder's files exclude those of nested folders that are libraries of
# their own (core/util inside core, were core a library).
include("${CMAKE_CURRENT_LIST_DIR}/VandrileSuiteTests.cmake")

set(VANDRILE_LIBRARIES "" CACHE INTERNAL "")

function(_vandrile_sources out root folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${root}/${folder}/*.cpp" "${root}/${folder}/*.h")
  foreach(other IN LISTS VANDRILE_FOLDERS)
    string(FIND "${other}" "${folder}/" at)
    if(at EQUAL 0)
      list(FILTER srcs EXCLUDE REGEX "^${root}/${other}/")
    endif()
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(_vandrile_target out folder)
  string(REPLACE "/" "_" name "${folder}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# Stops the configure step when <folder> names a folder library in DEPS that is
# not before it in VANDRILE_FOLDERS (itself included). Other targets (Boost::log,
# JNI::JNI, ...) are not folder libraries and pass.
function(_vandrile_check_layering folder deps)
  if(folder MATCHES "(^|/)detail$")
    message(FATAL_ERROR "vandrile_library(${folder}): a detail/ folder holds private headers of "
                        "the library around it and is not a library of its own")
  endif()
  list(FIND VANDRILE_FOLDERS "${folder}" own)
  if(own EQUAL -1)
    message(FATAL_ERROR "vandrile_library(${folder}): '${folder}' is not in VANDRILE_FOLDERS; "
                        "add it there, in layering order")
  endif()
  foreach(dep IN LISTS deps)
    set(index 0)
    foreach(other IN LISTS VANDRILE_FOLDERS)
      _vandrile_target(other_target "${other}")
      if(dep STREQUAL other_target AND index GREATER_EQUAL own)
        message(FATAL_ERROR
          "vandrile_library(${folder}): layering violation: '${folder}' may not depend on "
          "'${other}' (target ${dep}), which is not before it in VANDRILE_FOLDERS. A folder "
          "depends only on folders earlier in the list: move the code it needs to a lower "
          "folder or change the order.")
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
endfunction()

#   vandrile_library(<folder> [DEPS <targets>...])
# The target is named after the folder with '/' replaced by '_' (core/util
# becomes core_util). Headers are included relative to src/. Sources in
# subfolders belong to the library too: <folder>/detail/ holds the headers
# private to it. A folder library named in DEPS must come earlier in
# VANDRILE_FOLDERS, or the configure step fails.
function(vandrile_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  _vandrile_check_layering("${folder}" "${ARG_DEPS}")
  _vandrile_target(target "${folder}")
  # The include check reads the declared dependencies (cmake/VandrileIncludeLayering.cmake).
  set_property(GLOBAL PROPERTY VANDRILE_DEPS_${target} "${ARG_DEPS}")
  _vandrile_sources(srcs "${CMAKE_SOURCE_DIR}/src" "${folder}")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    # Headers only (or nothing yet): an interface library carries the
    # include path and the dependencies.
    add_library(${target} INTERFACE ${srcs})
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(COMMAND vandrile_build_speed) # cmake/VandrileBuildSpeed.cmake
    vandrile_build_speed(${target} LIBRARY)
  endif()
  set(VANDRILE_LIBRARIES ${VANDRILE_LIBRARIES} ${target} CACHE INTERNAL "")
endfunction()

#   vandrile_keep_test_files(<folder> <file>...)
# For a test program that runs only its threaded suites in the thread
# sanitizer's tree: compiles only the named files of tests/<folder>/ (the
# folder's helper sources, not named *Test.cpp, and sources from elsewhere
# stay). The other files' suites run in the other trees; here they only added
# compile time. Called from tests/<folder>/CMakeLists.txt.
function(vandrile_keep_test_files folder)
  _vandrile_target(target "${folder}")
  get_target_property(sources test_${target} SOURCES)
  set(dir "${CMAKE_SOURCE_DIR}/tests/${folder}")
  foreach(name IN LISTS ARGN)
    if(NOT EXISTS "${dir}/${name}")
      message(FATAL_ERROR "vandrile_keep_test_files(${folder}): no file ${dir}/${name}")
    endif()
  endforeach()
  set(kept)
  foreach(source IN LISTS sources)
    cmake_path(GET source FILENAME name)
    cmake_path(GET source PARENT_PATH parent)
    if(NOT parent STREQUAL dir OR NOT name MATCHES "Test\\.cpp$" OR name IN_LIST ARGN)
      list(APPEND kept "${source}")
    endif()
  endforeach()
  set_target_properties(test_${target} PROPERTIES SOURCES "${kept}")
endfunction()

#   vandrile_test(<folder>)
# Builds test_<target> from tests/<folder>/*.cpp, linked with the folder's
# library. Extra libraries the tests need go in tests/<folder>/CMakeLists.txt
# through target_link_libraries(test_<target> ...), if that file exists.
function(vandrile_test folder)
  _vandrile_target(target "${folder}")
  if(NOT TARGET ${target})
    return()
  endif()
  _vandrile_sources(srcs "${CMAKE_SOURCE_DIR}/tests" "${folder}")
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${target} ${srcs})
  target_include_directories(test_${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(test_${target} PRIVATE ${target} GTest::gtest GTest::gmock
                        GTest::gtest_main)
  # The picture decoder is found beside the library; a test program links the
  # library into itself and names the built decoder instead.
  if(TARGET picdecoder)
    target_sources(test_${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/PictureDecoderPath.cpp")
    set_source_files_properties("${CMAKE_SOURCE_DIR}/tests/support/PictureDecoderPath.cpp"
      TARGET_DIRECTORY test_${target} PROPERTIES
      COMPILE_DEFINITIONS "VANDRILE_PICTURE_DECODER_BUILT=\"$<TARGET_FILE:picdecoder>\""
      SKIP_UNITY_BUILD_INCLUSION ON)
    add_dependencies(test_${target} picdecoder)
  endif()
  if(COMMAND vandrile_build_speed) # cmake/VandrileBuildSpeed.cmake
    vandrile_build_speed(test_${target} TEST)
  endif()
  # Included before discovery so that it can also set properties discovery
  # reads, such as the CROSSCOMPILING_EMULATOR the tests are run through. A
  # folder whose tests need different properties discovers them itself and
  # sets vandrile_tests_discovered.
  set(vandrile_tests_discovered OFF)
  if(EXISTS "${CMAKE_SOURCE_DIR}/tests/${folder}/CMakeLists.txt")
    include("${CMAKE_SOURCE_DIR}/tests/${folder}/CMakeLists.txt")
  endif()
  if(vandrile_tests_discovered)
    return()
  endif()
  vandrile_discover_tests(test_${target}
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "unit"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
