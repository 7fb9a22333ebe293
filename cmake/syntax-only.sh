#!/usr/bin/env bash
# Compiler launcher of the header check: runs the compile command it is given
# (the compiler cache's launcher first, when there is one) syntax-only, then
# leaves an empty object file where the command names one, so the build tool
# sees its output and does not run the check again until the header changes.
set -euo pipefail
object=
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  [[ ${args[i]} == -o ]] && object=${args[i + 1]}
done
"$@" -fsyntax-only
if [[ -n $object ]]; then
  : >"$object"
fi
