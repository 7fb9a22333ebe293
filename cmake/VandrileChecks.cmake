# Checks that CI builds and runs (the ci preset turns them on).

# Every header under src/ compiles on its own: one generated source file per
# header includes it twice (the second time checks its include guard), built
# without the precompiled headers so that a header that leans on what an
# earlier #include brought in fails here. The folders' private headers
# (detail/) are checked too. Built by the check_headers target, part of "all"
# when VANDRILE_CHECK_HEADERS is on.
if(VANDRILE_CHECK_HEADERS)
  add_custom_target(check_headers ALL)
  foreach(folder IN LISTS VANDRILE_FOLDERS)
    _vandrile_target(target "${folder}")
    if(NOT TARGET ${target})
      continue()
    endif()
    _vandrile_sources(headers "${CMAKE_SOURCE_DIR}/src" "${folder}")
    list(FILTER headers INCLUDE REGEX "\\.h$")
    set(checks "")
    foreach(header IN LISTS headers)
      file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/src" "${header}")
      set(check "${CMAKE_BINARY_DIR}/check_headers/${rel}.cpp")
      file(CONFIGURE OUTPUT "${check}"
           CONTENT "#include \"${rel}\"\n#include \"${rel}\"\n")
      list(APPEND checks "${check}")
    endforeach()
    if(checks)
      add_library(check_headers_${target} OBJECT ${checks})
      target_link_libraries(check_headers_${target} PRIVATE ${target})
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
