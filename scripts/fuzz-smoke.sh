#!/usr/bin/env bash
# CI's check of the fuzz targets: builds the libFuzzer program of every target
# of tests/fuzz/ with clang and the address and undefined-behaviour sanitizers,
# so that code clang refuses or a target that no longer links shows in CI and
# not at the next fuzzing session, then runs each program over its checked-in
# corpus. With <runs> given, each also tries fresh inputs up to <runs>
# executions in all; CI does not, as a new finding there would fail a change
# that did not cause it (fuzz with scripts/fuzz.sh instead).
# The build is the fuzz-ci preset's (build/fuzz-ci: the fuzz preset at -O0
# without debug information, half the compile time; scripts/fuzz.sh keeps the
# optimised build/fuzz), and only its fuzz_programs target, not the test
# programs of that tree. New inputs go to a scratch folder; failing ones to
# build/fuzz-ci/artifacts/<target>/.
#   bash scripts/fuzz-smoke.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-0}
source scripts/ccache-env.sh
source scripts/jobs.sh
bash scripts/deps.sh
cmake --preset fuzz-ci >/dev/null
cmake --build --preset fuzz-ci --parallel "$jobs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for seeds in tests/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  artifacts=build/fuzz-ci/artifacts/$target
  mkdir -p "$scratch/$target" "$artifacts"
  start=$SECONDS
  options=(-timeout=20 -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$artifacts/")
  if ((runs > 0)); then
    inputs=(-runs="$runs" -seed=1 "$scratch/$target" "$seeds")
  else
    inputs=("$seeds"*)
  fi
  if "build/fuzz-ci/tests/fuzz/fuzz_$target" "${options[@]}" "${inputs[@]}" \
    >"$scratch/$target.log" 2>&1; then
    echo "fuzz $target: $((SECONDS - start)) s"
  else
    tail -n 40 "$scratch/$target.log"
    echo "fuzz $target: FAILED (inputs in $artifacts/)" >&2
    status=1
  fi
done
exit "$status"
