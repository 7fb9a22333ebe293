"""Refuses two definitions of one class name in the library.

Every folder under src/ goes into libvandrile_jni.so, so a class, struct,
union or enum defined under one qualified name in two files is two types the
linker takes for one: one typeinfo, one vtable, one set of inline members,
whichever object comes first. The script reads every .h, .cpp and .inc file
under src/, follows the namespace and class scopes of each file, and lists
each qualified name defined in more than one file. Types of an anonymous
namespace and types local to a function have internal linkage and are left
out. A specialization is named with its arguments as written.

    check_class_names.py --src DIR

Prints one line per definition of a duplicated name and exits with 1 when
there is any. A file whose braces do not balance after comments, strings and
preprocessor lines are removed is reported too, since its scopes cannot be
followed.
"""

import argparse
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
TYPE_KEYWORDS = {"class", "struct", "union", "enum"}

# Raw strings first (their bodies may hold quotes), then comments, strings and
# character literals; each becomes a placeholder that keeps the line count.
LEXEME = re.compile(
    r'R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)"'
    r"|//[^\n]*"
    r"|/\*(?:.|\n)*?\*/"
    r'|"(?:\\.|[^"\\\n])*"'
    r"|'(?:\\.|[^'\\\n])*'",
)
TOKEN = re.compile(r"[A-Za-z_]\w*|::|\[\[|\]\]|\S")


def strip(text):
    """The text without comments, literals and preprocessor lines; newlines kept."""

    def blank(match):
        body = match.group(0)
        keep = "\n" * body.count("\n")
        return ("STR" if body[0] in "R\"'" else " ") + keep

    text = LEXEME.sub(blank, text)
    lines = text.split("\n")
    out = []
    continued = False
    for line in lines:
        directive = continued or line.lstrip().startswith("#")
        continued = directive and line.rstrip().endswith("\\")
        out.append("" if directive else line)
    return "\n".join(out)


def tokens(text):
    """(token, line) pairs of the stripped text."""
    for number, line in enumerate(text.split("\n"), 1):
        for match in TOKEN.finditer(line):
            yield match.group(0), number


def type_head(stmt):
    """The qualified name a statement ending in '{' defines, or None.

    The statement is the tokens since the last ';', '{' or '}'. Returns a list
    of name parts for a type definition, [] for an unnamed type (a scope, but
    nothing to record), or None for anything else.
    """
    depth = 0
    index = 0
    while index < len(stmt):
        token = stmt[index]
        if token == "<":
            depth += 1
        elif token == ">":
            depth -= 1
        elif token in ("(", "=") and depth == 0:
            return None  # a function head, an initializer or a lambda
        elif token in TYPE_KEYWORDS and depth == 0:
            break
        index += 1
    else:
        return None
    index += 1
    if index < len(stmt) and stmt[index] in ("class", "struct"):  # enum class
        index += 1
    # Attributes and alignment come before the name.
    while index < len(stmt):
        if stmt[index] == "[[":
            while index < len(stmt) and stmt[index] != "]]":
                index += 1
            index += 1
        elif stmt[index] == "alignas":
            level = 0
            index += 1
            while index < len(stmt):
                level += {"(": 1, ")": -1}.get(stmt[index], 0)
                index += 1
                if level == 0:
                    break
        else:
            break
    parts = []
    while index < len(stmt) and re.fullmatch(r"[A-Za-z_]\w*", stmt[index]):
        parts.append(stmt[index])
        index += 1
        if index < len(stmt) and stmt[index] == "::":
            index += 1
        else:
            break
    rest = stmt[index:]
    if rest and rest[0] == "final":
        rest = rest[1:]
    if not parts:
        return [] if not rest or rest[0] in (":", "{") else None
    if rest and rest[0] == "<":
        # A specialization: named with its arguments, so that two files
        # specializing one template for the same arguments are caught.
        level = 0
        for count, token in enumerate(rest):
            level += {"<": 1, ">": -1}.get(token, 0)
            if level == 0:
                parts[-1] += "".join(rest[: count + 1])
                rest = rest[count + 1 :]
                break
        else:
            return None
    if rest and rest[0] != ":":
        return None  # e.g. "struct X* f() {"
    return parts


def definitions(path, text):
    """(qualified name, line) of every type with external linkage the file defines.

    Raises ValueError when the braces do not balance.
    """
    found = []
    # Each scope: ("ns", [names]), ("type", [names]), ("hidden",) or ("open",).
    scopes = []
    stmt = []
    for token, line in tokens(strip(text)):
        if token == "{":
            kind = None
            words = [t for t in stmt if t not in ("inline", "export")]
            if words and words[0] == "namespace":
                names = [t for t in words[1:] if t != "::"]
                kind = ("ns", names) if names else ("hidden",)
            elif len(stmt) == 2 and stmt[0] == "extern" and stmt[1] == "STR":
                kind = ("open",)
            else:
                parts = type_head(stmt)
                inside_code = any(s[0] == "hidden" for s in scopes)
                if parts is None:
                    kind = ("hidden",)
                elif not parts:
                    kind = ("type", ["<unnamed>"])
                else:
                    kind = ("type", parts)
                    if not inside_code:
                        prefix = [n for s in scopes if s[0] in ("ns", "type") for n in s[1]]
                        if "<unnamed>" not in prefix:
                            found.append(("::".join(prefix + parts), line))
            scopes.append(kind)
            stmt = []
        elif token == "}":
            if not scopes:
                raise ValueError(f"{path}:{line}: '}}' without its '{{'")
            scopes.pop()
            stmt = []
        elif token == ";":
            stmt = []
        elif token == ":" and stmt in (["public"], ["protected"], ["private"]):
            stmt = []
        else:
            stmt.append(token)
    if scopes:
        raise ValueError(f"{path}: {len(scopes)} '{{' without their '}}'")
    return found


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", required=True, type=pathlib.Path)
    args = parser.parse_args(argv)

    where = {}
    problems = []
    for path in sorted(args.src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        shown = path.relative_to(args.src.parent)
        try:
            for name, line in definitions(shown, path.read_text(errors="replace")):
                where.setdefault(name, []).append((str(shown), line))
        except ValueError as error:
            problems.append(f"{error}: scopes cannot be followed")

    for name, places in sorted(where.items()):
        files = {file for file, _ in places}
        if len(files) < 2:
            continue
        for file, line in places:
            problems.append(f"{file}:{line}: '{name}' is also defined in "
                            + ", ".join(sorted(files - {file})))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
