#!/bin/sh
# Checks what libvandrile_jni.so exports: the plain legacy-peer functions that
# other native libraries call, and no Java_ function at all, since the natives
# (the 734 of ToughConstants and the 508 of TetradConstants among them) are
# registered from their tables when the library loads.
# Usage: check_param_exports.sh <path of libvandrile_jni.so>
set -u
lib="$1"
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}') || exit 1
fail=0
for s in getPeer setPeer createPeer createPeer2 JNI_OnLoad; do
  if ! printf '%s\n' "$symbols" | grep -qx "$s"; then echo "missing export $s"; fail=1; fi
done
natives=$(printf '%s\n' "$symbols" | grep '^Java_' || true)
if [ -n "$natives" ]; then echo "natives exported instead of registered: $natives"; fail=1; fi
[ "$fail" -eq 0 ] && echo "exports as expected"
exit "$fail"
