# Third-party packages, all from Debian (scripts/deps.sh installs them).
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS serialization log log_setup thread)
find_package(GTest REQUIRED)
find_package(JNI REQUIRED)
if(VANDRILE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
