#!/usr/bin/env bash
# Runs one fuzz target of tests/fuzz/ for a number of minutes on one core:
#   bash scripts/fuzz.sh <target> <minutes> [libFuzzer options...]
# Targets: objectfile_binary, objectfile_text, bytestream, dispatch, image_decode, contour_file,
# geometry_stream.
# Builds the target with the fuzz preset (clang, libFuzzer, address and
# undefined-behaviour sanitizers) when needed. The growing corpus is kept in
# build/fuzz/corpus/<target> (seeded from tests/fuzz/corpus/<target>); inputs
# that fail are written to build/fuzz/artifacts/<target>/. Add a reproducer of
# each new finding to tests/fuzz/corpus/<target> once it is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# < 2)); then
  echo "usage: $0 <target> <minutes> [libFuzzer options...]" >&2
  exit 2
fi
target=$1
minutes=$2
shift 2
seeds=tests/fuzz/corpus/$target
if [[ ! -d $seeds ]]; then
  echo "fuzz: no target $target (no $seeds)" >&2
  exit 2
fi
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
if [[ ${FUZZ_NO_BUILD:-0} != 1 ]]; then
  [[ -f build/fuzz/CMakeCache.txt ]] || cmake --preset fuzz >/dev/null
  cmake --build build/fuzz --parallel 3 --target "fuzz_$target"
fi
corpus=build/fuzz/corpus/$target
artifacts=build/fuzz/artifacts/$target
mkdir -p "$corpus" "$artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "build/fuzz/tests/fuzz/fuzz_$target" \
  -max_total_time=$((minutes * 60)) -print_final_stats=1 -timeout=20 -rss_limit_mb=2048 \
  -max_len=65536 -artifact_prefix="$artifacts/" "$@" "$corpus" "$seeds"
