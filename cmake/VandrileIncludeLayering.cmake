# The include_layering test: every #include "..." under src/ names a header of
# its own folder or of a folder its library depends on (the DEPS given to
# vandrile_library, followed through the folder libraries), and a detail/ header
# is included only by its own folder, under src/ and tests/
# (cmake/check_include_layering.py). Included after the folders are added, so
# that their dependencies are known; tests/cmake/include_layering_test.py
# proves that the check refuses what it should.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(_folder_lines "")
foreach(folder IN LISTS VANDRILE_FOLDERS)
  _vandrile_target(target "${folder}")
  get_property(deps GLOBAL PROPERTY VANDRILE_DEPS_${target})
  set(dep_folders "")
  foreach(dep IN LISTS deps)
    foreach(other IN LISTS VANDRILE_FOLDERS)
      _vandrile_target(other_target "${other}")
      if(dep STREQUAL other_target)
        list(APPEND dep_folders "${other}")
      endif()
    endforeach()
  endforeach()
  list(JOIN dep_folders " " dep_text)
  string(APPEND _folder_lines "${folder}: ${dep_text}\n")
endforeach()
set(_folders_file "${CMAKE_BINARY_DIR}/include_layering/folders.txt")
file(CONFIGURE OUTPUT "${_folders_file}" CONTENT "${_folder_lines}")

add_test(NAME include_layering
         COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/cmake/check_include_layering.py"
                 --folders "${_folders_file}" --src "${CMAKE_SOURCE_DIR}/src"
                 --tests "${CMAKE_SOURCE_DIR}/tests")
add_test(NAME include_layering_check
         COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/cmake/include_layering_test.py")
set_tests_properties(include_layering PROPERTIES LABELS "lint")
set_tests_properties(include_layering_check PROPERTIES LABELS "cmake")
