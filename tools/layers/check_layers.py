#!/usr/bin/env python3
"""Checks the library line of the source tree.

1. No file includes a folder above its own. The line, bottom up:
       engine <- base <- data <- promotion <- frame <- dialogs <- battle_ui <- battle
                                                      dialogs <- home
   with app (and the benchmarks) on top. A test folder tests/X may include
   what X may, tests/support and the test folders of those folders.
2. Each library's skarnoth_library(... DEPS ...) names exactly the project
   libraries its files include (engine/<sub>/ is the library engine_<sub>).
3. The behaviour files of the game's folders read no templates and no JSON:
   only each folder's registration files TemplateFields*.cpp and the few
   files listed in READERS include the JSON library or the template reader.

Usage: check_layers.py [source root]. Exits 1 and lists every fault.
"""
import os
import re
import sys

LINE = ["base", "data", "promotion", "frame", "dialogs", "battle_ui", "battle"]
BRANCHES = {"home": "dialogs"}  # home stands on dialogs, beside the battle


def allowed_folders():
    allowed = {"engine": {"engine"}}
    below = {"engine"}
    for folder in LINE:
        below = below | {folder}
        allowed[folder] = set(below)
    for folder, base in BRANCHES.items():
        allowed[folder] = allowed[base] | {folder}
    everything = set(allowed) | {"app"}
    allowed["app"] = everything
    allowed["bench"] = everything | {"bench"}
    allowed["fuzz"] = allowed["frame"] | {"fuzz"}  # targets reach up to the application frame
    return allowed


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".inl")


def sources(root, folder):
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
        dirnames[:] = [d for d in dirnames if d != "build"]
        for name in sorted(filenames):
            if name.endswith(SOURCE_EXT):
                yield os.path.join(dirpath, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def check_includes(root, allowed):
    faults = []
    top = [f for f in allowed if os.path.isdir(os.path.join(root, f))]
    for folder in top + ["tests"]:
        for path in sources(root, folder):
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            parts = rel.split("/")
            if folder == "tests":
                owner = parts[1] if len(parts) > 2 else "app"
                if owner == "support":
                    mine = {"engine"}
                    tests_ok = {"support"}
                else:
                    mine = allowed.get(owner, allowed["app"])
                    tests_ok = mine | {"support", owner}
            else:
                mine = allowed[folder]
                tests_ok = (allowed["app"] | {"support"}) if folder == "bench" else set()
            for inc in includes(path):
                head = inc.split("/")
                if len(head) < 2:
                    continue  # a file beside this one
                if head[0] == "tests":
                    if head[1] not in tests_ok:
                        faults.append(f"{rel}: includes \"{inc}\", a test folder above its own")
                elif head[0] in allowed and head[0] not in mine:
                    faults.append(f"{rel}: includes \"{inc}\", a folder above its own")
    return faults


LIBRARY = re.compile(r"skarnoth_library\(\s*(\w+)(.*?)\)", re.S)


def library_of_include(inc):
    head = inc.split("/")
    if len(head) < 2:
        return None
    if head[0] == "engine":
        return "engine_" + head[1] if len(head) > 2 else None
    return head[0]


def check_deps(root):
    faults = []
    libraries = {}
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if d not in ("build", ".git", "tests", "bench", "tools")]
        if "CMakeLists.txt" not in filenames:
            continue
        with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as f:
            for m in LIBRARY.finditer(f.read()):
                body = m.group(2)
                deps = body.split("DEPS", 1)[1].split() if "DEPS" in body else []
                libraries[m.group(1)] = (os.path.relpath(dirpath, root), deps)
    for name, (folder, deps) in sorted(libraries.items()):
        used = set()
        for path in sources(root, folder):
            for inc in includes(path):
                lib = library_of_include(inc)
                if lib in libraries and lib != name:
                    used.add(lib)
        declared = {d for d in deps if d in libraries}
        for lib in sorted(used - declared):
            faults.append(f"{folder}/CMakeLists.txt: {name} includes {lib} but its DEPS do not name it")
        for lib in sorted(declared - used):
            faults.append(f"{folder}/CMakeLists.txt: {name} names {lib} in its DEPS but includes none of it")
    if not libraries:
        faults.append("no skarnoth_library() found; wrong source root?")
    return faults


GAME_FOLDERS = ("battle", "battle_ui", "dialogs", "home", "frame")
READING_HEADERS = ("engine/core/Json.h", "engine/res/Template.h", "engine/res/FromJson.h")
REGISTRATION_FILE = re.compile(r"TemplateFields\w*\.cpp")
# Files of those folders whose job is reading outside data, and why.
READERS = {
    "battle/TemplateFields.h": "the base components' fields, for registration code only",
    "frame/VoskUtils.cpp": "the template loader",
    "frame/VoskPlayerPrefs.h": "the player preferences, stored as JSON",
    "frame/VoskPlayerPrefs.cpp": "the player preferences, stored as JSON",
    "frame/VoskApplication.cpp": "the remote configuration and the purchase catalogue",
}
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def reads_templates(inc):
    return inc in READING_HEADERS or inc.startswith("nlohmann/")


def check_template_reading(root):
    faults = []
    for folder in GAME_FOLDERS:
        for path in sources(root, folder):
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            if REGISTRATION_FILE.fullmatch(os.path.basename(rel)) or rel in READERS:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                found = [inc for inc in ANY_INCLUDE.findall(f.read()) if reads_templates(inc)]
            for inc in found:
                faults.append(f"{rel}: includes \"{inc}\"; a behaviour file reads no templates or JSON "
                              f"(template fields go in {folder}/TemplateFields.cpp; "
                              f"a header names the type with engine/core/JsonFwd.h)")
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    faults = check_includes(root, allowed_folders()) + check_deps(root) + check_template_reading(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) in the library line")
        return 1
    print("library line holds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
