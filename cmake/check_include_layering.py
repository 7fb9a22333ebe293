"""Checks the #include "..." lines of the sources against the folder layering.

A file under src/ belongs to the folder of VANDRILE_FOLDERS whose path is the
longest prefix of its own (src/gl/platform/Glx.cpp belongs to gl,
src/core/os/Files.cpp to core/os). It may include the headers of its own
folder and of the folders its library depends on, directly or through other
folder libraries, as the folders file lists them. A header in a detail/
subfolder may be included only by files of the folder it belongs to, under
src/ and under tests/ (tests/<folder>/ tests that folder). Every quoted
include must name a file under src/ (the include root) or beside the file.

    check_include_layering.py --folders FILE --src DIR [--tests DIR]

The folders file has one line per folder, in layering order:
"<folder>: <folder it depends on> ...". The script prints one line per
offending include and exits with 1 when there is any.
"""

import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc"}


def read_folders(path):
    """The folders in order and the folders each one's library names as dependencies."""
    order = []
    deps = {}
    for number, line in enumerate(pathlib.Path(path).read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, sep, rest = line.partition(":")
        if not sep:
            raise SystemExit(f"{path}:{number}: expected '<folder>: <dependencies>'")
        name = name.strip()
        order.append(name)
        deps[name] = rest.split()
    return order, deps


def reachable(deps):
    """For each folder, the folders it may include: itself and every dependency, transitively."""
    result = {}

    def visit(folder, trail):
        if folder in result:
            return result[folder]
        if folder in trail:
            return {folder}
        seen = {folder}
        for dep in deps.get(folder, []):
            seen |= visit(dep, trail | {folder})
        result[folder] = seen
        return seen

    for folder in deps:
        visit(folder, frozenset())
    return result


def folder_of(relative, order):
    """The folder a path (relative to src/ or tests/) belongs to, or None."""
    best = None
    for folder in order:
        if relative.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def detail_owner(relative, order):
    """For a header under some detail/ subfolder, the folder that owns it; else None."""
    parts = relative.split("/")
    if "detail" not in parts[:-1]:
        return None
    return folder_of(relative, order) or "/".join(parts[: parts.index("detail")])


def includes(path):
    try:
        lines = path.read_text(errors="replace").splitlines()
    except OSError as error:
        raise SystemExit(f"{path}: {error}")
    for number, line in enumerate(lines, 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1)


def resolve(name, source, src_root):
    """The included file relative to src/, or None when it is neither there nor beside the file."""
    if (src_root / name).is_file():
        return pathlib.PurePosixPath(name).as_posix()
    beside = (source.parent / name).resolve()
    if beside.is_file():
        try:
            return beside.relative_to(src_root.resolve()).as_posix()
        except ValueError:
            return None
    return None


def sources(root):
    return sorted(p for p in root.rglob("*") if p.is_file() and p.suffix in SOURCE_SUFFIXES)


def check_src(src_root, order, deps, allowed, shown_root):
    problems = []
    for path in sources(src_root):
        relative = path.relative_to(src_root).as_posix()
        where = f"{shown_root}/{relative}"
        own = folder_of(relative, order)
        if own is None:
            problems.append(f"{where}: lies in no folder of VANDRILE_FOLDERS")
            continue
        for number, name in includes(path):
            target = resolve(name, path, src_root)
            if target is None:
                problems.append(f'{where}:{number}: includes "{name}", which is no file under src/')
                continue
            theirs = folder_of(target, order)
            owner = detail_owner(target, order)
            if owner is not None and owner != own:
                problems.append(
                    f'{where}:{number}: includes "{name}", a detail/ header of \'{owner}\'; '
                    f"only files of '{owner}' include its detail/ headers")
            elif theirs is None:
                problems.append(
                    f'{where}:{number}: includes "{name}", which lies in no folder of '
                    "VANDRILE_FOLDERS")
            elif theirs not in allowed.get(own, {own}):
                if order.index(theirs) > order.index(own):
                    why = f"'{theirs}' comes after '{own}' in VANDRILE_FOLDERS"
                else:
                    why = (f"'{own}' does not depend on '{theirs}' (its CMakeLists.txt names "
                           "the folders it depends on)")
                problems.append(f'{where}:{number}: includes "{name}": {why}')
    return problems


def check_tests(tests_root, src_root, order, shown_root):
    """Tests may include any folder, but a detail/ header only from the tests of its folder."""
    problems = []
    for path in sources(tests_root):
        relative = path.relative_to(tests_root).as_posix()
        own = folder_of(relative, order)
        for number, name in includes(path):
            target = resolve(name, path, src_root)
            if target is None:
                continue  # a helper of the tests themselves
            owner = detail_owner(target, order)
            if owner is not None and owner != own:
                problems.append(
                    f'{shown_root}/{relative}:{number}: includes "{name}", a detail/ header of '
                    f"'{owner}'; only the tests of '{owner}' include its detail/ headers")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--folders", required=True)
    parser.add_argument("--src", required=True)
    parser.add_argument("--tests")
    args = parser.parse_args(argv)
    order, deps = read_folders(args.folders)
    allowed = reachable(deps)
    src_root = pathlib.Path(args.src)
    problems = check_src(src_root, order, deps, allowed, "src")
    if args.tests:
        problems += check_tests(pathlib.Path(args.tests), src_root, order, "tests")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the folder layering")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
