#!/usr/bin/env python3
"""Checks every #include "..." of the C++ sources against the layer table below.

Includes are written from the repository root ("engine/core/World.h"). A file may include its own
folder (the table's unit it sits in) and the units its row names; a `detail/` header only from the
top-level folder that holds it (and that folder's tests); nothing else. The table follows the
targets: a unit's row names what its target links.

  scripts/check-layers.py [--root DIR] [FILE...]

With no FILE it checks every .h and .cpp under the root but build/ and web/. Each refused include
is printed as FILE:LINE: and the reason; the status is 1 when there is one, 0 otherwise.
"""
import argparse
import os
import re
import sys

# The engine's folders in their order: each may include the ones before it, never one after, and
# folders of one row (physics, anim, render) not each other.
ENGINE_ORDER = [
    ["engine/core"],
    ["engine/input"],
    ["engine/platform"],
    ["engine/physics", "engine/anim", "engine/render"],
    ["engine/audio"],
    ["engine/ui"],
]
ENGINE = [unit for row in ENGINE_ORDER for unit in row]
GL = "engine/render/gl"
TESTING = "engine/testing"
SERVICES = ["framework", "network"]

ALLOWED = {}
for index, row in enumerate(ENGINE_ORDER):
    below = [unit for earlier in ENGINE_ORDER[:index] for unit in earlier]
    for unit in row:
        ALLOWED[unit] = below
# The window and GL backend (voltwing_gl) and the test world (voltwing_testing) sit on the engine.
ALLOWED[GL] = ENGINE
ALLOWED[TESTING] = ENGINE
# Services: the framework, then the network service on it. Effects beside them, on the engine.
ALLOWED["framework"] = ENGINE
ALLOWED["network"] = ENGINE + ["framework"]
ALLOWED["effects"] = ENGINE
# The game, then its own effect kinds (they read bullets and characters).
ALLOWED["game"] = ENGINE + SERVICES + ["effects"]
ALLOWED["effects/game"] = ALLOWED["game"] + ["game"]
ALLOWED["content"] = ALLOWED["effects/game"] + ["effects/game"]
# The analytics collector sits beside the app, on the services and the engine.
ALLOWED["collector"] = ENGINE + SERVICES
ALLOWED["app"] = ALLOWED["content"] + ["content", "collector", GL]
# The benchmarks link everything but the app; their servers are the tests' (tests/support/).
ALLOWED["bench"] = ALLOWED["content"] + ["content", "collector", GL, TESTING, "tests/support"]

# Each test folder includes what its test program links, and the test helpers of those layers.
TEST_LINKS = {
    "tests/engine": ENGINE + [GL, TESTING],
    "tests/framework": ALLOWED["framework"] + ["framework", TESTING],
    "tests/network": ALLOWED["network"] + ["network", TESTING],
    "tests/fuzz": ALLOWED["network"] + ["network", TESTING],
    "tests/effects": ALLOWED["effects/game"] + ["effects/game", TESTING],
    "tests/game": ALLOWED["effects/game"] + ["effects/game", TESTING],
    "tests/content": ALLOWED["content"] + ["content", TESTING],
    "tests/app": ALLOWED["app"] + ["app", TESTING],
    "tests/collector": ALLOWED["app"] + ["app", TESTING],
    "tests/support": ENGINE + [TESTING],
}
# The test folder that tests each unit (its helpers may be shared with the layers above).
TESTS_OF = {unit: "tests/" + unit.split("/")[0] for unit in ALLOWED}
TESTS_OF["effects/game"] = "tests/effects"
for folder, links in TEST_LINKS.items():
    helpers = sorted({TESTS_OF[u] for u in links if u in TESTS_OF} - {folder})
    ALLOWED[folder] = links + helpers + ["tests/support"]

UNITS = sorted(ALLOWED, key=len, reverse=True)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SKIPPED = ("build/", "web/", ".git/")


def unit_of(path):
    """The table's unit of a root-relative path, or None when the table does not cover it."""
    for unit in UNITS:
        if path == unit or path.startswith(unit + "/"):
            return unit
    return None


def detail_owner(path):
    """The top-level folder whose private header this is, or None for a public one."""
    parts = path.split("/")
    return parts[0] if "detail" in parts[:-1] else None


def check_include(source, target):
    """Why `source` may not include `target` (root-relative paths), or None when it may."""
    src_unit, dst_unit = unit_of(source), unit_of(target)
    if src_unit is None or dst_unit is None:
        return None
    owner = detail_owner(target)
    top = source.split("/")[0]
    if owner is not None and top != owner and not source.startswith("tests/" + owner + "/"):
        return f"{target} is private to {owner}/ (a detail/ header)"
    if dst_unit == src_unit or dst_unit in ALLOWED[src_unit]:
        return None
    return f"{src_unit}/ may not include {dst_unit}/ ({target}): against the layer order"


def resolve(source, included, root):
    """The root-relative path an include names: from the root, else beside the source."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), included))
    if not os.path.exists(os.path.join(root, included)) and os.path.exists(
            os.path.join(root, beside)):
        return beside
    return os.path.normpath(included)


def sources(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        rel = "" if rel == "." else rel + "/"
        dirs[:] = [d for d in dirs if not (rel + d + "/").startswith(SKIPPED)]
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield rel + name


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("files", nargs="*")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    files = [os.path.relpath(os.path.abspath(f), root) for f in args.files] or sources(root)
    refused = 0
    for source in files:
        try:
            with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except OSError as e:
            print(f"{source}: cannot be read: {e.strerror}", file=sys.stderr)
            refused += 1
            continue
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            reason = check_include(source, resolve(source, m.group(1), root))
            if reason:
                print(f"{source}:{number}: {reason}")
                refused += 1
    if refused:
        print(f"check-layers: {refused} include(s) against the layer table "
              "(scripts/check-layers.py; README: How the code is laid out)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
