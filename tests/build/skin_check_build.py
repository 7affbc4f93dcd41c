#!/usr/bin/env python3
"""The build's skin check, through the build itself: a tree of its own is configured with a
skin folder of this test's, and for each broken skin of the table the build of the archives
(`setup_archives`) must fail and print "file:line: what" as the table gives it; the shipped
skin builds without a word, before and after the table.

usage: skin_check_build.py SOURCE_DIR HOST_TOOLS_DIR WORK_DIR CPU [CPU...]
CPU is x86_64 (the whole table) or i686 (a few cases: that tree runs a 64-bit build of the
check in a prefix of its own).
"""
import os
import re
import shutil
import subprocess
import sys

SOURCE, HOST, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
CPUS = sys.argv[4:]
SHIPPED = os.path.join(SOURCE, "resources", "skin")
ENV = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL="4")

MAIN_NAMES = ["childpage_tab", "path_edit", "selected_path_btn", "desktop_opt", "start_menu_opt",
              "start_install_btn", "progress_val", "start_exe_btn", "close_btn", "min_btn"]
BOX_NAMES = ["content", "ok", "cancel"]


def shipped(name):
    with open(os.path.join(SHIPPED, name), encoding="utf-8") as f:
        return f.read()


def line_of(text, needle, last=False):
    at = text.rfind(needle) if last else text.find(needle)
    assert at >= 0, needle
    return text.count("\n", 0, at) + 1


def replaced(text, old, new, count=1):
    assert old in text, old
    return text.replace(old, new, count)


def window_line(name):
    return line_of(shipped(name), "<Window")


def case_missing_name(layout, name, window):
    text = replaced(shipped(layout), f'name="{name}"', f'name="{name}_renamed"')
    return ({layout: text},
            [f'{layout}:{window_line(layout)}: no control named "{name}": {window} needs it'])


def cases():
    main, err, ok = (shipped(n) for n in ("main.xml", "msgbox_err.xml", "msgbox_success.xml"))
    out = []

    # Not well-formed: found by the toolkit's own look at the tags, and by the system's reader.
    text = replaced(main, "    </TabLayout>\n", "")
    out.append(("main.xml: a closing tag left out", {"main.xml": text},
                [f"main.xml:{line_of(text, '</Container>', last=True)}: the layout is not well-formed XML: "
                 f"</Container> closes <TabLayout> of line {line_of(main, '<TabLayout')}"]))
    text = "\n".join(main.split("\n")[:40]) + "\n"
    out.append(("main.xml: cut off after its first page", {"main.xml": text},
                [f"main.xml:{line_of(main, '<TabLayout')}: the layout is not well-formed XML: "
                 "<TabLayout> is never closed"]))
    text = replaced(err, 'name="ok" pos="172,158,268,192"', 'name="ok" pos=172,158,268,192')
    out.append(("msgbox_err.xml: a value without quotes", {"msgbox_err.xml": text},
                [f"msgbox_err.xml:{line_of(text, 'pos=172')}: the layout is not well-formed XML"]))
    text = replaced(ok, "<Container bkimage", "<Gizmo bkimage")
    text = replaced(text, "</Container>", "</Gizmo>")
    out.append(("msgbox_success.xml: no known control at the root", {"msgbox_success.xml": text},
                [f"msgbox_success.xml:{line_of(text, '<Gizmo')}: unknown control class: Gizmo"]))

    # Every required name, per window.
    for name in MAIN_NAMES:
        out.append((f"main.xml: no {name}",) + case_missing_name("main.xml", name, "the main window"))
    for layout in ("msgbox_err.xml", "msgbox_success.xml"):
        for name in BOX_NAMES:
            out.append((f"{layout}: no {name}",) + case_missing_name(layout, name, "a message box"))

    # A required name on a control of the wrong kind.
    text = replaced(main, '<Edit name="path_edit"', '<Label name="path_edit"')
    out.append(("main.xml: path_edit is a Label", {"main.xml": text},
                [f'main.xml:{line_of(main, "name=" + chr(34) + "path_edit")}: the control "path_edit" is a Label: '
                 "the main window needs an Edit of that name"]))
    text = replaced(main, '<Option name="start_menu_opt"', '<Button name="start_menu_opt"')
    out.append(("main.xml: start_menu_opt is a Button", {"main.xml": text},
                [f'main.xml:{line_of(main, "name=" + chr(34) + "start_menu_opt")}: the control "start_menu_opt" is a '
                 "Button: the main window needs an Option of that name"]))
    # The tab without a page for each page the window shows (the last page takes its button along).
    end = main.find("    </TabLayout>")
    text = main[:main.rfind("      <Container>", 0, end)] + main[end:]
    out.append(("main.xml: the tab without its last page", {"main.xml": text},
                [f'main.xml:{line_of(main, "name=" + chr(34) + "childpage_tab")}: the control "childpage_tab" is a '
                 "TabLayout: the main window needs a TabLayout of 3 pages of that name",
                 f'main.xml:{window_line("main.xml")}: no control named "start_exe_btn": the main window needs it']))

    # Images the skin does not hold: a plain path, the key form, an option's state, a box's
    # picture; a file that is no image; a value that names no file.
    text = replaced(main, 'hotimage="btn/close_hot.png"', 'hotimage="btn/close_hit.png"')
    out.append(("main.xml: a button's hot image missing", {"main.xml": text},
                [f"main.xml:{line_of(main, 'btn/close_hot.png')}: hotimage: the skin holds no image btn/close_hit.png"]))
    text = replaced(main, "file='bk/edit_nor.png'", "file='bk/edit_none.png'")
    out.append(("main.xml: an image of the key form missing", {"main.xml": text},
                [f"main.xml:{line_of(main, 'bk/edit_nor.png')}: bkimage: the skin holds no image bk/edit_none.png"]))
    text = replaced(main, "selectedimage=\"file='opt/opt1_sel.png'", "selectedimage=\"file='opt/Opt1_sel.png'")
    out.append(("main.xml: an option's image named in other case", {"main.xml": text},
                [f"main.xml:{line_of(main, 'opt/opt1_sel.png')}: selectedimage: the skin holds no image "
                 "opt/Opt1_sel.png"]))
    text = replaced(ok, "bk/smile.png", "bk/smiles.png")
    out.append(("msgbox_success.xml: its picture missing", {"msgbox_success.xml": text},
                [f"msgbox_success.xml:{line_of(ok, 'bk/smile.png')}: bkimage: the skin holds no image bk/smiles.png"]))
    text = replaced(err, "bk/cry.png", "bk/not-a-picture.png")
    out.append(("msgbox_err.xml: a file that is no image", {"msgbox_err.xml": text,
                                                          "bk/not-a-picture.png": "no PNG here\n"},
                [f"msgbox_err.xml:{line_of(err, 'bk/cry.png')}: bkimage: the image bk/not-a-picture.png "
                 "of the skin cannot be decoded"]))
    text = replaced(main, 'normalimage="btn/min.png"', "normalimage=\"source='0,0,8,8'\"")
    out.append(("main.xml: an image value without a file", {"main.xml": text},
                [f"main.xml:{line_of(main, 'btn/min.png')}: normalimage=\"source='0,0,8,8'\" names no image file"]))

    # No size, or one that is not two numbers above 0.
    text = replaced(ok, ' size="400,210"', "")
    out.append(("msgbox_success.xml: no size", {"msgbox_success.xml": text},
                [f"msgbox_success.xml:{window_line('msgbox_success.xml')}: the window has no size: "
                 "a message box needs size=\"cx,cy\" on the Window element, both above 0"]))
    text = replaced(main, '<Window size="600,400"', '<Window\n        size="600,0"')
    out.append(("main.xml: a size of 0 on a line of its own", {"main.xml": text},
                [f"main.xml:{line_of(text, 'size=')}: the window has no size: "
                 "the main window needs size=\"cx,cy\" on the Window element, both above 0"]))

    # Several faults in several files: each is named.
    out.append(("faults in two layouts at once",
                {"main.xml": replaced(main, 'name="close_btn"', 'name="close"'),
                 "msgbox_err.xml": replaced(err, "btn/ok_hot.png", "btn/ok_hott.png")},
                [f'main.xml:{window_line("main.xml")}: no control named "close_btn": the main window needs it',
                 f"msgbox_err.xml:{line_of(err, 'btn/ok_hot.png')}: hotimage: the skin holds no image btn/ok_hott.png"]))
    return out


class Tree:
    def __init__(self, cpu):
        self.cpu = cpu
        self.dir = os.path.join(WORK, cpu)
        self.skin = os.path.join(WORK, f"skin-{cpu}")
        shutil.rmtree(self.skin, ignore_errors=True)
        shutil.copytree(SHIPPED, self.skin)
        self.written = set()
        args = ["cmake", "-S", SOURCE, "-B", self.dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                f"-DCMAKE_TOOLCHAIN_FILE={SOURCE}/cmake/toolchain-{cpu}.cmake", f"-DHOST_TOOLS_DIR={HOST}",
                "-DBUILD_TESTING=OFF", f"-DSKIN_DIR={self.skin}"]
        r = subprocess.run(args, env=ENV, capture_output=True, text=True)
        if r.returncode != 0:
            print(r.stdout[-3000:], r.stderr[-3000:])
            raise SystemExit(f"FAIL: configuring {self.dir}")

    def use(self, files):
        """The shipped skin with `files` (relative path: text) in place of or beside its own."""
        for rel in self.written - set(files):
            if os.path.exists(os.path.join(SHIPPED, rel)):
                shutil.copyfile(os.path.join(SHIPPED, rel), os.path.join(self.skin, rel))
        for rel, text in files.items():
            with open(os.path.join(self.skin, rel), "w", encoding="utf-8") as f:
                f.write(text)
        self.written = set(files)

    def build(self):
        r = subprocess.run(["cmake", "--build", self.dir, "-j", "4", "--target", "setup_archives"], env=ENV,
                           capture_output=True, text=True, errors="replace")
        return r.returncode, r.stdout + r.stderr


def check_tree(cpu, table):
    tree = Tree(cpu)
    failures = 0
    # The skin's faults as the build prints them: "<skin folder>/<layout>:<line>: <what>".
    fault = re.compile(re.escape(tree.skin) + r"/[^\s:]+:\d*:? .*")

    def shipped_builds(when):
        nonlocal failures
        tree.use({})
        rc, log = tree.build()
        faults = fault.findall(log)
        if rc != 0 or faults:
            failures += 1
            print(f"FAIL [{cpu}] the shipped skin, {when}: exit code {rc}\n{log[-3000:]}")
        else:
            print(f"ok   [{cpu}] the shipped skin builds, {when}, without a word of the check")

    shipped_builds("first")
    for name, files, expected in table:
        tree.use(files)
        rc, log = tree.build()
        got = [line.strip() for line in fault.findall(log)]
        want = [f"{tree.skin}/{e}" for e in expected]
        if rc != 0 and got == want:
            print(f"ok   [{cpu}] {name}: the build fails with\n       " + "\n       ".join(got))
            continue
        failures += 1
        print(f"FAIL [{cpu}] {name}: exit code {rc} (a broken skin must fail the build)")
        print("  expected:\n    " + "\n    ".join(want))
        print("  got:\n    " + ("\n    ".join(got) if got else "(no fault printed)"))
        if rc != 0:
            print(log[-2000:])
    shipped_builds("after the broken ones")
    return failures


def main():
    os.makedirs(WORK, exist_ok=True)
    table = cases()
    failures = 0
    for cpu in CPUS:
        # The i686 tree: the cases that tell its own arrangement apart (it runs the 64-bit check).
        chosen = table if cpu == "x86_64" else [c for c in table if c[0].startswith(("main.xml: no min_btn",
                                                                                   "main.xml: a button's hot",
                                                                                   "main.xml: a closing tag"))]
        failures += check_tree(cpu, chosen)
    print(f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
