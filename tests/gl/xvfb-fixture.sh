#!/usr/bin/env bash
# One Xvfb server for every GL test of a CTest run (tests/gl/CMakeLists.txt):
#   xvfb-fixture.sh start <dir>   starts the server (the fixture's setup test);
#                                 <dir>/display holds its display number
#   xvfb-fixture.sh stop <dir>    stops it (the fixture's cleanup test)
#   xvfb-fixture.sh run <cmd>...  runs a test program; with VANDRILE_XVFB_DIR
#                                 set (the tests that draw), DISPLAY names
#                                 that directory's server and the software
#                                 rasterizer runs without worker threads
# Xvfb picks a free display number itself (-displayfd), so runs in other build
# trees do not race for one.
set -euo pipefail

mode=${1:?usage: xvfb-fixture.sh start|stop <dir> | run <command>...}
shift

# Stops the server whose process id <dir>/pid holds, if it is still an Xvfb
# (a server an interrupted run left behind, or this run's).
stop_server() {
  local dir=$1 pid
  [[ -s $dir/pid ]] || return 0
  pid=$(<"$dir/pid")
  if [[ $(cat "/proc/$pid/comm" 2>/dev/null) == Xvfb ]]; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
  fi
  rm -f "$dir/pid" "$dir/display"
}

case $mode in
  start)
    dir=${1:?xvfb-fixture.sh start: no directory}
    mkdir -p "$dir"
    stop_server "$dir"
    # Every stream goes to a file: CTest waits for the output of the setup
    # test to close, and the server outlives it.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display.new" \
      >"$dir/xvfb.log" 2>&1 </dev/null &
    echo $! >"$dir/pid"
    for _ in $(seq 200); do
      [[ -s $dir/display.new ]] && break
      if ! kill -0 "$(<"$dir/pid")" 2>/dev/null; then
        echo "xvfb-fixture: Xvfb did not start:" >&2
        cat "$dir/xvfb.log" >&2
        exit 1
      fi
      sleep 0.05
    done
    if [[ ! -s $dir/display.new ]]; then
      echo "xvfb-fixture: Xvfb gave no display number" >&2
      stop_server "$dir"
      exit 1
    fi
    mv "$dir/display.new" "$dir/display"
    echo "xvfb-fixture: Xvfb on display :$(head -n1 "$dir/display")"
    ;;
  stop)
    stop_server "${1:?xvfb-fixture.sh stop: no directory}"
    ;;
  run)
    if [[ -n ${VANDRILE_XVFB_DIR:-} ]]; then
      if [[ ! -s $VANDRILE_XVFB_DIR/display ]]; then
        echo "xvfb-fixture: no Xvfb in $VANDRILE_XVFB_DIR (run the test through ctest," \
          "whose fixture starts it)" >&2
        exit 1
      fi
      export DISPLAY=":$(head -n1 "$VANDRILE_XVFB_DIR/display")"
      # The software rasterizer draws on the test's own thread. Its worker
      # threads (one per core, in every test process at once) are still
      # winding down at exit when the sanitizer build's leak checker stops
      # the process's threads, and its tracer can crash on one of them.
      export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
      # The same holds for the thread that writes compiled shaders to Mesa's
      # disk cache, which the per-pixel programs the library installs keep
      # busy up to the end: the tests compile without the cache.
      export MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}
    fi
    exec "$@"
    ;;
  *)
    echo "xvfb-fixture: unknown mode '$mode'" >&2
    exit 2
    ;;
esac
