#!/usr/bin/env python3
"""The layering check on small trees made for each case: what it must refuse and what it lets by."""
import importlib.machinery
import os
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# The check's file name has a dash, so it is loaded from its path rather than imported by name.
_loader = importlib.machinery.SourceFileLoader("check_layers", os.path.join(HERE, "check-layers.py"))
check_layers = types.ModuleType(_loader.name)
_loader.exec_module(check_layers)


def make_tree(root, files):
    """Every layer folder, then the given files (path -> list of quoted includes, or a pair of
    that list and the code that follows the includes)."""
    for layer in check_layers.LAYERS:
        os.makedirs(os.path.join(root, layer), exist_ok=True)
    for path, content in files.items():
        includes, code = content if isinstance(content, tuple) else (content, "")
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write("#pragma once\n" if path.endswith(".h") else "")
            for target in includes:
                f.write(f'#include "{target}"\n')
            f.write("#include <windows.h>\n")
            f.write(code)


# Each case: the files of the tree, and a fragment that each expected fault contains (none:
# the tree passes).
CASES = {
    "a clean tree passes": (
        {
            "toolkit/controls/ControlUI.h": ["toolkit/base/DpiScale.h"],
            "toolkit/controls/ControlUI.cpp": ["ControlUI.h"],
            "toolkit/base/DpiScale.h": [],
            "toolkit/window/PaintManagerUI.h": ["toolkit/controls/ControlUI.h"],
            "toolkit/window/PaintManagerUI.cpp": ["PaintManagerUI.h"],
            "toolkit/window/PaintManagerFocus.cpp": ["PaintManagerUI.h", "toolkit/controls/ControlUI.h"],
            "ui/MainWnd.cpp": ["toolkit/window/PaintManagerUI.h"],
        },
        [],
    ),
    "a header and a source that include each other's unit": (
        {
            "toolkit/window/PaintManagerUI.h": ["ControlUI.h"],
            "toolkit/window/PaintManagerUI.cpp": ["PaintManagerUI.h"],
            "toolkit/window/ControlUI.h": [],
            "toolkit/window/ControlUI.cpp": ["ControlUI.h", "PaintManagerUI.h"],
        },
        ["include loop between toolkit/window/ControlUI, toolkit/window/PaintManagerUI"],
    ),
    "a loop closed by a source that implements another file's header": (
        {
            "toolkit/window/PaintManagerUI.h": [],
            "toolkit/window/PaintManagerAccessible.cpp": ["PaintManagerUI.h", "AccessibleWindow.h"],
            "toolkit/window/AccessibleWindow.h": [],
            "toolkit/window/AccessibleWindow.cpp": ["AccessibleWindow.h", "PaintManagerUI.h"],
        },
        ["include loop between toolkit/window/AccessibleWindow, toolkit/window/PaintManagerUI"],
    ),
    "a loop of three across layers of one folder": (
        {
            "zip/A.h": ["zip/B.h"],
            "zip/B.h": ["zip/C.h"],
            "zip/C.h": [],
            "zip/C.cpp": ["zip/C.h", "zip/A.h"],
        },
        ["include loop between zip/A, zip/B, zip/C"],
    ),
    "a source that defines a function its header's unit calls": (
        {
            "zip/ZipArchive.h": ([], "// The walk calls it.\nbool ZipSeekEntry(ZipArchive& za,\n                  int index);\n"),
            "zip/ZipReader.h": [],
            "zip/ZipReader.cpp": (["zip/ZipReader.h", "zip/ZipArchive.h"],
                                  "bool ZipSeekEntry(ZipArchive& za, int index) {\n    return true;\n}\n"),
        },
        ["include loop between zip/ZipArchive, zip/ZipReader: "
         "zip/ZipReader.cpp:4 defines ZipSeekEntry of zip/ZipArchive.h"],
    ),
    "a source that defines a member of another unit's class": (
        {
            "toolkit/window/PaintManagerUI.h": ([], "class CPaintManagerUI final : public CHost {\n"
                                                    "    void MoveFocus(bool backwards);\n};\n"),
            "toolkit/window/KeyboardFocus.h": [],
            "toolkit/window/KeyboardFocus.cpp": (["KeyboardFocus.h", "PaintManagerUI.h"],
                                                 "void CPaintManagerUI::MoveFocus(bool backwards) {\n}\n"),
        },
        ["include loop between toolkit/window/KeyboardFocus, toolkit/window/PaintManagerUI"],
    ),
    "namesakes and a header's own sources pass": (
        {
            # Defined by the source that implements the header through its first include.
            "toolkit/window/PaintManagerUI.h": ([], "class CPaintManagerUI {\n    void MoveFocus();\n};\n"
                                                    "bool IsSeparator(wchar_t c);\n"),
            "toolkit/window/PaintManagerFocus.cpp": (["PaintManagerUI.h"], "void CPaintManagerUI::MoveFocus() {\n}\n"),
            "toolkit/window/PaintManagerUI.cpp": (["PaintManagerUI.h"], "bool IsSeparator(wchar_t c) {\n"
                                                  "    return c == '/';\n}\n"),
            # A helper of the same name that is the file's own, and one named in a comment.
            "toolkit/window/TooltipHost.h": [],
            "toolkit/window/TooltipHost.cpp": (["TooltipHost.h", "PaintManagerUI.h"],
                                               "namespace {\nbool IsSeparator(wchar_t c) {\n    return c == '{';\n}\n}\n"
                                               "static void MoveFocus() {\n}\n"
                                               "// void CPaintManagerUI::MoveFocus() {\n"
                                               "const char* kText = \"bool IsSeparator(wchar_t c) {\";\n"),
        },
        [],
    ),
    "an include that climbs to a sub-layer above": (
        {
            "toolkit/controls/ControlUI.h": [],
            "toolkit/controls/ControlUI.cpp": ["ControlUI.h", "toolkit/window/PaintManagerUI.h"],
            "toolkit/window/PaintManagerUI.h": [],
        },
        ["toolkit/controls/ may not include \"toolkit/window/PaintManagerUI.h\""],
    ),
    "an include that climbs out of the toolkit": (
        {"toolkit/base/DpiScale.cpp": ["ui/MainWnd.h"], "ui/MainWnd.h": []},
        ["toolkit/base/ may not include \"ui/MainWnd.h\""],
    ),
    "a bare include that is not beside the file": (
        {"toolkit/controls/ControlUI.cpp": ["DpiScale.h"], "toolkit/base/DpiScale.h": []},
        ["bare include \"DpiScale.h\" is not beside the file"],
    ),
    "a layer's folder missing": (
        {},
        ["toolkit/images/: the layer's folder is missing"],
    ),
}


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, (files, expected) in CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, files)
                if name == "a layer's folder missing":
                    os.rmdir(os.path.join(root, "toolkit", "images"))
                faults = check_layers.check(root)
                if not expected:
                    self.assertEqual(faults, [])
                for fragment in expected:
                    self.assertTrue(any(fragment in fault for fault in faults),
                                    f"no fault with {fragment!r} in {faults}")
                self.assertEqual(len(faults), len(expected), faults)

    def test_a_loop_names_the_includes_that_close_it(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, CASES["a header and a source that include each other's unit"][0])
            (fault,) = check_layers.check(root)
            self.assertIn("toolkit/window/PaintManagerUI.h:2 (toolkit/window/PaintManagerUI -> "
                          "toolkit/window/ControlUI)", fault)
            self.assertIn("toolkit/window/ControlUI.cpp:2 (toolkit/window/ControlUI -> "
                          "toolkit/window/PaintManagerUI)", fault)


if __name__ == "__main__":
    sys.exit(unittest.main())
