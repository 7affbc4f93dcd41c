#!/usr/bin/env python3
"""Fails when a source file of a layer includes a header of a layer above it.

Each product folder is one layer and may include only its own headers and those of the
layers it is allowed to use. A quoted include is either folder-qualified ("install/X.h"),
and then the folder must be allowed, or bare ("X.h"), and then the header must stand beside
the including file: a bare include that an include path resolves elsewhere would hide a
dependency from this check.

usage: check-layers.py SOURCE_ROOT
"""
import os
import re
import sys

# The layers, bottom first, and what each may use.
ALLOWED = {
    "support": set(),
    "zip": {"support"},
    "install": {"support", "zip"},
    "toolkit": {"support", "zip"},
    "ui": {"toolkit", "install", "support", "zip"},
    "app": {"ui", "toolkit", "install", "support", "zip"},
}
# Headers that the build generates into its own tree (build settings, never a layer's code).
GENERATED = {"SkinConfig.h", "UninstallConfig.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".cpp", ".h", ".hpp", ".c", ".inl")


def check(root):
    faults = []
    for layer, allowed in sorted(ALLOWED.items()):
        folder = os.path.join(root, layer)
        if not os.path.isdir(folder):
            faults.append(f"{layer}/: the layer's folder is missing")
            continue
        for dirpath, dirnames, filenames in os.walk(folder):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if target in GENERATED:
                            continue
                        if "/" not in target:
                            if not os.path.exists(os.path.join(dirpath, target)):
                                faults.append(f"{rel}:{number}: bare include \"{target}\" is not beside the file")
                            continue
                        top = target.split("/", 1)[0]
                        if top == layer or top in allowed:
                            continue
                        if top in ALLOWED:
                            faults.append(f"{rel}:{number}: {layer}/ may not include \"{target}\" ({top}/ is not below it)")
                        elif not os.path.exists(os.path.join(root, target)):
                            faults.append(f"{rel}:{number}: \"{target}\" is not a header of the tree")
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    faults = check(os.path.abspath(sys.argv[1]))
    for fault in faults:
        print(fault)
    if faults:
        print(f"layers: {len(faults)} include(s) break the layer order")
        return 1
    print("layers: every include stays in its layer or goes down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
