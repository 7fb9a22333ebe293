#!/usr/bin/env bash
# Quick start, command 2: builds if needed and runs every test, C++ and Java.
# An argument names another preset: "ci" runs what CI runs, every test under the
# address and undefined-behaviour sanitizers at -O1 with the checks (warnings
# as errors, headers compiled alone, clang-format); "asan" the unit tests and
# the Java tests under the same sanitizers at -O0, for debugging.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
source scripts/ccache-env.sh
source scripts/jobs.sh
bash scripts/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel "$jobs"
ctest --preset "$preset" --parallel "$jobs"
