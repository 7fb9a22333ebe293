#!/usr/bin/env bash
# Runs the differential geometry tests with many cases (10^6 per comparison
# unless a count is given) and prints the counts of each comparison. CI runs
# the same tests with 10^4 cases through CTest (label "differential"). A
# GoogleTest filter picks some of the comparisons (all when not given), and
# each one's run time is printed with its counts.
#   scripts/differential.sh [cases] [parallel jobs] [filter]
# With VANDRILE_DIFFERENTIAL_ONLY=<case> set, the comparisons that know it
# compute only that case of a sample (drawn as in the full run).
set -euo pipefail
cd "$(dirname "$0")/.."
cases=${1:-1000000}
jobs=${2:-3}
filter=${3:-*}
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build build/release --parallel "$jobs" --target test_differential
binary=build/release/tests/differential/test_differential
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
tests=$("$binary" --gtest_list_tests --gtest_filter="$filter" | awk '/^[^ ]/ {suite=$1} /^  / {print suite $1}')
status=0
running=0
for t in $tests; do
  (
    start=$SECONDS
    status=0
    VANDRILE_DIFFERENTIAL_CASES=$cases "$binary" --gtest_filter="$t" >"$logs/$t.log" 2>&1 || status=$?
    echo "$t: $((SECONDS - start)) s" >"$logs/$t.time"
    exit "$status"
  ) &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
grep -h '^differential ' "$logs"/*.log
cat "$logs"/*.time
if ((status != 0)); then
  # Each failing comparison's message with its sample cases (up to the blank
  # line that ends it).
  awk '/Failure/ {p = 1} p && /^$/ {p = 0} p' "$logs"/*.log | cut -c1-400 || true
  echo "differential: some comparisons disagree" >&2
fi
exit "$status"
