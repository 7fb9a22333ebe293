# Checks that CI builds and runs (the ci preset turns them on).

# Every header under src/ compiles on its own. A header that a source file of
# its own folder includes first (before any other directive) is compiled alone
# there already, with that library's flags and without a precompiled header;
# every other header gets a generated source file that includes it twice (the
# second time checks its include guard), built syntax-only
# (cmake/syntax-only.sh) and without the precompiled headers, so that a header
# that leans on what an earlier #include brought in fails here. The folders'
# private headers (detail/) are checked too. Built by the check_headers target,
# part of "all" when VANDRILE_CHECK_HEADERS is on.
if(VANDRILE_CHECK_HEADERS)
  add_custom_target(check_headers ALL)
  foreach(folder IN LISTS VANDRILE_FOLDERS)
    _vandrile_target(target "${folder}")
    if(NOT TARGET ${target})
      continue()
    endif()
    _vandrile_sources(sources "${CMAKE_SOURCE_DIR}/src" "${folder}")
    set(headers ${sources})
    list(FILTER headers INCLUDE REGEX "\\.h$")
    # The headers this library's own sources include first. A library with a
    # precompiled header of its own includes that before everything, so its
    # sources vouch for nothing.
    get_target_property(type ${target} TYPE)
    set(pch "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(pch ${target} PRECOMPILE_HEADERS)
    endif()
    set(included_first "")
    if(NOT pch)
      set(cpps ${sources})
      list(FILTER cpps INCLUDE REGEX "\\.cpp$")
      foreach(cpp IN LISTS cpps)
        file(STRINGS "${cpp}" directives REGEX "^[ \t]*#")
        if(NOT directives)
          continue()
        endif()
        list(GET directives 0 first)
        if(first MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
          get_filename_component(dir "${cpp}" DIRECTORY)
          foreach(candidate "${CMAKE_SOURCE_DIR}/src/${CMAKE_MATCH_1}" "${dir}/${CMAKE_MATCH_1}")
            if(EXISTS "${candidate}")
              get_filename_component(candidate "${candidate}" ABSOLUTE)
              list(APPEND included_first "${candidate}")
              break()
            endif()
          endforeach()
        endif()
      endforeach()
    endif()
    set(checks "")
    foreach(header IN LISTS headers)
      if(header IN_LIST included_first)
        continue()
      endif()
      file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/src" "${header}")
      set(check "${CMAKE_BINARY_DIR}/check_headers/${rel}.cpp")
      file(CONFIGURE OUTPUT "${check}"
           CONTENT "#include \"${rel}\"\n#include \"${rel}\"\n")
      list(APPEND checks "${check}")
    endforeach()
    if(checks)
      add_library(check_headers_${target} OBJECT ${checks})
      target_link_libraries(check_headers_${target} PRIVATE ${target})
      set_target_properties(check_headers_${target} PROPERTIES CXX_COMPILER_LAUNCHER
        "bash;${CMAKE_SOURCE_DIR}/cmake/syntax-only.sh;${CMAKE_CXX_COMPILER_LAUNCHER}")
      add_dependencies(check_headers check_headers_${target})
    endif()
  endforeach()
endif()

# Every tracked .h and .cpp file is formatted as .clang-format says: a test
# (label "lint") that runs scripts/check-format.sh.
if(VANDRILE_CHECK_FORMAT)
  add_test(NAME clang_format COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/check-format.sh")
  set_tests_properties(clang_format PROPERTIES LABELS "lint")
endif()

# No two files under src/ define a type of one qualified name: every folder
# library goes into libvandrile_jni.so, where two such types would share one
# typeinfo and vtable (cmake/check_class_names.py, a scan of the sources'
# namespace and class scopes). tests/cmake/class_names_test.py proves that it
# refuses what it should.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME class_names
         COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/cmake/check_class_names.py"
                 --src "${CMAKE_SOURCE_DIR}/src")
add_test(NAME class_names_check
         COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/cmake/class_names_test.py")
set_tests_properties(class_names PROPERTIES LABELS "lint")
set_tests_properties(class_names_check PROPERTIES LABELS "cmake")

# CI fails on a test that passes only on the ci preset's rerun unless .ci/quarantine names it
# (.ci/passed-on-repeat.py); tests/cmake/passed_on_repeat_test.py proves the check on small logs.
add_test(NAME passed_on_repeat_check
         COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/cmake/passed_on_repeat_test.py")
set_tests_properties(passed_on_repeat_check PROPERTIES LABELS "cmake")
