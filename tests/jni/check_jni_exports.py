#!/usr/bin/env python3
"""Checks that every function the Java VM calls in the library goes through jniBoundary.

An export is a function defined with JNIEXPORT, or any definition of a Java_ function, JNI_OnLoad or
JNI_OnUnload. Its body must be one call, optionally returned:

    jniBoundary(<its JNIEnv* parameter, or nullptr when it has none>, __func__, ...);

so that nothing it does can unwind into the VM and its errors carry its own name. The natives of
the library (src/) and of the test libraries (tests/) are not exported at all: each Java class's
natives are declared in a table (src/jni/NativeTable.h) that the library's load routine registers,
and the function the table makes for each is defined with JNICALL. A JNICALL definition must be
one call of jniBoundary with its JNIEnv* parameter as well; it passes the native's name as the
table spells it. A Java_ definition under src/ or tests/ is a fault. Every JNI symbol that a built library exports must be one of the
definitions checked here, so that an export made some other way is noticed. A definition inside a
table macro of a test library ("Java_pkg_Class_get##name(...)") covers the names it pastes behind
the literal prefix it spells itself.

Usage: check_jni_exports.py <repository root> [--nm <nm>] [<built shared library>...]
Prints one line per fault and exits with 1 when there is any.
"""

import pathlib
import re
import subprocess
import sys

SOURCE_SUFFIXES = {".cpp", ".cc", ".h", ".hpp", ".inc"}
HELPER = "jniBoundary"
EXPORTED_SYMBOL = r"Java_\w+|JNI_OnLoad\w*|JNI_OnUnload\w*"
EXPORTED_NAME = re.compile(r"\b(" + EXPORTED_SYMBOL + r")\s*\(")
JNIEXPORT = re.compile(r"\bJNIEXPORT\b")
JNICALL = re.compile(r"\bJNICALL\b")
IDENTIFIER_BEFORE = re.compile(r"(\w+)\s*$")
# A name pasted together inside a macro ("Java_pkg_Class_get##name") and the macro around it.
PASTED_BEFORE = re.compile(r"((?:\w+\s*##\s*)+)$")
DEFINE = re.compile(r"#\s*define\s+\w+\(([^)]*)\)")


def token_before(text, i):
    """The letters, digits and underscores just before text[i] (a literal's prefix, a number)."""
    k = i
    while k > 0 and (text[k - 1].isalnum() or text[k - 1] == "_"):
        k -= 1
    return text[k:i]


def strip_comments_and_literals(text):
    """The text with comments blanked and string and character literals emptied.

    Offsets and line breaks are kept, so positions in the result are positions in the source.
    """
    out = list(text)
    i, n = 0, len(text)

    def blank(start, end):
        for k in range(start, end):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            blank(i, end)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif text.startswith('R"', i) and token_before(text, i) in ("", "u8", "u", "U", "L"):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            blank(i + 2, end - 1)
            i = end
        elif c == '"' or (c == "'" and not token_before(text, i)[:1].isdigit()):
            k = i + 1
            while k < n and text[k] != c and text[k] != "\n":
                k += 2 if text[k] == "\\" else 1
            blank(i + 1, min(k, n))
            i = k + 1
        else:
            i += 1
    return "".join(out)


def matching(text, start):
    """The offset just past the bracket that closes the one at text[start]."""
    pairs = {"(": ")", "{": "}", "[": "]"}
    stack = []
    for k in range(start, len(text)):
        c = text[k]
        if c in pairs:
            stack.append(pairs[c])
        elif c in ")}]":
            if not stack or stack.pop() != c:
                return -1
            if not stack:
                return k + 1
    return -1


def split_arguments(text):
    """The top-level comma-separated parts of an argument list (without its parentheses)."""
    parts, depth, current = [], 0, []
    for c in text:
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(current).strip())
            current = []
        else:
            current.append(c)
    parts.append("".join(current).strip())
    return parts


def check_body(name, parameters, body, exported=True):
    """The fault of one entry's body, or None when it is one call of the helper.

    An export passes __func__ as its name; a table's JNICALL function passes the name it is given.
    """
    env = re.search(r"\bJNIEnv\s*\*\s*(\w+)?", parameters)
    call = re.match(r"\s*(return\s+)?" + HELPER + r"\s*\(", body)
    if call is None:
        return f"{name} does not go through {HELPER}: its body must be one call of it"
    open_paren = call.end() - 1
    close = matching(body, open_paren)
    if close < 0 or body[close:].strip() != ";":
        return f"{name} does more than call {HELPER}: everything must be inside its body"
    arguments = split_arguments(body[open_paren + 1:close - 1])
    if len(arguments) < 3:
        return f"{name} calls {HELPER} without a body"
    if env is None:
        if arguments[0] != "nullptr":
            return f"{name} has no JNIEnv parameter: pass nullptr to {HELPER}"
    elif env.group(1) is None:
        return f"{name} must name its JNIEnv parameter and pass it to {HELPER}"
    elif arguments[0] != env.group(1):
        return f"{name} must pass its JNIEnv parameter {env.group(1)} to {HELPER}"
    if exported and arguments[1] != "__func__":
        return f"{name} must pass __func__ to {HELPER}, so that its errors carry its name"
    return None


def find_exports(code):
    """(name, offset of the name, parameter text, body text or None, exported) of each candidate.

    `exported` is false for a function defined with JNICALL only (a native table's function).
    """
    starts = {}

    def add(name_at, open_paren, exported):
        key = (name_at, open_paren)
        starts[key] = starts.get(key, False) or exported

    for pattern, exported in ((JNIEXPORT, True), (JNICALL, False)):
        for match in pattern.finditer(code):
            open_paren = code.find("(", match.end())
            if open_paren < 0:
                continue
            name = IDENTIFIER_BEFORE.search(code[match.end():open_paren])
            if name is not None:
                add(match.end() + name.start(1), open_paren, exported)
    for match in EXPORTED_NAME.finditer(code):
        add(match.start(1), match.end() - 1, True)
    for (name_at, open_paren), exported in sorted(starts.items()):
        name = IDENTIFIER_BEFORE.search(code[:open_paren]).group(1)
        close = matching(code, open_paren)
        if close < 0:
            continue
        after = re.match(r"\s*(noexcept\b\s*)?(try\b\s*)?", code[close:])
        body_at = close + after.end()
        if body_at >= len(code) or code[body_at] != "{":
            continue  # a declaration or a call, not a definition
        if after.group(2):
            # A function-try-block: its catch clauses follow the body, outside the helper.
            yield name, name_at, code[open_paren + 1:close - 1], "try", exported
            continue
        body_end = matching(code, body_at)
        if body_end < 0:
            continue
        yield (name, name_at, code[open_paren + 1:close - 1], code[body_at + 1:body_end - 1],
               exported)


def generated_names(code, name_at, name):
    """The pattern of the names a macro definition makes by pasting, or None for a plain name.

    Pasted pieces that are parameters of the enclosing macro stand for any identifier; the others
    are literal, so the macro must spell its export prefix itself ("Java_pkg_Class_get##name").
    """
    pasted = PASTED_BEFORE.search(code[:name_at])
    if pasted is None:
        return None
    defines = list(DEFINE.finditer(code, 0, name_at))
    parameters = {p.strip() for p in defines[-1].group(1).split(",")} if defines else set()
    pieces = [p.strip() for p in pasted.group(1).split("##") if p.strip()] + [name]
    if pieces[0] in parameters:
        return None  # no literal prefix: the names cannot be matched to exports
    return "".join(r"\w+" if p in parameters else re.escape(p) for p in pieces)


def check_source(path, text, library=False, defined=None):
    """The faults of one source file, as 'path:line: text' lines.

    With `library` (a file of src/ or tests/), a Java_ definition is a fault too: the libraries
    register their natives from tables. The names of the exports found are added to the set
    `defined`, when given.
    """
    code = strip_comments_and_literals(text)
    faults = []
    for name, at, parameters, body, exported in find_exports(code):
        pattern = generated_names(code, at, name)
        if pattern is not None:
            name = PASTED_BEFORE.search(code[:at]).group(1).split("##")[0].strip()
        if defined is not None and exported:
            defined.add(name if pattern is None else GENERATED + pattern)
        line = code.count("\n", 0, at) + 1
        fault = check_body(name, parameters, body, exported)
        if fault is not None:
            faults.append(f"{path}:{line}: {fault}")
        if library and name.startswith("Java_"):
            faults.append(f"{path}:{line}: {name} is exported: declare it in its "
                          f"Java class's native table (src/jni/NativeTable.h) instead of "
                          f"exporting it")
    return faults


def check_tree(root, defined=None):
    root = pathlib.Path(root)
    faults = []
    for folder in ("src", "tests"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root)
            text = path.read_text(encoding="utf-8", errors="replace")
            faults += check_source(relative, text, True, defined)
    return faults


def exported_symbols(nm, library):
    """The JNI entry points among the dynamic symbols a shared library defines."""
    listing = subprocess.run([nm, "-D", "--defined-only", str(library)], check=True,
                             capture_output=True, text=True).stdout
    pattern = re.compile(r"^(?:" + EXPORTED_SYMBOL + r")$")
    return {fields[-1] for fields in map(str.split, listing.splitlines())
            if fields and pattern.match(fields[-1])}


GENERATED = "generated:"


def unchecked_exports(library, symbols, defined):
    patterns = [re.compile(d[len(GENERATED):]) for d in defined if d.startswith(GENERATED)]
    return [f"{library}: exports {symbol}, which the check found no definition of"
            for symbol in sorted(symbols - defined)
            if not any(p.fullmatch(symbol) for p in patterns)]


def main(argv):
    arguments = argv[1:]
    nm = "nm"
    if "--nm" in arguments:
        at = arguments.index("--nm")
        nm = arguments[at + 1]
        del arguments[at:at + 2]
    if not arguments:
        print(__doc__, file=sys.stderr)
        return 2
    defined = set()
    faults = check_tree(arguments[0], defined)
    for library in arguments[1:]:
        faults += unchecked_exports(library, exported_symbols(nm, library), defined)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
