"""The class-name check passes types that only look alike and refuses two definitions of one name."""

import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "cmake"))
import check_class_names  # noqa: E402

# Names that repeat but name different types, or no type with linkage.
SOUND = {
    "src/low/Attribute.h": """#pragma once
// class Attr { in a comment is no definition
class Attribute {
 public:
  virtual ~Attribute() = default;
  struct Entry { int key; };
  enum class Kind : int { A, B };
};
template <class T> struct AttrValue;
template <> struct AttrValue<int> { static const char* name() { return "int {"; } };
""",
    "src/high/Attributes.h": """#pragma once
namespace high {
class Attribute {
  struct Entry;  // a nested type of another class
};
template <class T> class Attr : public Attribute {};
}  // namespace high
template <> struct AttrValue<bool> {};
""",
    "src/high/Attributes.cpp": """#include "high/Attributes.h"
struct high::Attribute::Entry { int other; };
namespace {
struct Helper { int x; };
}
void f() {
  struct Local { int y; };
  auto g = [] { struct Local { int z; }; };
}
""",
    "src/mid/Mid.cpp": """namespace {
struct Helper { double x; };
}
extern "C" {
struct CRecord { int v; };
}
class Attribute;
class Holder {
 public:
  Holder() : a_{1}, b_(2) {}
  struct Entry { int a; };
 private:
  int a_;
  int b_;
};
""",
}

BROKEN = {
    "a global class in two headers": (
        "src/mid/Attribute.h", "#pragma once\nclass Attribute { int y; };\n",
        "'Attribute' is also defined in src/low/Attribute.h"),
    "a template and a class of one name": (
        "src/mid/Attr.h", "#pragma once\nnamespace high {\ntemplate <class T> struct Attr {};\n}\n",
        "'high::Attr' is also defined in src/high/Attributes.h"),
    "one helper in two sources outside an anonymous namespace": (
        "src/mid/Other.cpp", "struct Holder { int z; };\n",
        "'Holder' is also defined in src/mid/Mid.cpp"),
    "a nested type defined in and out of its class": (
        "src/mid/Entry.cpp", "struct Attribute::Entry { int k; };\n",
        "'Attribute::Entry' is also defined in src/low/Attribute.h"),
    "one specialization in two files": (
        "src/mid/Spec.h", "#pragma once\ntemplate <>\nstruct AttrValue<bool> {};\n",
        "'AttrValue<bool>' is also defined in src/high/Attributes.h"),
    "a class of a namespace opened twice": (
        "src/mid/Kind.h", "#pragma once\nnamespace high { enum Kind { A }; }\n"
                          "namespace high { class Attribute { }; }\n",
        "'high::Attribute' is also defined in src/high/Attributes.h"),
    "braces that do not balance": (
        "src/mid/Open.h", "#pragma once\nclass Open {\n",
        "src/mid/Open.h: 1 '{' without their '}': scopes cannot be followed"),
}


def run(files):
    with tempfile.TemporaryDirectory() as directory:
        root = pathlib.Path(directory)
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_class_names.main(["--src", str(root / "src")])
        return status, out.getvalue()


class ClassNamesTest(unittest.TestCase):
    def test_sound_tree_passes(self):
        status, out = run(SOUND)
        self.assertEqual(out, "")
        self.assertEqual(status, 0)

    def test_each_duplicate_is_refused(self):
        for case, (name, text, message) in BROKEN.items():
            with self.subTest(case):
                status, out = run({**SOUND, name: text})
                self.assertEqual(status, 1)
                self.assertIn(message, out)
                self.assertIn(name, out)


if __name__ == "__main__":
    unittest.main()
