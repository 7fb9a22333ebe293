#!/usr/bin/env bash
# Shell-level tests of vandrile, dropwick and runguard. One run is one case:
#   bash cases.sh <name>        (runs the function case_<name>)
# The programs come from LAUNCHER, DROPWICK, DROPWICK_FAKE (elevator: the
# fake_elevator.sh script, FAKE_ELEVATOR_SCRIPT, found in the folder the tool
# runs in), DROPWICK_MISSING (elevator: a path that does not exist) and
# RUNGUARD; the libraries FAILING_UID_QUERY and EMPTY_ARGUMENT_VECTOR, which
# the tests preload. Exit status: 0 passed, 1 failed, 77 skipped.
set -uo pipefail

# Under /tmp, which every user can pass through: the elevation cases run the
# tools as another user from here.
scratch=$(mktemp -d /tmp/vandrile-tools.XXXXXX)
cleanup() {
  local pid
  for pid in $(jobs -p); do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}

# expect <what> <actual> <expected>
expect() {
  if [[ "$2" != "$3" ]]; then
    fail "$1"
    printf '  expected: %q\n  actual:   %q\n' "$3" "$2" >&2
  fi
}

# slurp <variable> <file>: the whole file, trailing line breaks included.
slurp() {
  local text
  text=$(cat "$2" && printf x)
  printf -v "$1" '%s' "${text%x}"
}

# run <command...>: runs the command in a session of its own (so without a
# controlling terminal), input from RUN_INPUT (default /dev/null); sets rc,
# out and err.
run() {
  timeout 60 setsid -w "$@" <"${RUN_INPUT:-/dev/null}" >"$scratch/.out" 2>"$scratch/.err"
  rc=$?
  slurp out "$scratch/.out"
  slurp err "$scratch/.err"
}

# wait_for <seconds> <command...>: polls until the command succeeds.
wait_for() {
  local tries=$(($1 * 20))
  shift
  while ! "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.05
  done
}

# A process is gone once it no longer exists or is a zombie.
process_gone() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [[ -z "$state" || "$state" == Z ]]
}

# Runs a command with SIGCHLD ignored, a disposition that exec passes on.
ignore_sigchld=(perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV or die "$ARGV[0]: $!\n"')

require_root() {
  if [[ $(id -u) != 0 ]]; then
    echo "skipped: needs root (deletes as root, and switches to another user for elevation)"
    exit 77
  fi
}

# ---------------------------------------------------------------- launcher

# launcher_folder <folder>: a copy of the launcher and, beside it, a fake
# start program that prints its path and arguments, one per line in <>, and
# then ends as FAKE_VQ_EXIT says: an exit code, or "signal" to be killed.
launcher_folder() {
  mkdir -p "$1"
  cp "$LAUNCHER" "$1/vandrile"
  cat >"$1/vq" <<'EOF'
#!/bin/sh
printf '<%s>\n' "$0" "$@"
case "${FAKE_VQ_EXIT:-0}" in
signal) kill -KILL $$ ;;
*) exit "${FAKE_VQ_EXIT:-0}" ;;
esac
EOF
  chmod 755 "$1/vq"
}

memory_box=$'Vandrile Error: Unable to reserve enough memory to start the Java VM. Additional \ninformation on this error is available in the users guide.\n\n\n'
unknown_box=$'Vandrile Error: An unknown error has caused this application to halt.  For \nadditional information, use the Safe Mode launcher.\n\n\n'
start_box=$'vq.exe: Error Starting Process\n'
safe_prompt=$'[SAFE MODE] Press any key to exit...\n'

case_launcher_exit_codes() {
  local dir=$scratch/app
  launcher_folder "$dir"
  # start program's end | launcher's exit | box on standard error
  local -a table=(
    0 0 ''
    2 2 ''
    1 1 "$unknown_box"
    252 252 "$memory_box"
    signal 255 ''
  )
  local i
  for ((i = 0; i < ${#table[@]}; i += 3)); do
    FAKE_VQ_EXIT=${table[i]} run "$dir/vandrile" a
    expect "end ${table[i]}: exit code" "$rc" "${table[i + 1]}"
    expect "end ${table[i]}: box" "$err" "${table[i + 2]}"
    expect "end ${table[i]}: output" "$out" "<$dir/vq>"$'\n<a>\n'
  done
  # Started with SIGCHLD ignored, the launcher still reads the exit code.
  FAKE_VQ_EXIT=2 run "${ignore_sigchld[@]}" "$dir/vandrile"
  expect "SIGCHLD ignored: exit code" "$rc" 2
  expect "SIGCHLD ignored: output" "$out" "<$dir/vq>"$'\n'
}

# Arguments reach the start program as they are, and a folder far deeper than
# 260 characters (with blanks in its names) is used in full.
case_launcher_arguments_and_long_folder() {
  local dir=$scratch i
  for i in 1 2 3 4 5 6 7 8 9 10; do dir+="/a folder with blanks, level $i"; done
  ((${#dir} > 300)) || fail "test folder not long enough: ${#dir}"
  launcher_folder "$dir"
  run "$dir/vandrile" 'two words' '"quoted"' 'ends in \' '' '-x=1;$HOME' $'line\nbreak'
  expect "exit code" "$rc" 0
  expect "box" "$err" ''
  expect "arguments" "$out" "<$dir/vq>"$'\n<two words>\n<"quoted">\n<ends in \\>\n<>\n<-x=1;$HOME>\n<line\nbreak>\n'
}

# Without a start program in the launcher's folder nothing else is started,
# even when one is on PATH; the start box shows, the exit code is 255, and
# safe mode does not wait for a key.
case_launcher_missing_start_program() {
  local dir=$scratch/app path_dir=$scratch/on-path
  launcher_folder "$path_dir"
  mkdir -p "$dir"
  cp "$LAUNCHER" "$dir/vandrile"
  local arg
  for arg in plain -J-DSafeMode; do
    PATH=$path_dir:$PATH run "$dir/vandrile" "$arg"
    expect "$arg: exit code" "$rc" 255
    expect "$arg: box" "$err" "$start_box"
    expect "$arg: output" "$out" ''
  done
  # Present but not executable.
  cp "$path_dir/vq" "$dir/vq"
  chmod 644 "$dir/vq"
  run "$dir/vandrile"
  expect "not executable: exit code" "$rc" 255
  expect "not executable: box" "$err" "$start_box"
}

# Safe mode is "-J-DSafeMode" inside any one argument, case-sensitive. Run
# without any terminal, safe mode prints its prompt and skips the key wait.
case_launcher_safe_mode() {
  local dir=$scratch/app
  launcher_folder "$dir"
  check_safe() {
    local want=$1
    shift
    run "$dir/vandrile" "$@"
    local expected="<$dir/vq>"$'\n' arg
    for arg in "$@"; do expected+="<$arg>"$'\n'; done
    [[ $want == yes ]] && expected+=$safe_prompt
    expect "safe mode $want for [$*]: output" "$out" "$expected"
    expect "safe mode $want for [$*]: exit code" "$rc" 0
  }
  check_safe yes -J-DSafeMode
  check_safe yes a.dat -J-DSafeMode
  check_safe yes x-J-DSafeModey
  check_safe yes 'one -J-DSafeMode argument'
  check_safe no
  check_safe no -j-dsafemode
  check_safe no -J-DSafemode
  check_safe no -J-DSafe Mode
  # A box comes before the prompt, and the exit code stays the program's.
  FAKE_VQ_EXIT=1 run "$dir/vandrile" -J-DSafeMode
  expect "safe mode with box: exit code" "$rc" 1
  expect "safe mode with box: box" "$err" "$unknown_box"
  expect "safe mode with box: output" "$out" "<$dir/vq>"$'\n<-J-DSafeMode>\n'"$safe_prompt"
}

# On a terminal, safe mode stays until a key is pressed.
case_launcher_safe_mode_waits_for_key() {
  script -qec true /dev/null </dev/null >/dev/null 2>&1 || {
    echo "skipped: script(1) cannot open a terminal here"
    exit 77
  }
  local dir=$scratch/app keys=$scratch/keys log=$scratch/log
  launcher_folder "$dir"
  mkfifo "$keys"
  script -qec "$(printf '%q -J-DSafeMode' "$dir/vandrile")" /dev/null <"$keys" >"$log" 2>&1 &
  local session=$!
  exec 3>"$keys"
  wait_for 30 grep -q 'Press any key' "$log" || fail "no prompt on the terminal"
  sleep 0.5
  kill -0 "$session" 2>/dev/null || fail "ended without a key press"
  printf 'k' >&3
  wait_for 30 process_gone "$session" || fail "still waiting after a key press"
  exec 3>&-
  wait "$session"
  expect "exit code" "$?" 0
}

# ---------------------------------------------------------------- dropwick

case_dropwick_as_root() {
  require_root
  local d=$scratch/files
  mkdir -p "$d/folder"
  touch "$d/a" "$d/c" "$d/target" "$d/x" "$d/y"
  ln -s target "$d/link"

  # Three paths, the second missing: the first is deleted, the third untried.
  run "$DROPWICK" "$d/a" "$d/missing" "$d/c"
  expect "second fails: exit code" "$rc" 1
  expect "second fails: output" "$out" "Delete: $d/a ... done.
Delete: $d/missing ... failed!
DeleteFileW($d/missing) failed w/err 2: No such file or directory
"
  [[ ! -e $d/a ]] || fail "first file not deleted"
  [[ -e $d/c ]] || fail "third file was touched"

  run "$DROPWICK"
  expect "no paths: exit code" "$rc" 0
  expect "no paths: output" "$out" ''

  run "$DROPWICK" "$d/x" "$d/y"
  expect "all deleted: exit code" "$rc" 0
  expect "all deleted: output" "$out" "Delete: $d/x ... done.
Delete: $d/y ... done.
"
  [[ ! -e $d/x && ! -e $d/y ]] || fail "files left after success"

  # A folder is never deleted, even an empty one; a link goes, not its target.
  run "$DROPWICK" "$d/folder"
  expect "folder: exit code" "$rc" 1
  expect "folder: output" "$out" "Delete: $d/folder ... failed!
DeleteFileW($d/folder) failed w/err 21: Is a directory
"
  [[ -d $d/folder ]] || fail "folder deleted"
  run "$DROPWICK" "$d/link"
  expect "link: exit code" "$rc" 0
  [[ ! -L $d/link && -e $d/target ]] || fail "link: wrong file deleted"
}

# protected_files: files that only root can delete, named with a quote, a
# trailing backslash and a blank, beside decoys named after the pieces a
# re-split command line would make of them. The scratch folder is opened to
# every user, and the dropwick copies and the fake elevator are copied into
# $tools, the folder the tests run them from, so that the unprivileged tool
# reaches them although the build tree may lie in a private folder. Sets
# prot, names, fake and missing.
protected_files() {
  chmod 755 "$scratch"
  tools=$scratch/tools
  mkdir -p "$tools"
  cp "$DROPWICK_FAKE" "$DROPWICK_MISSING" "$FAKE_ELEVATOR_SCRIPT" "$tools/"
  chmod 755 "$tools" "$tools"/*
  fake=$tools/$(basename "$DROPWICK_FAKE")
  missing=$tools/$(basename "$DROPWICK_MISSING")
  cd "$tools" || exit 1
  prot=$scratch/protected
  mkdir -p "$prot"
  chmod 755 "$prot"
  names=("$prot/a\"b" "$prot/c\\" "$prot/d e")
  touch "${names[@]}" "$prot/a" "$prot/b" "$prot/c" "$prot/d" "$prot/e"
}

# The tests below run the tool as root with only its effective uid switched
# to nobody: not an administrator, yet the fake elevator can return to root.
not_root=(setpriv --euid=65534 --)

case_dropwick_elevation_accepted() {
  require_root
  local prot names tools fake missing
  protected_files
  local log=$scratch/elevator.log
  FAKE_ELEVATOR=accept FAKE_ELEVATOR_LOG=$log run "${not_root[@]}" "$fake" "${names[@]}"
  expect "exit code" "$rc" 0
  expect "output" "$out" "Not an admin. Attempting Elevation...
Delete: ${names[0]} ... done.
Delete: ${names[1]} ... done.
Delete: ${names[2]} ... done.
"
  local -a logged=()
  [[ -f $log ]] && mapfile -d '' logged <"$log"
  expect "elevated argument vector" "$(printf '[%s]' "${logged[@]}")" \
    "$(printf '[%s]' "$fake" "${names[@]}")"
  local name
  for name in "${names[@]}"; do [[ ! -e $name ]] || fail "not deleted: $name"; done
  for name in a b c d e; do [[ -e $prot/$name ]] || fail "decoy deleted: $name"; done

  # The elevated copy's exit code, also when SIGCHLD was ignored.
  touch "$prot/h"
  FAKE_ELEVATOR=accept FAKE_ELEVATOR_LOG=$log run "${ignore_sigchld[@]}" "${not_root[@]}" "$fake" "$prot/h"
  expect "SIGCHLD ignored: exit code" "$rc" 0
  [[ ! -e $prot/h ]] || fail "SIGCHLD ignored: not deleted"

  # The elevated copy's own failure is the exit code.
  touch "$prot/f"
  FAKE_ELEVATOR=accept FAKE_ELEVATOR_LOG=$log run "${not_root[@]}" "$fake" "$prot/f" "$prot/gone"
  expect "elevated copy fails: exit code" "$rc" 1
  expect "elevated copy fails: output" "$out" "Not an admin. Attempting Elevation...
Delete: $prot/f ... done.
Delete: $prot/gone ... failed!
DeleteFileW($prot/gone) failed w/err 2: No such file or directory
"
}

# A refused or failed elevation is exit code 1 and deletes nothing; an
# elevator that dies without an exit code is a failure too, never 0.
case_dropwick_elevation_refused() {
  require_root
  local prot names tools fake missing
  protected_files
  local refused=$'Not an admin. Attempting Elevation...\nUnable to elevate.\n'
  # elevator answer | program | output
  local -a table=(
    dismiss "$fake" "$refused"
    deny "$fake" "$refused"
    accept "$missing" "$refused"
    crash "$fake" $'Not an admin. Attempting Elevation...\n'
  )
  local i name
  for ((i = 0; i < ${#table[@]}; i += 3)); do
    FAKE_ELEVATOR=${table[i]} FAKE_ELEVATOR_LOG=$scratch/log run "${not_root[@]}" "${table[i + 1]}" "${names[@]}"
    local what
    what="${table[i]} with $(basename "${table[i + 1]}")"
    expect "$what: exit code" "$rc" 1
    expect "$what: output" "$out" "${table[i + 2]}"
    for name in "${names[@]}"; do [[ -e $name ]] || fail "$what: deleted $name"; done
  done
}

# preload <library> <program> <arguments...>: runs the program (with run)
# with the library preloaded into it alone; a sanitized program's run time
# must otherwise come first among the preloaded libraries.
preload() {
  local library=$1
  shift
  run env LD_PRELOAD="$library" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$@"
}

# A failing administrator test is reported with the system's error number
# and ends the run with 1; nothing is deleted or elevated.
case_dropwick_failed_admin_test() {
  touch "$scratch/keep"
  preload "$FAILING_UID_QUERY" "$DROPWICK" "$scratch/keep"
  expect "exit code" "$rc" 1
  expect "output" "$out" $'IsRunAsAdmin failed w/err 5\n'
  [[ -e $scratch/keep ]] || fail "file deleted"
}

# Without an argument vector, not even its own name, the administrator has
# no command line to split: it says so, ends with 1 and deletes nothing.
case_dropwick_no_argument_vector() {
  require_root
  touch "$scratch/keep"
  preload "$EMPTY_ARGUMENT_VECTOR" "$DROPWICK" "$scratch/keep"
  expect "exit code" "$rc" 1
  expect "output" "$out" $'Error: Unable to parse command line.\n'
  [[ -e $scratch/keep ]] || fail "file deleted"
}

# ---------------------------------------------------------------- runguard

# Child programs for runguard: args prints its arguments one per line in <>;
# sleeper writes its pid to $1 and sleeps (as that same process); waiter ends
# with 3 once the file $1 exists.
runguard_children() {
  bin=$scratch/bin
  mkdir -p "$bin"
  printf '#!/bin/sh\nprintf "<%%s>\\n" "$@"\n' >"$bin/args"
  printf '#!/bin/sh\necho $$ >"$1.tmp" && mv "$1.tmp" "$1"\nexec sleep 60\n' >"$bin/sleeper"
  printf '#!/bin/sh\nwhile [ ! -e "$1" ]; do sleep 0.05; done\nexit 3\n' >"$bin/waiter"
  chmod 755 "$bin"/*
}

case_runguard_child_ends() {
  local bin
  runguard_children
  run "$RUNGUARD" sh -c 'exit 5'
  expect "exit 5: exit code" "$rc" 0
  expect "exit 5: output" "$out" ''

  # Input still open (never written, never closed): the runner does not
  # wait for it.
  mkfifo "$scratch/input"
  exec 3<>"$scratch/input"
  RUN_INPUT=$scratch/input run "$RUNGUARD" "$bin/args" x
  expect "open input: exit code" "$rc" 0
  expect "open input: output" "$out" $'<x>\n'

  # The child reads /dev/null, not the runner's input, and gets no
  # descriptor beyond the standard three (ls adds its own 3) although the
  # runner was given descriptor 7.
  exec 7<"$bin/args"
  RUN_INPUT=$scratch/input run "$RUNGUARD" readlink /proc/self/fd/0
  expect "child input" "$out" $'/dev/null\n'
  RUN_INPUT=$scratch/input run "$RUNGUARD" ls /proc/self/fd
  expect "child descriptors" "$out" $'0\n1\n2\n3\n'
  exec 7<&- 3>&-
}

# start_sleeper <input fifo>: starts runguard on the sleeper in the
# background with its input from the fifo (kept open on fd 3); sets rg and
# child.
start_sleeper() {
  mkfifo "$1"
  "$RUNGUARD" "$bin/sleeper" "$scratch/pid" <"$1" >"$scratch/.out" 2>"$scratch/.err" &
  rg=$!
  exec 3>"$1"
  wait_for 30 test -s "$scratch/pid" || fail "child did not start"
  child=$(<"$scratch/pid")
}

case_runguard_cancel() {
  local bin rg child byte
  runguard_children
  for byte in 18 03; do
    rm -f "$scratch/pid" "$scratch/input"
    start_sleeper "$scratch/input"
    # Other bytes, line breaks included, are ignored before the cancel.
    printf "ab\n\r\\x$byte" >&3
    wait "$rg"
    rc=$?
    exec 3>&-
    expect "0x$byte: exit code" "$rc" 255
    slurp out "$scratch/.out"
    expect "0x$byte: output" "$out" $'Terminating Process\n'
    wait_for 10 process_gone "$child" || fail "0x$byte: child still running"
  done
}

# A cancel with nobody reading the runner's output still kills the child.
case_runguard_cancel_with_closed_output() {
  local bin rg child
  runguard_children
  mkfifo "$scratch/input" "$scratch/output"
  exec 4<>"$scratch/output"
  "$RUNGUARD" "$bin/sleeper" "$scratch/pid" <"$scratch/input" >"$scratch/output" &
  rg=$!
  exec 3>"$scratch/input"
  wait_for 30 test -s "$scratch/pid" || fail "child did not start"
  child=$(<"$scratch/pid")
  exec 4<&-
  printf '\x18' >&3
  wait "$rg"
  rc=$?
  exec 3>&-
  expect "exit code" "$rc" 255
  wait_for 10 process_gone "$child" || fail "child still running"
}

# A cancel that races the child's own end: either the cancel wins (message,
# 255) or the end does (no message, 0); a cancelled run never ends with 0.
case_runguard_cancel_race() {
  local i cancelled=0 ended=0
  for ((i = 0; i < 200; ++i)); do
    "$RUNGUARD" true <<<$'\x18' >"$scratch/.out" 2>&1
    rc=$?
    slurp out "$scratch/.out"
    if [[ $rc == 255 && $out == $'Terminating Process\n' ]]; then
      cancelled=$((cancelled + 1))
    elif [[ $rc == 0 && -z $out ]]; then
      ended=$((ended + 1))
    else
      fail "run $i: exit code $rc with output $(printf '%q' "$out")"
      break
    fi
  done
  echo "cancel won $cancelled times, the child's end $ended times"
}

# At the end of input (after ignored bytes or none) the watcher stops, while
# the runner keeps waiting for the child and then ends with 0.
case_runguard_end_of_input() {
  local bin input
  runguard_children
  for input in '' $'abc\n\r\x1b\x7f'; do
    rm -f "$scratch/done"
    printf '%s' "$input" >"$scratch/input"
    "$RUNGUARD" "$bin/waiter" "$scratch/done" <"$scratch/input" >"$scratch/.out" 2>&1 &
    local rg=$!
    one_thread() { [[ $(ls "/proc/$rg/task" 2>/dev/null | wc -l) == 1 ]]; }
    wait_for 30 one_thread || fail "input $(printf '%q' "$input"): watcher still running"
    kill -0 "$rg" 2>/dev/null || fail "input $(printf '%q' "$input"): ended before the child"
    touch "$scratch/done"
    wait "$rg"
    expect "input $(printf '%q' "$input"): exit code" "$?" 0
    slurp out "$scratch/.out"
    expect "input $(printf '%q' "$input"): output" "$out" ''
  done
}

case_runguard_program_and_arguments() {
  local bin
  runguard_children
  local failed='CreateProcess failed.'
  # No program, an unknown one, the option alone (then it is the program).
  local prog
  for prog in '' no-such-program-here /belownormal; do
    run "$RUNGUARD" ${prog:+"$prog"}
    expect "program [$prog]: exit code" "$rc" 255
    expect "program [$prog]: output" "$out" "$failed"
  done

  # Arguments arrive as a vector, the option too when it is not first.
  run "$RUNGUARD" "$bin/args" 'two words' '"quoted"' 'ends in \' '' /belownormal
  expect "arguments: exit code" "$rc" 0
  expect "arguments: output" "$out" $'<two words>\n<"quoted">\n<ends in \\>\n<>\n</belownormal>\n'

  # A bare name is looked up on PATH; a name with a folder is run from that
  # path only, even when PATH has a program of that name.
  mkdir -p "$scratch/cwd/sub"
  cd "$scratch/cwd" || return
  PATH=$bin:$PATH run "$RUNGUARD" args found
  expect "on PATH: output" "$out" $'<found>\n'
  PATH=$bin:$PATH run "$RUNGUARD" sub/args x
  expect "missing relative path: exit code" "$rc" 255
  expect "missing relative path: output" "$out" "$failed"
  cp "$bin/args" sub/args
  PATH=$bin:$PATH run "$RUNGUARD" sub/args y
  expect "relative path: output" "$out" $'<y>\n'
  cd / || return

  # Below-normal priority: nice 5 at least, never above the runner's own.
  local base below
  base=$(nice)
  below=$((base > 5 ? base : 5))
  local -a table=(
    "/BelowNormal" "$below"
    "/belownormal" "$below"
    "/belownormalX" "$below"
    "/below" "program"
  )
  local i
  for ((i = 0; i < ${#table[@]}; i += 2)); do
    run "$RUNGUARD" "${table[i]}" nice
    if [[ ${table[i + 1]} == program ]]; then
      expect "${table[i]}: taken as the program" "$out" "$failed"
    else
      expect "${table[i]}: child's nice value" "$out" "${table[i + 1]}"$'\n'
    fi
  done
  run "$RUNGUARD" nice
  expect "normal priority" "$out" "$base"$'\n'
}

# ---------------------------------------------------------------- main

name=${1:?usage: cases.sh <case>}
if ! declare -F "case_$name" >/dev/null; then
  echo "no such case: $name" >&2
  exit 1
fi
"case_$name"
if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "passed"
