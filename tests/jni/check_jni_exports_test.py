"""The export check must refuse every export that could let an error unwind into the VM."""

import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_jni_exports  # noqa: E402

GUARDED = """
extern "C" JNIEXPORT void JNICALL Java_p_C_run(JNIEnv* env, jclass, jint n) {
  jniBoundary(env, __func__, [&] {
    if (n < 0) { throw std::runtime_error("}"); }
    work(n, '{');
  });
}
"""

RETURNING = """
extern "C" JNIEXPORT jint JNICALL Java_p_C_get(JNIEnv *jenv, jclass) {
  // Comments may say anything: { try {
  return jniBoundary(jenv, __func__, [&] { return 1'000; });
}
"""

LOAD = """
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
  return jniBoundary(nullptr, __func__, [] { return JNI_VERSION_1_8; }, JNI_ERR);
}
"""

# Things that are not exports: declarations, calls, and other functions.
NOT_EXPORTS = """
extern "C" JNIEXPORT void JNICALL Java_p_C_declared(JNIEnv* env, jclass);
void helper(JNIEnv* env) { Java_p_C_declared(env, nullptr); }
static const char* kText = R"(JNIEXPORT void Java_p_C_text(JNIEnv*) { })";
"""

UNGUARDED = {
    "own catch blocks": """
extern "C" JNIEXPORT void JNICALL Java_p_C_run(JNIEnv* env, jclass) {
  try { work(); } catch (...) { jniutil::throwJavaException(env, "failed"); }
}""",
    "no try at all": """
extern "C" JNIEXPORT jint JNICALL Java_p_C_plain(JNIEnv* env, jclass, jint key) {
  return lookup(key);  // jniBoundary(env, __func__, ...) only in a comment
}""",
    "work before the call": """
extern "C" JNIEXPORT void JNICALL Java_p_C_run(JNIEnv* env, jclass) {
  prepare();
  jniBoundary(env, __func__, [&] { work(); });
}""",
    "work after the call": """
extern "C" JNIEXPORT void JNICALL Java_p_C_run(JNIEnv* env, jclass) {
  jniBoundary(env, __func__, [&] { work(); });
  env->ThrowNew(cls, "x");
}""",
    "a name of its own instead of __func__": """
extern "C" JNIEXPORT void JNICALL Java_p_C_run(JNIEnv* env, jclass) {
  jniBoundary(env, "Java_p_C_other", [&] { work(); });
}""",
    "JNIEnv not passed": """
extern "C" JNIEXPORT void JNICALL Java_p_C_run(JNIEnv* env, jclass) {
  jniBoundary(nullptr, __func__, [&] { work(env); });
}""",
    "JNIEnv unnamed": """
extern "C" JNIEXPORT void JNICALL Java_p_C_run(JNIEnv*, jclass) {
  jniBoundary(nullptr, __func__, [&] { work(); });
}""",
    "function-try-block": """
extern "C" JNIEXPORT void JNICALL Java_p_C_run(JNIEnv* env, jclass) try {
  jniBoundary(env, __func__, [&] { work(); });
} catch (...) {
}""",
    "export without JNIEXPORT": """
extern "C" jint JNI_OnLoad(JavaVM*, void*) {
  registerAll();
  return JNI_VERSION_1_8;
}""",
    "other JNIEXPORT function": """
extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*) {
  release();
}""",
}


# The function a native table makes for each native: not exported, but called by the VM.
TABLE_FUNCTION = """
template <class R, class Self, class... Args>
struct Thunk {
  static R JNICALL call(JNIEnv* env, Self self, Args... args) {
    return jniBoundary(env, kName.data(), [&] { return Handler(env, self, args...); });
  }
};
"""


class CheckJniExportsTest(unittest.TestCase):
    def faults(self, text, defined=None, path="tests/jni/lib/Natives.cpp"):
        library = pathlib.PurePath(path).parts[0] == "src"
        return check_jni_exports.check_source(pathlib.PurePath(path), text, library, defined)

    def test_guarded_exports_pass(self):
        for name, text in [("void", GUARDED), ("returning", RETURNING), ("load", LOAD),
                           ("not exports", NOT_EXPORTS)]:
            with self.subTest(name):
                self.assertEqual(self.faults(text), [])

    def test_unguarded_exports_are_refused_at_their_line(self):
        for name, text in UNGUARDED.items():
            with self.subTest(name):
                faults = self.faults(GUARDED + text)
                self.assertEqual(len(faults), 1, faults)
                self.assertTrue(faults[0].startswith("tests/jni/lib/Natives.cpp:9: "), faults[0])

    def test_exported_symbols_must_be_checked_definitions(self):
        defined = set()
        self.faults(GUARDED + LOAD + NOT_EXPORTS, defined)
        self.assertEqual(defined, {"Java_p_C_run", "JNI_OnLoad"})
        symbols = {"Java_p_C_run", "JNI_OnLoad", "Java_p_C_fromAMacro"}
        faults = check_jni_exports.unchecked_exports("lib.so", symbols, defined)
        self.assertEqual(faults, ["lib.so: exports Java_p_C_fromAMacro, which the check found no "
                                  "definition of"])

    def test_a_table_macro_covers_the_names_it_pastes_behind_its_own_prefix(self):
        guarded = ('#define ROW(name) \\\n'
                   'extern "C" JNIEXPORT jint JNICALL Java_p_C_get##name(JNIEnv* env, jclass) '
                   '{ return jniBoundary(env, __func__, [&] { return 1; }); }\n')
        defined = set()
        self.assertEqual(self.faults(guarded, defined), [])
        symbols = {"Java_p_C_getA", "Java_p_C_getB", "Java_p_C_setA", "Java_p_D_getA"}
        faults = check_jni_exports.unchecked_exports("lib.so", symbols, defined)
        self.assertEqual(len(faults), 2, faults)
        unguarded = guarded.replace("{ return jniBoundary", "{ log(); return jniBoundary")
        self.assertEqual(len(self.faults(unguarded)), 1)
        # A prefix that is itself a macro parameter matches nothing.
        loose = guarded.replace("ROW(name)", "ROW(prefix, name)").replace("Java_p_C_get", "prefix##get")
        defined = set()
        self.faults(loose, defined)
        self.assertEqual(len(check_jni_exports.unchecked_exports("lib.so", symbols, defined)), 4)

    def test_the_library_exports_no_natives(self):
        for path in ("src/jni/Natives.cpp", "src/bridge/Natives.cpp"):
            with self.subTest(path):
                faults = self.faults(GUARDED, path=path)
                self.assertEqual(len(faults), 1, faults)
                self.assertIn("native table", faults[0])
        self.assertEqual(self.faults(LOAD, path="src/jni/Load.cpp"), [])

    def test_a_tables_functions_go_through_the_boundary_under_any_name(self):
        defined = set()
        self.assertEqual(self.faults(TABLE_FUNCTION, defined, path="src/jni/NativeTable.h"), [])
        self.assertEqual(defined, set(), "a table's function is no export")
        for name, broken in [
                ("no boundary", "return Handler(env, self, args...);"),
                ("work after the call",
                 "jniBoundary(env, kName.data(), [&] { Handler(env, self, args...); }); log();"),
                ("JNIEnv not passed",
                 "return jniBoundary(nullptr, kName.data(), [&] { return Handler(env); });")]:
            with self.subTest(name):
                text = TABLE_FUNCTION.replace(
                    "return jniBoundary(env, kName.data(), [&] { return Handler(env, self, "
                    "args...); });", broken)
                faults = self.faults(text, path="src/jni/NativeTable.h")
                self.assertEqual(len(faults), 1, faults)
                self.assertTrue(faults[0].startswith("src/jni/NativeTable.h:4: "), faults[0])


if __name__ == "__main__":
    unittest.main()
