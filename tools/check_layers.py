#!/usr/bin/env python3
"""Fails when a library includes a header of a library it does not link, or links one that is
not below it in the layer order.

The links are read from the kl_library() calls of the CMakeLists.txt files, so the check follows
the build; the order below is the one the top-level CMakeLists.txt lists the layers in.
Usage: tools/check_layers.py [repository folder]
"""
import pathlib
import re
import sys

# Lower number, lower layer. Libraries of one number do not use each other.
LAYERS = {
    "core": 0,
    "TriMesh": 1,
    "lathe": 2, "appstate": 2,
    "post": 3, "scan": 3,
    "TriMesh_gl": 4, "lathe_gl": 4,
    "lathe_ui": 5, "post_ui": 5, "scan_ui": 5,
    "app": 6,
}
# Folders of the program outside any library: the executable's entry point sits on app.
EXTRA_FOLDERS = {"app/main": "app"}

CALL = re.compile(r"kl_library\s*\(([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def parse_libraries(root):
    libs = {}  # name -> (folders, deps)
    for cm in sorted(root.rglob("CMakeLists.txt")):
        rel = cm.relative_to(root)
        if rel.parts[0].startswith("build") or rel.parts[0] == "tests":
            continue
        text = re.sub(r"#[^\n]*", "", cm.read_text())
        for m in CALL.finditer(text):
            words = m.group(1).split()
            name, key, dirs, deps = words[0], None, [], []
            for w in words[1:]:
                if w in ("DIRS", "DEPS"):
                    key = w
                elif key == "DIRS":
                    dirs.append(w)
                elif key == "DEPS":
                    deps.append(w)
            libs[name] = (dirs, deps)
    return libs


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    libs = parse_libraries(root)
    problems = []

    for name, (_, deps) in libs.items():
        if name not in LAYERS:
            problems.append(f"library {name} has no place in the layer order of tools/check_layers.py")
            continue
        for d in deps:
            if d in libs and d in LAYERS and LAYERS[d] >= LAYERS[name]:
                problems.append(f"{name} links {d}, which is not below it")

    closure = {}

    def below(name):
        if name not in closure:
            closure[name] = set()
            for d in libs.get(name, ((), ()))[1]:
                if d in libs:
                    closure[name] |= {d} | below(d)
        return closure[name]

    owner = dict(EXTRA_FOLDERS)
    for name, (dirs, _) in libs.items():
        for d in dirs:
            owner[d] = name

    def folder_owner(folder):
        return owner.get(folder)

    for folder, name in sorted(owner.items()):
        allowed = {name} | below(name)
        for f in sorted((root / folder).glob("*")):
            if f.suffix not in (".h", ".cpp") or not f.is_file():
                continue
            for inc in INCLUDE.findall(f.read_text(errors="replace")):
                inc_folder = str(pathlib.PurePosixPath(inc).parent)
                if inc_folder == ".":
                    continue  # a header beside the file, or a generated one
                target = folder_owner(inc_folder)
                where = f.relative_to(root)
                if target is None:
                    problems.append(f'{where}: includes "{inc}", which belongs to no library')
                elif target not in allowed:
                    problems.append(f'{where} ({name}): includes "{inc}" of {target}, which {name} does not link')

    if problems:
        print("Layer check failed:")
        for p in problems:
            print("  " + p)
        return 1
    print(f"Layer check: {len(owner)} folders of {len(libs)} libraries include only what they link.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
