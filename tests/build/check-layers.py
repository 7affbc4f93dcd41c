#!/usr/bin/env python3
"""Fails when an include climbs a layer or closes a loop.

Each product folder is one layer and may include only its own headers and those of the
layers it is allowed to use; a subfolder listed in LAYERS is a layer of its own inside its
folder. A quoted include is either folder-qualified ("install/X.h"), and then its layer must
be allowed, or bare ("X.h"), and then the header must stand beside the including file: a bare
include that an include path resolves elsewhere would hide a dependency from this check.

Inside a layer no two files may depend on each other in a loop. A header and the sources that
implement it count as one unit: X.cpp implements X.h beside it, and a source without such a
header implements the header beside it that it includes first (PaintManagerFocus.cpp, say,
implements PaintManagerUI.h). A unit depends on every unit that one of its files includes, and
a header's unit on the unit of any source that defines what the header declares (a function of
its own, or a member of a class of its own): whoever calls the header's function then calls
into that source, which in turn includes the header, so such a definition closes a loop that no
include shows.

usage: check-layers.py SOURCE_ROOT
"""
import os
import re
import sys

# The layers, bottom first, and what each may use. A layer may always use its own subfolder
# layers, and an allowed layer includes its subfolder layers.
LAYERS = {
    "support": set(),
    "zip": {"support"},
    "install": {"support", "zip"},
    "toolkit/base": {"support", "zip"},
    "toolkit/images": {"toolkit/base", "support"},
    "toolkit/controls": {"toolkit/images", "toolkit/base", "support"},
    "toolkit/accessibility": {"toolkit/controls", "toolkit/base", "support"},
    "toolkit/window": {"toolkit/accessibility", "toolkit/controls", "toolkit/images", "toolkit/base",
                       "support"},
    "toolkit/layout": {"toolkit/window", "toolkit/controls", "toolkit/images", "toolkit/base",
                       "support", "zip"},
    "toolkit/frame": {"toolkit/layout", "toolkit/window", "toolkit/controls", "toolkit/base", "support"},
    "toolkit": {"support", "zip"},
    "ui": {"toolkit", "install", "support", "zip"},
    "app": {"ui", "toolkit", "install", "support", "zip"},
}
# Headers that the build generates into its own tree (build settings, never a layer's code).
GENERATED = {"SkinConfig.h", "UninstallConfig.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# What a header declares and a source defines, read from lines that start in column 0 (the
# style of the tree) once comments and literals are blanked. Good enough for this tree's code,
# not a C++ parser: a declaration it misses only weakens the check, it adds no fault.
NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
CLASS_BODY = re.compile(r'^(?:class|struct|enum)\b[^;{]*\{', re.M)
ANONYMOUS = re.compile(r'^namespace\s*\{', re.M)
NOT_A_FUNCTION = r'(?![#\s}])(?!(?:typedef|using|return|template|friend|static|class|struct|enum|namespace|extern)\b)'
DECLARATION = re.compile(r'^' + NOT_A_FUNCTION + r'[\w:<>,*& ]*?[\s*&]([A-Za-z_]\w*)\s*\([^;{]*?\)[^;{]*;', re.M)
CLASS = re.compile(r'^(?:class|struct)\s+(\w+)(?:\s+final)?\s*[:{]', re.M)
DEFINITION = re.compile(r'^' + NOT_A_FUNCTION + r'[\w:<>,*& ]*?\b((?:\w+::)?~?[A-Za-z_]\w*)\s*\([^;{]*?\)[^;{]*\{', re.M)
SOURCES = (".cpp", ".h", ".hpp", ".c", ".inl")
HEADERS = (".h", ".hpp", ".inl")


def layer_of(rel):
    """The innermost layer that holds the root-relative path, or None."""
    best = None
    for layer in LAYERS:
        if rel == layer or rel.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def may_use(layer, target):
    if target == layer or target.startswith(layer + "/"):
        return True
    return any(target == a or target.startswith(a + "/") for a in LAYERS[layer])


def product_files(root):
    tops = sorted({layer.split("/", 1)[0] for layer in LAYERS})
    for top in tops:
        folder = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(folder):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def read_includes(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m and m.group(1) not in GENERATED:
                yield number, m.group(1)


def resolve(root, rel, target):
    """The root-relative path that a quoted include names, or None when it names nothing."""
    if "/" not in target:
        path = os.path.join(os.path.dirname(rel), target).replace(os.sep, "/")
    else:
        path = target
    return path if os.path.isfile(os.path.join(root, path)) else None


def code_of(root, rel):
    """The file's text with comments blanked and literals emptied, its lines kept in place."""
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        text = f.read()

    def blank(m):
        t = m.group(0)
        return "\n" * t.count("\n") if t.startswith("/") else t[0] * 2

    return NOISE.sub(blank, text)


def blank_blocks(text, opener):
    """The text with each block that `opener` starts blanked to its line breaks."""
    while True:
        m = opener.search(text)
        if not m:
            return text
        end, depth = m.end(), 1
        while end < len(text) and depth:
            depth += {"{": 1, "}": -1}.get(text[end], 0)
            end += 1
        text = text[:m.start()] + "\n" * text.count("\n", m.start(), end) + text[end:]


def declared_in(root, headers):
    """Free functions and classes declared in column 0 of each header: name -> headers."""
    functions, classes = {}, {}
    for rel in headers:
        code = code_of(root, rel)
        for m in CLASS.finditer(code):
            classes.setdefault(m.group(1), set()).add(rel)
        for m in DECLARATION.finditer(blank_blocks(code, CLASS_BODY)):
            functions.setdefault(m.group(1), set()).add(rel)
    return functions, classes


def definitions(root, rel):
    """(line, name) of each function that the source defines outside an anonymous namespace;
    a member's name is written Class::Member."""
    code = blank_blocks(code_of(root, rel), ANONYMOUS)
    for m in DEFINITION.finditer(code):
        yield code.count("\n", 0, m.start(1)) + 1, m.group(1)


def unit_of(root, rel, first_include):
    """The unit of a root-relative file, given the path of the first header it includes."""
    stem, ext = os.path.splitext(rel)
    if ext in HEADERS:
        return stem
    for header_ext in HEADERS:
        if os.path.isfile(os.path.join(root, stem + header_ext)):
            return stem
    if first_include and os.path.dirname(first_include) == os.path.dirname(rel):
        return os.path.splitext(first_include)[0]
    return stem


def find_loops(edges):
    """Strongly connected groups of more than one unit (Tarjan), each as a sorted list."""
    index, low, stack, on_stack, loops = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                loops.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return loops


def check(root):
    faults = []
    for layer in sorted(LAYERS):
        if not os.path.isdir(os.path.join(root, layer)):
            faults.append(f"{layer}/: the layer's folder is missing")
    edges, where = {}, {}
    files = list(product_files(root))
    functions, classes = declared_in(root, [rel for rel in files if rel.endswith(HEADERS)])
    for rel in files:
        layer = layer_of(rel)
        includes = list(read_includes(root, rel))
        resolved = [(n, t, resolve(root, rel, t)) for n, t in includes]
        first = next((path for _, _, path in resolved if path), None)
        unit = unit_of(root, rel, first)
        edges.setdefault(unit, set())
        for number, target, path in resolved:
            if "/" not in target and path is None:
                faults.append(f"{rel}:{number}: bare include \"{target}\" is not beside the file")
                continue
            if path is None:
                faults.append(f"{rel}:{number}: \"{target}\" is not a header of the tree")
                continue
            other = layer_of(path)
            if other is not None and layer is not None and not may_use(layer, other):
                faults.append(f"{rel}:{number}: {layer}/ may not include \"{target}\" ({other}/ is not below it)")
            to = os.path.splitext(path)[0]
            if to != unit:
                edges[unit].add(to)
                where.setdefault((unit, to), f"{rel}:{number}")
        if rel.endswith(HEADERS):
            continue
        for number, name in definitions(root, rel):
            owner, _, member = name.rpartition("::")
            for header in sorted(classes.get(owner, ()) if owner else functions.get(name, ())):
                home = os.path.splitext(header)[0]
                if home != unit:
                    edges.setdefault(home, set()).add(unit)
                    where.setdefault((home, unit), f"{rel}:{number} defines {name} of {header}")
    for group in find_loops(edges):
        members = set(group)
        links = [f"{where[(a, b)]} ({a} -> {b})" for a in group for b in sorted(edges[a])
                 if b in members]
        faults.append("include loop between " + ", ".join(group) + ": " + "; ".join(links))
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    faults = check(os.path.abspath(sys.argv[1]))
    for fault in faults:
        print(fault)
    if faults:
        print(f"layers: {len(faults)} fault(s) in the include order")
        return 1
    print("layers: every include stays in its layer or goes down, and none closes a loop")
    return 0


if __name__ == "__main__":
    sys.exit(main())
