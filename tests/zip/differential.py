#!/usr/bin/env python3
"""differential.py --check UNZIP_CHECK_EXE --wine-exec WINE_EXEC --work DIR [--random COUNT --seed SEED]

The installer's extraction against Info-ZIP's unzip, on archives that other tools made
(foreign_archives.py). Every archive is unpacked by the extraction under Wine, all of them in one
unzip-check run, and by unzip natively. For an archive the extraction must unpack, both trees
must hold the same files and folders, name for name and byte for byte; for a damaged one, the
extraction's error number must be the expected one and unzip must fail too.

Names: unzip and the extraction agree on names flagged as UTF-8 and on names that an Info-ZIP
Unicode Path field (with a matching CRC-32) gives. A name with neither mark is stored bytes in
some code page: the extraction decodes it with the system's ANSI code page, unzip on this system
writes the bytes as they are; the expected name is unzip's bytes decoded with that code page.
Exit code 0 when every archive agrees; the number compared is printed."""

import argparse
import filecmp
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import foreign_archives  # noqa: E402


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def decode_codepage(raw, codepage):
    """Bytes as Windows' MultiByteToWideChar decodes them in that code page (the five bytes
    that 1252 leaves undefined become the control characters of the same value)."""
    if codepage == 1252:
        return "".join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode("cp1252")
                       for b in raw)
    return raw.decode("cp%d" % codepage)


def unicode_path(info, raw):
    extra = info.extra
    at = 0
    while at + 4 <= len(extra):
        hid, size = struct.unpack("<HH", extra[at:at + 4])
        body = extra[at + 4:at + 4 + size]
        at += 4 + size
        if hid == 0x7075 and len(body) > 5 and body[0] == 1:
            if struct.unpack("<I", body[1:5])[0] == zlib.crc32(raw):
                return body[5:].decode("utf-8")
            return None
    return None


def name_map(archive, codepage):
    """For each member: the path unzip writes (bytes) -> the path the extraction must write."""
    out = {}
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            if info.flag_bits & 0x800:
                unzip_name = info.filename.encode("utf-8")
                ours = info.filename
            else:
                raw = info.orig_filename.encode("cp437")
                marked = unicode_path(info, raw)
                if marked is not None:
                    unzip_name, ours = marked.encode("utf-8"), marked
                else:
                    unzip_name, ours = raw, decode_codepage(raw, codepage)
            # The member and every folder on its way: "/" is never part of a multi-byte
            # character, so the two names have the same steps.
            theirs_steps = os.path.normpath(unzip_name.rstrip(b"/")).split(b"/")
            ours_steps = os.path.normpath(ours.rstrip("/")).split("/")
            if len(theirs_steps) != len(ours_steps):
                raise ValueError("%r and %r have different steps" % (unzip_name, ours))
            for i in range(1, len(ours_steps) + 1):
                out[b"/".join(theirs_steps[:i])] = "/".join(ours_steps[:i])
    return out


def listing(root, as_bytes):
    """Relative paths of every file and folder below root."""
    top = os.fsencode(root) if as_bytes else root
    files, folders = set(), set()
    for folder, dirs, names in os.walk(top):
        for d in dirs:
            folders.add(os.path.relpath(os.path.join(folder, d), top))
        for n in names:
            files.add(os.path.relpath(os.path.join(folder, n), top))
    return files, folders


def compare(archive, password, ours_dir, unzip_dir, codepage):
    """None when the trees agree, otherwise what differs."""
    args = ["unzip", "-qq", "-o"]
    if password:
        args += ["-P", password]
    r = subprocess.run(args + [archive, "-d", unzip_dir], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        return "unzip failed (%d): %s" % (r.returncode, r.stdout.decode("utf-8", "replace")[:300])
    names = name_map(archive, codepage)
    u_files, u_folders = listing(unzip_dir, True)
    o_files, o_folders = listing(ours_dir, False)
    unknown = sorted((u_files | u_folders) - set(names))
    if unknown:
        return "unzip made entries the archive does not name: %s" % unknown[:5]
    want_files = {names[p]: p for p in u_files}
    want_folders = {names[p] for p in u_folders}
    if set(want_files) != o_files:
        return "files differ: only unzip's %s, only ours %s" % (
            sorted(set(want_files) - o_files)[:5], sorted(o_files - set(want_files))[:5])
    if want_folders != o_folders:
        return "folders differ: only unzip's %s, only ours %s" % (
            sorted(want_folders - o_folders)[:5], sorted(o_folders - want_folders)[:5])
    for ours, theirs in want_files.items():
        if not filecmp.cmp(os.path.join(ours_dir, ours), os.path.join(os.fsencode(unzip_dir), theirs), shallow=False):
            return "%s: the bytes differ" % ours
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", required=True, help="unzip-check.exe")
    ap.add_argument("--wine-exec", required=True, help="the tree's wine-exec")
    ap.add_argument("--work", required=True)
    ap.add_argument("--random", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", action="store_true", help="keep the trees of archives that agree")
    a = ap.parse_args()

    archives = os.path.join(a.work, "archives")
    gen = [sys.executable, foreign_archives.__file__, archives]
    if a.random:
        gen += ["--random", str(a.random), "--seed", str(a.seed)]
    subprocess.run(gen, check=True)
    cases = [line.rstrip("\n").split("\t") for line in open(os.path.join(archives, "manifest.tsv"), encoding="utf-8")
             if line.strip()]
    out = os.path.join(a.work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)

    r = subprocess.run([a.wine_exec, a.check, "--codepage"], stdout=subprocess.PIPE, check=True)
    codepage = int(r.stdout.decode().strip())
    with open(os.path.join(a.work, "list"), "w", encoding="utf-8") as f:
        for name, password, _, _ in cases:
            fields = [winpath(os.path.join(archives, name)), winpath(os.path.join(out, name + ".ours"))]
            f.write("\t".join(fields + ([password] if password else [])) + "\n")
    r = subprocess.run([a.wine_exec, a.check, "--list", winpath(os.path.join(a.work, "list"))],
                       stdout=subprocess.PIPE)
    results = r.stdout.decode().replace("\r", "").split()
    if len(results) != len(cases):
        print("unzip-check gave %d results for %d archives" % (len(results), len(cases)))
        return 1

    failures = 0
    agreed = damaged = 0
    for (name, password, expected, what), got in zip(cases, results):
        archive = os.path.join(archives, name)
        problem = None
        if int(got) != int(expected):
            problem = "error number %s, expected %s" % (got, expected)
        elif int(expected) != 0:
            t = subprocess.run(["unzip", "-qq", "-t", "-P", password or "-", archive], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
            if t.returncode == 0:
                problem = "unzip -t accepts what the extraction must refuse"
            else:
                damaged += 1
        else:
            problem = compare(archive, password, os.path.join(out, name + ".ours"),
                              os.path.join(out, name + ".unzip"), codepage)
            if problem is None:
                agreed += 1
                if not a.keep:
                    shutil.rmtree(os.path.join(out, name + ".ours"), ignore_errors=True)
                    shutil.rmtree(os.path.join(out, name + ".unzip"), ignore_errors=True)
        if problem:
            failures += 1
            print("FAIL %s (%s): %s" % (name, what, problem))
    print("%d archives compared with unzip under code page %d: %d unpacked identically, %d damaged ones "
          "refused with the expected error number, %d failed" % (len(cases), codepage, agreed, damaged, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
