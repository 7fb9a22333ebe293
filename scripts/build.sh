#!/usr/bin/env bash
# Quick start, command 1: installs what is missing, builds everything but the
# benchmarks (library, tools, tests, Java classes, the example) and runs the
# example.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
source scripts/jobs.sh
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$jobs"
java -Djava.library.path=build/release/lib \
  -cp build/release/java/vandrile_java.jar:build/release/java/vandrile_example.jar Example
