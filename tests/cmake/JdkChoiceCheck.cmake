# Configures tests/cmake/jdk over folders of fake JDKs and checks which JDK the
# build chooses (cmake/VandrileJdk.cmake) and that Java's programs come from it:
# Debian's OpenJDK 17 beside another vendor's JDK, with no default-java link, no
# JAVA_HOME and the other JDK's javac first on PATH, as on a machine where that
# JDK was installed after Debian's; JAVA_HOME, from the environment or given to
# CMake, winning over both; the javac on PATH when Debian's JDK is missing; and
# a clear stop when there is no JDK at all.
#   cmake -DVANDRILE_CMAKE_DIR=<repo>/cmake -DWORK_DIR=<dir> -DGENERATOR=<gen>
#         [-DMAKE_PROGRAM=<path>] -P JdkChoiceCheck.cmake

set(project "${CMAKE_CURRENT_LIST_DIR}/jdk")
set(failures "")
file(REMOVE_RECURSE "${WORK_DIR}")

# Debian names its JDK folders by the architecture's Debian name.
cmake_host_system_information(RESULT machine QUERY OS_PLATFORM)
set(arch "amd64")
if(machine MATCHES "^(aarch64|arm64)$")
  set(arch "arm64")
endif()
set(debian_name "java-17-openjdk-${arch}")
set(other_name "other-25-jdk-${arch}")

# A fake JDK: the JNI header and the programs FindJava looks for, whose
# "-version" answers as the given Java version.
function(fake_jdk dir version)
  file(WRITE "${dir}/include/jni.h" "/* fake */\n")
  file(WRITE "${dir}/include/linux/jni_md.h" "/* fake */\n")
  foreach(program java javac jar javadoc)
    file(WRITE "${dir}/bin/${program}"
         "#!/bin/sh\necho 'openjdk version \"${version}\" 2026-10-20' >&2\n")
    file(CHMOD "${dir}/bin/${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endfunction()

# A folder for PATH whose javac is a link to the given JDK's, as an alternatives
# link in /usr/bin would be.
function(path_to_javac dir jdk)
  file(MAKE_DIRECTORY "${dir}")
  file(CREATE_LINK "${jdk}/bin/javac" "${dir}/javac" SYMBOLIC)
endfunction()

#   check(<case> <search root> <PATH> <expected JDK or "">
#         [ENV_JAVA_HOME <dir>] [CACHE_JAVA_HOME <dir>])
# An empty expected JDK means the configure step must stop with its message.
function(check case root path expected)
  cmake_parse_arguments(ARG "" "ENV_JAVA_HOME;CACHE_JAVA_HOME" "" ${ARGN})
  set(binary "${WORK_DIR}/build/${case}")
  set(env_args --unset=JAVA_HOME)
  if(ARG_ENV_JAVA_HOME)
    set(env_args "JAVA_HOME=${ARG_ENV_JAVA_HOME}")
  endif()
  set(args -S "${project}" -B "${binary}" -G "${GENERATOR}"
           "-DVANDRILE_CMAKE_DIR=${VANDRILE_CMAKE_DIR}" "-DVANDRILE_JDK_SEARCH_ROOT=${root}")
  if(MAKE_PROGRAM)
    list(APPEND args "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
  endif()
  if(ARG_CACHE_JAVA_HOME)
    list(APPEND args "-DJAVA_HOME=${ARG_CACHE_JAVA_HOME}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${env_args} "PATH=${path}"
                          "${CMAKE_COMMAND}" ${args}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${out} ${err}")
  if(expected STREQUAL "")
    if(result EQUAL 0)
      set(failures "${failures}\n${case}: configure passed but should have failed" PARENT_SCOPE)
    elseif(NOT text MATCHES "No JDK found: install Debian's openjdk-17-jdk")
      set(failures "${failures}\n${case}: no message naming the missing JDK in:\n${out}${err}"
          PARENT_SCOPE)
    endif()
    return()
  endif()
  if(NOT result EQUAL 0)
    set(failures "${failures}\n${case}: configure failed:\n${out}${err}" PARENT_SCOPE)
  elseif(NOT out MATCHES "chosen JDK: ([^\n]*)\n" OR NOT CMAKE_MATCH_1 STREQUAL expected)
    set(failures "${failures}\n${case}: chose '${CMAKE_MATCH_1}', not '${expected}'" PARENT_SCOPE)
  elseif(NOT out MATCHES "chosen java: ([^\n]*)\n" OR NOT CMAKE_MATCH_1 STREQUAL
                                                     "${expected}/bin/java")
    set(failures "${failures}\n${case}: runs '${CMAKE_MATCH_1}', not '${expected}/bin/java'"
        PARENT_SCOPE)
  endif()
endfunction()

# Debian's JDK and another vendor's, no default-java link.
set(both "${WORK_DIR}/both")
fake_jdk("${both}/${debian_name}" "17.0.13")
fake_jdk("${both}/${other_name}" "25.0.1")
path_to_javac("${WORK_DIR}/path-both" "${both}/${other_name}")
# The other vendor's JDK alone.
set(other_only "${WORK_DIR}/other-only")
fake_jdk("${other_only}/${other_name}" "25.0.1")
path_to_javac("${WORK_DIR}/path-other-only" "${other_only}/${other_name}")
# Nothing at all.
set(none "${WORK_DIR}/none")
file(MAKE_DIRECTORY "${none}" "${WORK_DIR}/path-none")

check(debian_beside_other "${both}" "${WORK_DIR}/path-both" "${both}/${debian_name}")
check(java_home_environment "${both}" "${WORK_DIR}/path-both" "${both}/${other_name}"
      ENV_JAVA_HOME "${both}/${other_name}")
check(java_home_given "${both}" "${WORK_DIR}/path-both" "${both}/${other_name}"
      CACHE_JAVA_HOME "${both}/${other_name}")
check(javac_on_path "${other_only}" "${WORK_DIR}/path-other-only" "${other_only}/${other_name}")
check(no_jdk "${none}" "${WORK_DIR}/path-none" "")

if(failures)
  message(FATAL_ERROR "JDK choice check:${failures}")
endif()
