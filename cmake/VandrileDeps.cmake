# Third-party packages, all from Debian (scripts/deps.sh installs them).
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS serialization log log_setup thread)
find_package(GTest REQUIRED)
include(VandrileJdk)
find_package(JNI REQUIRED)
# The small-object allocator (src/core/os/ObjectHeap.h): its header, and the
# soname it is loaded by at run time.
find_package(mimalloc 2.0 REQUIRED CONFIG)
get_target_property(VANDRILE_MIMALLOC_INCLUDE_DIRS mimalloc INTERFACE_INCLUDE_DIRECTORIES)
get_target_property(_mimalloc_configs mimalloc IMPORTED_CONFIGURATIONS)
list(GET _mimalloc_configs 0 _mimalloc_config)
get_target_property(VANDRILE_MIMALLOC_SONAME mimalloc IMPORTED_SONAME_${_mimalloc_config})
if(NOT VANDRILE_MIMALLOC_SONAME)
  message(FATAL_ERROR "mimalloc: no soname found for the imported library")
endif()
if(VANDRILE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
