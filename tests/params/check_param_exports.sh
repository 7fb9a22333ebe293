#!/bin/sh
# Checks the parameter natives that libvandrile_jni.so exports: 734 of
# ToughConstants, 508 of TetradConstants, the "_1" escape of an underscore in
# a method name, and no removeSource of TetradConstants.
# Usage: check_param_exports.sh <path of libvandrile_jni.so>
set -u
lib="$1"
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}') || exit 1
fail=0
count() { printf '%s\n' "$symbols" | grep -c "^$1" ; }
expect_count() {
  n=$(count "$1")
  if [ "$n" -ne "$2" ]; then echo "expected $2 exports starting $1, found $n"; fail=1; fi
}
expect_symbol() {
  if ! printf '%s\n' "$symbols" | grep -qx "$1"; then echo "missing export $1"; fail=1; fi
}
expect_none() {
  if printf '%s\n' "$symbols" | grep -qx "$1"; then echo "unexpected export $1"; fail=1; fi
}
expect_count Java_vandrile_legacy_core_ToughConstants_ 734
expect_count Java_vandrile_core_TetradConstants_ 508
for s in \
    Java_vandrile_legacy_core_ToughConstants_getPOR_1DEFAULT \
    Java_vandrile_legacy_core_ToughConstants_initPOR_1DEFAULT \
    Java_vandrile_legacy_core_ToughConstants_setPOR_1DEFAULT \
    Java_vandrile_legacy_core_ToughConstants_getGCeWtConstant \
    Java_vandrile_legacy_core_ToughConstants_setxpice \
    Java_vandrile_legacy_core_ToughConstants_removeSource \
    Java_vandrile_legacy_core_ToughConstants_removeWell \
    Java_vandrile_core_TetradConstants_getOUTFUN_1AQUIF \
    Java_vandrile_core_TetradConstants_setTEMP_1TGRAD \
    Java_vandrile_core_TetradConstants_initPRES_1P \
    Java_vandrile_core_TetradConstants_getMaterial \
    Java_vandrile_core_TetradConstants_removeWell \
    getPeer setPeer createPeer createPeer2 \
    Java_vandrile_legacy_nmt_AttributeSet_destroy; do
  expect_symbol "$s"
done
expect_none Java_vandrile_core_TetradConstants_removeSource
expect_none Java_vandrile_legacy_core_ToughConstants_getPOR_DEFAULT
# Every underscore in a method name is escaped: no export of the two classes
# keeps a bare "_" after the class name unless it is the "_1" escape.
bare=$(printf '%s\n' "$symbols" |
  sed -n -e 's/^Java_vandrile_legacy_core_ToughConstants_//p' -e 's/^Java_vandrile_core_TetradConstants_//p' |
  grep '_[^1]' || true)
if [ -n "$bare" ]; then echo "unescaped underscores in: $bare"; fail=1; fi
[ "$fail" -eq 0 ] && echo "parameter exports as expected"
exit "$fail"
