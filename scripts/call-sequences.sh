#!/usr/bin/env bash
# Seeded random call sequences through the Java classes under the address and
# undefined-behaviour sanitizers: builds the Java tests of a sanitizer tree
# (the asan preset, or the one named by VANDRILE_SEQ_PRESET, e.g. ci) and runs
# the test java_call_sequences on <count> seeds (default 1000), then lists the
# seeds that failed.
#
#   bash scripts/call-sequences.sh [count] [first-seed] [calls-per-seed]
#
# The seeds run in chunks of at most 200, one CTest run each (within the test's
# time limit). A seed that stops the process (a sanitizer report, or a stack
# overflow, which gives none) is the last one the run named; the next run starts
# after it. Each failed run's output is kept in build/<preset>/call-sequences/.
# To see a seed's calls as they are made:
#
#   VANDRILE_SEQ_TRACE=1 bash scripts/call-sequences.sh 1 <seed>
#
# VANDRILE_SEQ_FAMILY=scenes runs the scene objects' family instead
# (java_scene_sequences, on an Xvfb server of its own, which CTest starts).
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
first=${2:-1}
length=${3:-${VANDRILE_SEQ_LENGTH:-400}}
preset=${VANDRILE_SEQ_PRESET:-asan}
test=java_call_sequences
said=call
if [[ ${VANDRILE_SEQ_FAMILY:-} == scenes ]]; then
  test=java_scene_sequences
  said=scene
fi
source scripts/ccache-env.sh
source scripts/jobs.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel "$jobs" --target vandrile_java_tests
logs="build/$preset/call-sequences"
mkdir -p "$logs"
end=$((first + count))
next=$first
failed=()
while ((next < end)); do
  n=$((end - next))
  ((n <= 200)) || n=200
  log="$logs/from-$next.log"
  if VANDRILE_SEQ_SEEDS=$n VANDRILE_SEQ_FIRST_SEED=$next VANDRILE_SEQ_LENGTH=$length \
    ctest --test-dir "build/$preset" -R "^$test\$" --output-on-failure >"$log" 2>&1; then
    rm -f "$log"
    next=$((next + n))
    continue
  fi
  # Seeds whose calls disagreed with the model, reported at the end of a run.
  mapfile -t disagreed < <(grep -o 'seed [0-9]* failed:' "$log" | awk '{print $2}' | sort -un)
  failed+=("${disagreed[@]}")
  if grep -q "^$said sequences: " "$log"; then
    next=$((next + n))
  else
    # The process stopped: the last seed named is the one that stopped it.
    stopped=$(grep -o "^$said sequence seed [0-9]*" "$log" | tail -1 | awk '{print $4}')
    if [[ -z $stopped ]]; then
      echo "call-sequences: the run from seed $next failed before its first seed ($log)" >&2
      exit 2
    fi
    failed+=("$stopped")
    cp "$log" "$logs/seed-$stopped.log"
    next=$((stopped + 1))
  fi
done
echo "call-sequences: $count seeds from $first, $length calls each: ${#failed[@]} failed${failed[*]:+: ${failed[*]}}"
((${#failed[@]} == 0))
