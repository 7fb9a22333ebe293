# Chooses the JDK that the JNI headers, the Java compiler and the Java tests
# come from, before FindJNI and FindJava look for one of their own.
#
# A machine may hold several JDKs (another vendor's beside Debian's) and no
# /usr/lib/jvm/default-java link (that comes only with Debian's default-jdk),
# in which case FindJNI finds nothing. The choice, first that applies:
#   1. JAVA_HOME given to CMake (-DJAVA_HOME=...) or set in the environment;
#   2. Debian's OpenJDK 17, the JDK scripts/deps.sh installs;
#   3. the JDK of the javac on PATH (symbolic links resolved).
# VANDRILE_JDK_SEARCH_ROOT stands for /usr/lib/jvm, so a test can run the
# choice over a folder of fake JDKs.

set(VANDRILE_JDK_SEARCH_ROOT "/usr/lib/jvm" CACHE PATH "Where Debian installs its JDKs")
mark_as_advanced(VANDRILE_JDK_SEARCH_ROOT)

# A folder is a JDK here when it has the JNI headers and a Java compiler.
function(_vandrile_is_jdk dir out)
  if(EXISTS "${dir}/include/jni.h" AND EXISTS "${dir}/bin/javac")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(vandrile_choose_jdk out)
  if(DEFINED JAVA_HOME AND NOT JAVA_HOME STREQUAL "")
    set(${out} "${JAVA_HOME}" PARENT_SCOPE)
    return()
  endif()
  if(DEFINED ENV{JAVA_HOME} AND NOT "$ENV{JAVA_HOME}" STREQUAL "")
    set(${out} "$ENV{JAVA_HOME}" PARENT_SCOPE)
    return()
  endif()
  # Debian names the folder by the architecture's Debian name.
  set(debian_arch "amd64")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(debian_arch "arm64")
  endif()
  foreach(candidate "${VANDRILE_JDK_SEARCH_ROOT}/java-17-openjdk-${debian_arch}"
                    "${VANDRILE_JDK_SEARCH_ROOT}/default-java")
    _vandrile_is_jdk("${candidate}" ok)
    if(ok)
      set(${out} "${candidate}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  find_program(_vandrile_javac javac NO_CACHE)
  if(_vandrile_javac)
    file(REAL_PATH "${_vandrile_javac}" javac_real)
    get_filename_component(bin_dir "${javac_real}" DIRECTORY)
    get_filename_component(jdk_dir "${bin_dir}" DIRECTORY)
    _vandrile_is_jdk("${jdk_dir}" ok)
    if(ok)
      set(${out} "${jdk_dir}" PARENT_SCOPE)
      return()
    endif()
  endif()
  set(${out} "" PARENT_SCOPE)
endfunction()

vandrile_choose_jdk(_vandrile_jdk)
if(_vandrile_jdk STREQUAL "")
  message(FATAL_ERROR
    "No JDK found: install Debian's openjdk-17-jdk (bash scripts/deps.sh does) "
    "or give one with -DJAVA_HOME=<folder> or the JAVA_HOME environment variable.")
endif()
set(JAVA_HOME "${_vandrile_jdk}" CACHE PATH "The JDK of the JNI headers, javac and the Java tests")
message(STATUS "JDK: ${JAVA_HOME}")
