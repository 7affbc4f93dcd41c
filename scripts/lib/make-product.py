#!/usr/bin/env python3
"""make-product.py DIR [MEGABYTES]

Lays out a large product folder of real program data for the packing benchmark: Windows
programs and libraries (Wine's PE builds of the system DLLs and programs, MinGW-w64's import
and static libraries, from Debian's packages that the build installs anyway), taken in name
order until MEGABYTES (default 180) are reached, plus documentation text, names in several
scripts and empty folders. The same packages give the same folder, byte for byte, on every
machine; its times are fixed."""
import hashlib
import os
import random
import shutil
import sys

out = sys.argv[1]
limit = int(sys.argv[2] if len(sys.argv) > 2 else 180) * 1000 * 1000
SOURCES = [
    ("bin", "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", (".dll", ".exe", ".drv", ".sys", ".ocx", ".acm")),
    ("lib", "/usr/x86_64-w64-mingw32/lib", (".a",)),
]
if os.path.exists(out):
    sys.exit(f"{out} exists")
os.makedirs(out)
total = 0
count = 0
for sub, folder, kinds in SOURCES:
    if not os.path.isdir(folder):
        sys.exit(f"{folder} is missing (the build's packages install it)")
    names = sorted(n for n in os.listdir(folder) if n.endswith(kinds) and os.path.isfile(os.path.join(folder, n)))
    share = limit * (85 if sub == "bin" else 15) // 100
    used = 0
    for i, n in enumerate(names):
        size = os.path.getsize(os.path.join(folder, n))
        if used + size > share:
            continue
        # Spread over nested folders as a product's modules are.
        dest = os.path.join(out, sub, f"module{i % 7}", n) if i % 3 else os.path.join(out, sub, n)
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        shutil.copyfile(os.path.join(folder, n), dest)
        used += size
        count += 1
    total += used

# Documentation: text that reads like a manual, from a fixed seed.
rng = random.Random(34)
words = ("the network accelerator driver route latency server client packet install update "
         "option settings profile connection speed region game stream proxy tunnel log error "
         "加速 网络 服务器 连接 设置 延迟 ゲーム 通信 設定 réseau vitesse paramètres").split()
docs = ["docs", "docs/中文说明", "docs/日本語", "docs/français"]
for i in range(120):
    folder = os.path.join(out, docs[i % len(docs)])
    os.makedirs(folder, exist_ok=True)
    lines = []
    for _ in range(rng.randint(40, 900)):
        lines.append(" ".join(rng.choice(words) for _ in range(rng.randint(4, 16))))
    data = ("\r\n".join(lines) + "\r\n").encode("utf-8")
    with open(os.path.join(folder, f"chapter {i:03d}.txt"), "wb") as f:
        f.write(data)
    total += len(data)
    count += 1
for empty in ["logs", "cache/tmp", "plugins"]:
    os.makedirs(os.path.join(out, empty), exist_ok=True)

digest = hashlib.sha256()
for folder, dirs, files in sorted(os.walk(out)):
    dirs.sort()
    for n in sorted(files):
        p = os.path.join(folder, n)
        digest.update(os.path.relpath(p, out).encode() + b"\0")
        with open(p, "rb") as f:
            digest.update(f.read())
        os.utime(p, (1700000000, 1700000000))
print(f"files: {count}")
print(f"bytes: {total}")
print(f"sha256: {digest.hexdigest()}")
