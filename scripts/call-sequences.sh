#!/usr/bin/env bash
# Seeded random call sequences through the Java classes under the address and
# undefined-behaviour sanitizers: builds the Java tests of a sanitizer tree
# (the asan preset, or the one named by VANDRILE_SEQ_PRESET, e.g. ci) and runs
# the test java_call_sequences on <count> seeds (default 1000).
#
#   bash scripts/call-sequences.sh [count] [first-seed] [calls-per-seed]
#
# Each seed's number goes to standard error before it runs: a seed that stops
# the process (a sanitizer report) is the last one named above the report. Run
# it again alone with VANDRILE_SEQ_TRACE=1 to see its calls as they are made:
#
#   VANDRILE_SEQ_TRACE=1 bash scripts/call-sequences.sh 1 <seed>
#
# A seed whose reads disagree with the model is reported with its calls at the
# end of the run.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
first=${2:-1}
length=${3:-${VANDRILE_SEQ_LENGTH:-400}}
preset=${VANDRILE_SEQ_PRESET:-asan}
source scripts/ccache-env.sh
source scripts/jobs.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel "$jobs" --target vandrile_java_tests
export VANDRILE_SEQ_SEEDS=$count VANDRILE_SEQ_FIRST_SEED=$first VANDRILE_SEQ_LENGTH=$length
# The test's own timeout fits CI's seeds; a long run gets an hour per 1000 seeds and more.
timeout=$(( (count / 1000 + 1) * 3600 ))
exec ctest --test-dir "build/$preset" -R '^java_call_sequences$' --output-on-failure \
  --timeout "$timeout"
