#!/usr/bin/env bash
# Runs a command with DISPLAY set to an Xvfb server of its own, so the GL tests
# need no display on the machine and do not race other runs for one: Xvfb picks
# a free display number itself (-displayfd) and reports it here.
set -euo pipefail

work=$(mktemp -d)
server=
cleanup() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 200); do
  [[ -s $work/display ]] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run-with-xvfb: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [[ ! -s $work/display ]]; then
  echo "run-with-xvfb: Xvfb gave no display number" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
"$@"
