#!/usr/bin/env bash
# Quick start, command 2: builds if needed and runs every test, C++ and Java.
# Pass "asan" to run the unit tests under the address and undefined-behaviour
# sanitizers instead.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
bash scripts/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel "$(nproc)"
ctest --preset "$preset" --parallel "$(nproc)"
