#!/usr/bin/env python3
"""foreign_archives.py OUT_DIR [--random COUNT --seed SEED] [--small]

Makes ZIP archives with other tools than ours: Python's zipfile, Info-ZIP zip (with and without a
password), bsdtar and 7z. They hold sizes on and around the reader's 16 KiB chunks and their
multiples, incompressible and highly compressible heads and tails, stored and deflated members,
data descriptors, empty files and folders, and names in Chinese, Japanese, Cyrillic and accented
Latin: flagged as UTF-8, marked by an Info-ZIP Unicode Path field, or with no mark at all (raw
bytes of another code page, or UTF-8 as macOS writes it). Some archives are damaged on purpose.

OUT_DIR/manifest.tsv gets one line per archive: FILE, PASSWORD (may be empty), the error number
the installer's extraction must give (0: it must unpack what Info-ZIP's unzip unpacks), and what
the archive is. Without --random the set is fixed; with it, COUNT archives of random sizes,
contents, tools and names are drawn from SEED. --small keeps only archives under 64 KiB (the
fuzzer's seeds)."""

import argparse
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

CHUNK = 16384
PASSWORD = "Tr33Pass"
ERR_DATA = 83886080
ERR_PASSWORD = 4096

# Names in several scripts; folders end with "/".
NAMES = {
    "chinese": ["文档/", "文档/使用说明.txt", "驱动程序/安装.inf"],
    "japanese": ["ドキュメント/", "ドキュメント/はじめに.txt", "設定ファイル.ini"],
    "cyrillic": ["Документы/", "Документы/Инструкция.txt", "файл.dat"],
    "latin": ["Dokumente/", "Dokumente/Übersicht.txt", "café crème/résumé.txt", "niño.bin"],
}
# What each code page can hold of them (for names stored as raw bytes of that code page).
CODEPAGE_NAMES = {
    "cp1252": NAMES["latin"],
    "gbk": NAMES["chinese"] + ["ドキュメント/", "ドキュメント/はじめに.txt", "Документы/", "Документы/Инструкция.txt"],
}


# ------------------------------------------------------------------------------ contents

def content(kind, size, rng):
    if kind == "zeros":
        return bytes(size)
    if kind == "random":
        return rng.randbytes(size)
    if kind == "text":
        line = b"kavro accelerator log line 0123456789\r\n"
        return (line * (size // len(line) + 1))[:size]
    half = size // 2
    if kind == "random-head":  # incompressible head, a tail that compresses to almost nothing
        return rng.randbytes(half) + bytes(size - half)
    if kind == "random-tail":
        return bytes(half) + rng.randbytes(size - half)
    raise ValueError(kind)


KINDS = ["zeros", "random", "text", "random-head", "random-tail"]
SIZES = [0, 1, CHUNK - 1, CHUNK, CHUNK + 1, 2 * CHUNK - 1, 2 * CHUNK, 2 * CHUNK + 1, 4 * CHUNK,
         4 * CHUNK + 1, 5 * CHUNK + 7, 17 * CHUNK + 160, 40 * CHUNK + 8000]


# ------------------------------------------------------------------------------ tools

# The tools read the names on disk as UTF-8, whatever the caller's locale.
TOOL_ENV = dict(os.environ, LC_ALL="C.UTF-8")


def run(args, cwd=None):
    subprocess.run(args, cwd=cwd, env=TOOL_ENV, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def write_tree(root, files):
    """files: relative name (str, or bytes for a name in another code page) -> bytes; a name
    ending in "/" is an empty folder."""
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    broot = os.fsencode(root)
    for name, data in files.items():
        bname = name if isinstance(name, bytes) else name.encode("utf-8")
        path = os.path.join(broot, bname)
        if bname.endswith(b"/"):
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def members(root):
    """Every entry below root, folders first of their contents, as relative byte paths."""
    out = []
    broot = os.fsencode(root)
    for folder, dirs, files in os.walk(broot):
        dirs.sort()
        rel = os.path.relpath(folder, broot)
        if rel != b".":
            out.append(rel + b"/")
        for f in sorted(files):
            out.append(os.path.normpath(os.path.join(rel, f)))
    return out


class RawNameInfo(zipfile.ZipInfo):
    """A member whose name bytes are given as they are, without the UTF-8 flag: how tools that
    write the system's code page, or macOS's UTF-8 without a flag, store names."""

    def __init__(self, raw, *args, **kwargs):
        super().__init__(raw.decode("latin-1"), *args, **kwargs)
        self.raw_name = raw

    def _encodeFilenameFlags(self):
        return self.raw_name, self.flag_bits & ~0x800


def unicode_path_extra(raw, utf8_name, crc_of=None):
    body = struct.pack("<BI", 1, zlib.crc32(raw if crc_of is None else crc_of)) + utf8_name
    return struct.pack("<HH", 0x7075, len(body)) + body


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek in: it then writes a data descriptor after each member."""

    def __init__(self, f):
        self.f = f

    def writable(self):
        return True

    def write(self, b):
        return self.f.write(b)

    def seekable(self):
        return False


def python_zip(out, files, method, level=None, stream=False, raw_names=None, unicode_field=None):
    """raw_names: name -> bytes to store unflagged; unicode_field: name -> 'ok' or 'stale'."""
    raw_names = raw_names or {}
    unicode_field = unicode_field or {}
    with open(out, "wb") as f:
        target = Unseekable(f) if stream else f
        with zipfile.ZipFile(target, "w", method, compresslevel=level) as z:
            for name, data in files.items():
                if name in raw_names:
                    info = RawNameInfo(raw_names[name], date_time=(2024, 1, 2, 3, 4, 6))
                else:
                    info = zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6))
                info.compress_type = method
                info.external_attr = (0o40755 << 16) | 0x10 if name.endswith("/") else 0o644 << 16
                if name in unicode_field:
                    raw = raw_names[name]
                    stale = raw + b"~" if unicode_field[name] == "stale" else None
                    info.extra = unicode_path_extra(raw, name.encode("utf-8"), stale)
                z.writestr(info, b"" if name.endswith("/") else data)


def infozip(out, src, level, password=None, stream=False):
    args = ["zip", "-q", "-r", "-X", "-%d" % level]
    if password:
        args += ["-P", password]
    if stream:  # to standard output: a data descriptor after each member
        with open(out, "wb") as f:
            subprocess.run(args + ["-", "."], cwd=src, env=TOOL_ENV, check=True, stdout=f, stderr=subprocess.PIPE)
    else:
        run(args + [os.path.abspath(out), "."], cwd=src)


def bsdtar(out, src, store=False, charset=None):
    options = []
    if store:
        options.append("zip:compression=store")
    if charset:
        options.append("zip:hdrcharset=" + charset)
    args = ["bsdtar", "--format", "zip"]
    if options:
        args += ["--options", ",".join(options)]
    # Every member by name, without recursion: "." would put "./" in front of every name.
    run(args + ["-n", "-cf", os.path.abspath(out)] + [os.fsdecode(m.rstrip(b"/")) for m in members(src)], cwd=src)


def sevenzip(out, src, method, level=5, password=None, utf8=False):
    args = ["7z", "a", "-tzip", "-bd", "-bso0", "-bsp0", "-mm=" + method, "-mx=%d" % level]
    if utf8:
        args.append("-mcu=on")
    if password:
        args += ["-p" + password, "-mem=ZipCrypto"]
    run(args + [os.path.abspath(out), "."], cwd=src)


# ------------------------------------------------------------------------------ damage

def central_entries(data):
    """Offsets of the central directory entries."""
    end = data.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack("<HII", data[end + 10:end + 20])
    out, at = [], offset
    for _ in range(count):
        out.append(at)
        n, m, k = struct.unpack("<HHH", data[at + 28:at + 34])
        at += 46 + n + m + k
    return out


def damage(path, how):
    data = bytearray(open(path, "rb").read())
    if how == "deflate":  # bytes in the middle of the first member's deflate stream
        n, m = struct.unpack("<HH", data[26:30])
        start = 30 + n + m
        for i in range(start + 20, start + 60):
            data[i] ^= 0x5A
    elif how == "central":  # the second central entry's signature
        at = central_entries(bytes(data))[1]
        data[at:at + 4] = b"PK\x09\x09"
    open(path, "wb").write(bytes(data))


# ------------------------------------------------------------------------------ the set

class Maker:
    def __init__(self, out):
        self.out = out
        self.work = os.path.join(out, "_src")
        self.lines = []

    def add(self, name, expected, what, password=""):
        self.lines.append("%s\t%s\t%d\t%s" % (name, password, expected, what))

    def path(self, name):
        return os.path.join(self.out, name)

    def finish(self, small):
        shutil.rmtree(self.work, ignore_errors=True)
        lines = self.lines
        if small:
            lines = [l for l in lines if os.path.getsize(self.path(l.split("\t")[0])) < 65536]
            keep = {l.split("\t")[0] for l in lines}
            for f in os.listdir(self.out):
                if f.endswith(".zip") and f not in keep:
                    os.remove(self.path(f))
        with open(os.path.join(self.out, "manifest.tsv"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        return len(lines)

    def with_tool(self, tool, name, files, what, expected=0, **opts):
        """Packs files (name -> bytes) with one tool configuration."""
        out = self.path(name)
        if tool.startswith("python"):
            method = zipfile.ZIP_STORED if opts.get("store") else zipfile.ZIP_DEFLATED
            python_zip(out, files, method, opts.get("level"), opts.get("stream", False),
                       opts.get("raw_names"), opts.get("unicode_field"))
        else:
            write_tree(self.work, files)
            if tool == "zip":
                infozip(out, self.work, opts.get("level", 6), opts.get("password"), opts.get("stream", False))
            elif tool == "bsdtar":
                bsdtar(out, self.work, opts.get("store", False), opts.get("charset"))
            elif tool == "7z":
                sevenzip(out, self.work, "Copy" if opts.get("store") else "Deflate", opts.get("level", 5),
                         opts.get("password"), opts.get("utf8", False))
            else:
                raise ValueError(tool)
        self.add(name, expected, what, opts.get("password") or "")


TOOLS = [
    ("python", {}), ("python-stored", {"store": True}), ("python-level1", {"level": 1}),
    ("python-level9", {"level": 9}), ("python-stream", {"stream": True}),
    ("zip", {"level": 6}), ("zip-stored", {"level": 0}), ("zip-level9", {"level": 9}),
    ("zip-stream", {"stream": True}), ("zip-password", {"password": PASSWORD}),
    ("bsdtar", {}), ("bsdtar-stored", {"store": True}),
    ("7z", {}), ("7z-stored", {"store": True}), ("7z-level9", {"level": 9}),
    ("7z-password", {"password": PASSWORD}),
]


def tool_of(label):
    return label.split("-")[0]


def fixed_set(m):
    rng = random.Random(20261217)
    # The files of the short reads: zeros only, 16384 k + r bytes, each alone, deflated by
    # Python at its default level.
    for k in range(1, 41):
        for r in (1, 160, 1000, 8000):
            size = CHUNK * k + r
            m.with_tool("python", "tail-%d.zip" % size, {"zeros.bin": bytes(size)},
                        "zeros, %d bytes, Python deflate" % size)
    # Every tool configuration: the sizes around the chunks, once per kind of content.
    for label, opts in TOOLS:
        for kind in KINDS:
            files = {"%s-%07d.bin" % (kind, s): content(kind, s, rng) for s in SIZES}
            files["empty-folder/"] = b""
            files["nested/deeper/" + kind + ".bin"] = content(kind, 3 * CHUNK + 5, rng)
            m.with_tool(tool_of(label), "%s-%s.zip" % (label, kind), files, "%s, %s" % (label, kind), **opts)
    # Names with the UTF-8 flag (or, for Info-ZIP on this system, UTF-8 with neither mark).
    for label, opts in TOOLS:
        if label.endswith("stored") or "level" in label:
            continue
        for script, names in NAMES.items():
            files = {n: (b"" if n.endswith("/") else ("%s\r\n" % n).encode("utf-8") * 50) for n in names}
            files["empty.txt"] = b""
            extra = dict(opts)
            if tool_of(label) == "7z":
                extra["utf8"] = True
            m.with_tool(tool_of(label), "%s-names-%s.zip" % (label, script), files,
                        "%s, %s names" % (label, script), **extra)
    # Names without the flag: raw bytes of a code page (bsdtar's header charset, and Python
    # told to store them so), UTF-8 without a flag (as macOS writes), and the same raw bytes
    # with an Info-ZIP Unicode Path field, whose CRC-32 matches or is stale.
    for codepage, names in CODEPAGE_NAMES.items():
        files = {n: (b"" if n.endswith("/") else n.encode("utf-8") * 20) for n in names}
        raw = {n: n.encode(codepage) for n in names}
        charset = {"cp1252": "CP1252", "gbk": "GBK"}[codepage]
        m.with_tool("bsdtar", "bsdtar-raw-%s.zip" % codepage, files, "bsdtar, names in %s" % charset,
                    charset=charset)
        m.with_tool("python", "python-raw-%s.zip" % codepage, files, "Python, names in %s, no mark" % charset,
                    raw_names=raw)
        m.with_tool("python", "python-unicode-path-%s.zip" % codepage, files,
                    "Python, names in %s with Unicode Path fields" % charset,
                    raw_names=raw, unicode_field={n: "ok" for n in names})
        m.with_tool("python", "python-stale-unicode-path-%s.zip" % codepage, files,
                    "Python, names in %s with stale Unicode Path fields" % charset,
                    raw_names=raw, unicode_field={n: "stale" for n in names})
    for script, names in NAMES.items():
        files = {n: (b"" if n.endswith("/") else n.encode("utf-8") * 20) for n in names}
        m.with_tool("python", "python-macos-%s.zip" % script, files, "Python, UTF-8 %s names, no flag" % script,
                    raw_names={n: n.encode("utf-8") for n in names})
    # Damaged archives: the error number the installer must report.
    files = {"a-text.txt": content("text", 5 * CHUNK, rng), "b.txt": b"second\r\n", "c.txt": b"third\r\n"}
    for label in ("python", "zip", "7z"):
        name = "%s-damaged-deflate.zip" % label
        m.with_tool(label, name, files, "%s, a damaged deflate stream" % label, expected=ERR_DATA)
        damage(m.path(name), "deflate")
        name = "%s-damaged-central.zip" % label
        m.with_tool(label, name, files, "%s, a damaged central directory entry" % label, expected=ERR_DATA)
        damage(m.path(name), "central")
    for label, password in (("zip", PASSWORD), ("7z", PASSWORD)):
        name = "%s-wrong-password.zip" % label
        m.with_tool(label, name, {"secret.txt": b"secret\r\n" * 100}, "%s, the wrong password" % label,
                    expected=ERR_PASSWORD, password=password)
        m.lines[-1] = m.lines[-1].replace("\t%s\t" % password, "\tWr0ngPw\t", 1)


def random_set(m, count, seed):
    rng = random.Random(seed)
    all_names = [n for names in NAMES.values() for n in names if not n.endswith("/")]
    for i in range(count):
        label, opts = rng.choice(TOOLS)
        files = {}
        for j in range(rng.randint(1, 6)):
            k = rng.randint(0, 48)
            size = max(0, CHUNK * k + rng.choice([0, 1, -1, rng.randint(-CHUNK + 1, CHUNK - 1)]))
            name = rng.choice(all_names) if rng.random() < 0.4 else "file%d.bin" % j
            if name in files or any(f.startswith(name + "/") or name.startswith(f + "/") for f in files):
                name = "%d-%s" % (j, name.replace("/", "-"))
            files[name] = content(rng.choice(KINDS), size, rng)
        extra = dict(opts)
        if tool_of(label) == "7z":
            extra["utf8"] = True
        m.with_tool(tool_of(label), "random-%05d-%s.zip" % (i, label), files, "random %d, %s" % (i, label), **extra)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--random", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--small", action="store_true")
    a = ap.parse_args()
    shutil.rmtree(a.out, ignore_errors=True)
    os.makedirs(a.out)
    m = Maker(a.out)
    if a.random:
        random_set(m, a.random, a.seed)
    else:
        fixed_set(m)
    print("%d archives in %s" % (m.finish(a.small), a.out))


if __name__ == "__main__":
    sys.exit(main())
