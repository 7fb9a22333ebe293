#!/bin/bash
# Stands in for the system's elevator in dropwick's tests. The tests run
# dropwick with only its effective uid switched away from root; bash, started
# with differing real and effective uids, drops back to the real one, so the
# command below runs as root, as an accepted prompt would run it.
#
# FAKE_ELEVATOR picks the answer: accept (log the argument vector, one
# argument per NUL-terminated record, to FAKE_ELEVATOR_LOG and run it),
# dismiss (126), deny (127) or crash (killed by a signal).
case "${FAKE_ELEVATOR:-accept}" in
accept)
  printf '%s\0' "$@" >"$FAKE_ELEVATOR_LOG"
  exec "$@"
  ;;
dismiss) exit 126 ;;
deny) exit 127 ;;
crash) kill -KILL $$ ;;
esac
exit 99
