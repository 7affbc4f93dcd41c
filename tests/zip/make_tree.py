#!/usr/bin/env python3
"""make_tree.py DIR [TOTAL_BYTES COUNT]

Writes a deterministic tree of program-like files to DIR (which must not exist): nested
folders, empty folders, an empty file, names in Chinese, Japanese and accented Latin,
compressible and incompressible data, and fixed,
distinct modification and access times. Without sizes it makes a small mixed tree for tests;
with them, COUNT files of about TOTAL_BYTES together (the benchmark's archive)."""
import os
import random
import sys

WORDS = [b"push ebp", b"mov eax, [ebx+4]", b"call 0x401000", b"ret", b"kernel32.dll",
         b"CreateFileW", b"\0\0\0\0", b"jmp short", b"xor eax, eax", b"GetProcAddress"]


def program_like(rng, size):
    out = bytearray()
    while len(out) < size:
        r = rng.random()
        if r < 0.35:
            out += rng.randbytes(rng.randint(4, 64))
        elif r < 0.45:
            out += b"\0" * rng.randint(16, 512)
        else:
            out += rng.choice(WORDS)
    return bytes(out[:size])


def write(root, rel, data, when):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (when - 86400 * 3, when))  # access, modification


def main():
    root = sys.argv[1]
    os.makedirs(root)
    rng = random.Random(20240601)
    base = 1700000000
    if len(sys.argv) == 4:
        total, count = int(sys.argv[2]), int(sys.argv[3])
        folders = ["", "", "", "", "drivers/32bit/", "drivers/64bit/", "drivers/x86/"]
        for i in range(count):
            size = max(1, int(total / count * rng.uniform(0.2, 1.8)))
            data = program_like(rng, size) if i % 5 else rng.randbytes(size)
            write(root, "%smodule%02d.%s" % (folders[i % len(folders)], i, "dll" if i % 3 else "exe"),
                  data, base + i * 3600)
        return
    write(root, "kavro.exe", program_like(rng, 300000), base)
    write(root, "unins000.dat", rng.randbytes(70000), base + 100)
    write(root, "readme with spaces.txt", b"plain text\r\n" * 200, base + 200)
    write(root, "empty.txt", b"", base + 300)
    write(root, "drivers/32bit/tap.sys", program_like(rng, 40000), base + 400)
    write(root, "drivers/64bit/tap.inf", b"[Version]\r\nSignature=\"$Windows NT$\"\r\n", base + 500)
    write(root, "drivers/x86/deep/er/tool.exe", program_like(rng, 20000), base + 600)
    os.makedirs(os.path.join(root, "drivers", "empty-folder"))
    # Names that are not plain ASCII: the packer flags them as UTF-8.
    write(root, "文档/使用说明.txt", "使用说明\r\n".encode("utf-8") * 30, base + 700)
    write(root, "café crème/résumé.txt", b"r\xc3\xa9sum\xc3\xa9\r\n" * 30, base + 800)
    os.makedirs(os.path.join(root, "ドキュメント"))


if __name__ == "__main__":
    main()
