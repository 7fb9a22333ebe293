#!/usr/bin/env bash
# Quick start, command 1: installs what is missing, builds what the example
# needs (target "example": the library, the tools, the Java classes and the
# example, no test program) and runs the example with the JDK that CMake chose
# (cmake/VandrileJdk.cmake), whatever java comes first on PATH. The tests are
# left to scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
source scripts/jobs.sh
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target example --parallel "$jobs"
java=$(sed -n 's/^Java_JAVA_EXECUTABLE:[A-Z]*=//p' build/release/CMakeCache.txt)
if [[ -z $java ]]; then
  echo "build: CMake found no java program (build/release/CMakeCache.txt)" >&2
  exit 1
fi
echo "Running the example with $java"
"$java" -Djava.library.path=build/release/lib \
  -cp build/release/java/vandrile_java.jar:build/release/java/vandrile_example.jar Example
