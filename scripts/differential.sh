#!/usr/bin/env bash
# Runs the differential tests with many cases (10^6 per comparison unless a
# count is given) and prints the counts of each comparison: the geometry's
# (test_differential) and the primitives' picking (test_primdata_differential).
# CI runs the same tests with 10^4 cases through CTest (label "differential").
# The randomized tests of the topology model (test_nmt, Random*) run too, with
# as many times their CI seeds as the comparisons get times their CI cases
# (VANDRILE_RANDOM_SCALE, 100 for 10^6 cases), and the damaged TOUGH documents
# with every byte prefix. A GoogleTest filter picks some
# of the tests (all when not given), and each one's run time is printed with
# its counts.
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
scale=$((cases / 10000))
((scale >= 1)) || scale=1
cmake --build build/release --parallel "$jobs" \
  --target test_differential test_primdata_differential test_nmt test_tough
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# "<binary> <test>" lines: every test of the comparisons, the randomized ones of test_nmt.
list() {
  "$1" --gtest_list_tests --gtest_filter="$2" |
    awk -v b="$1" '/^[^ ]/ {suite=$1} /^  / {print b, suite $1}'
}
runs=$(
  list build/release/tests/differential/test_differential "$filter"
  list build/release/tests/primdata-differential/test_primdata_differential "$filter"
  list build/release/tests/test_nmt "$filter" | grep ' Random' || true
  list build/release/tests/test_tough "$filter" | grep ' ReadVersionsTest.Damaged' || true
)
status=0
running=0
while read -r binary t; do
  [[ -n $t ]] || continue
  (
    start=$SECONDS
    status=0
    VANDRILE_DIFFERENTIAL_CASES=$cases VANDRILE_RANDOM_SCALE=$scale \
      "$binary" --gtest_filter="$t" </dev/null >"$logs/$t.log" 2>&1 || status=$?
    echo "$t: $((SECONDS - start)) s" >"$logs/$t.time"
    exit "$status"
  ) &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
done <<<"$runs"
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
