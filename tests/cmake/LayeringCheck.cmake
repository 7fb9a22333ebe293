# Configures tests/cmake/layering once per case and checks that the layering
# rule of vandrile_library lets sound dependencies pass and stops the configure
# step, with its message, on the others.
#   cmake -DVANDRILE_CMAKE_DIR=<repo>/cmake -DWORK_DIR=<dir> -DGENERATOR=<gen>
#         [-DMAKE_PROGRAM=<path>] -P LayeringCheck.cmake

set(project "${CMAKE_CURRENT_LIST_DIR}/layering")
set(failures "")

function(check case expect_success pattern)
  set(binary "${WORK_DIR}/${case}")
  file(REMOVE_RECURSE "${binary}")
  set(args -S "${project}" -B "${binary}" -G "${GENERATOR}" "-DCASE=${case}"
           "-DVANDRILE_CMAKE_DIR=${VANDRILE_CMAKE_DIR}")
  if(MAKE_PROGRAM)
    list(APPEND args "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" ${args}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps long messages: compare with the line breaks and indents removed.
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${out} ${err}")
  if(expect_success AND NOT result EQUAL 0)
    set(failures "${failures}\n${case}: configure failed:\n${out}${err}" PARENT_SCOPE)
  elseif(NOT expect_success AND result EQUAL 0)
    set(failures "${failures}\n${case}: configure passed but should have failed" PARENT_SCOPE)
  elseif(NOT text MATCHES "${pattern}")
    set(failures "${failures}\n${case}: no match for '${pattern}' in:\n${out}${err}" PARENT_SCOPE)
  endif()
endfunction()

check(sound TRUE "Configuring done")
check(upward FALSE
      "vandrile_library\\(low\\): layering violation: 'low' may not depend on 'top' \\(target top\\), which is not before it in VANDRILE_FOLDERS")
check(self FALSE "layering violation: 'mid' may not depend on 'mid'")
check(unlisted FALSE "'elsewhere' is not in VANDRILE_FOLDERS")
check(detail FALSE "a detail/ folder holds private headers")

if(failures)
  message(FATAL_ERROR "layering check:${failures}")
endif()
