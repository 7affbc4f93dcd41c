#!/usr/bin/env python3
"""check_packer.py ZIPPACK WORK_DIR MAKE_TREE_PY

What the payload packer puts in an archive, read back with Python's zipfile and Info-ZIP's
unzip: the names, contents and modification times of the folder and nothing else. Reading
every file (and any access time) leaves the bytes identical; the "UT" blocks hold the
modification time alone, and the creation time only when asked; the MS-DOS time is the
modification time; the bytes do not depend on the number of threads; bad settings, a
link to nothing and a missing folder fail without leaving an archive."""
import os
import shutil
import struct
import subprocess
import sys
import time
import zipfile

zippack, work, make_tree = sys.argv[1:4]
EPOCH = 1700000000
OLD = 1600000000
failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def pack(out, src, *options, threads=None, expect_ok=True):
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH))
    env.pop("ZIPPACK_THREADS", None)
    if threads is not None:
        env["ZIPPACK_THREADS"] = threads
    r = subprocess.run([zippack, "payload", *options, out, src], env=env, capture_output=True, text=True)
    if expect_ok and r.returncode != 0:
        fail(f"zippack payload {' '.join(options)} failed: {r.stderr.strip()}")
    return r


def read(path):
    with open(path, "rb") as f:
        return f.read()


def local_extras(path):
    """Each member's name, local extra field and central extra field, from the raw bytes."""
    data = read(path)
    out = {}
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            at = info.header_offset
            sig, = struct.unpack_from("<I", data, at)
            assert sig == 0x04034B50, info.filename
            name_len, extra_len = struct.unpack_from("<HH", data, at + 26)
            local = data[at + 30 + name_len: at + 30 + name_len + extra_len]
            out[info.filename] = (local, info.extra, info)
    return out


def ut_block(extra):
    """(flags, [times]) of the first "UT" block, or None."""
    pos = 0
    while pos + 4 <= len(extra):
        hid, size = struct.unpack_from("<HH", extra, pos)
        body = extra[pos + 4: pos + 4 + size]
        if hid == 0x5455:
            flags = body[0]
            times = [struct.unpack_from("<i", body, 1 + 4 * i)[0] for i in range((len(body) - 1) // 4)]
            return flags, times
        pos += 4 + size
    return None


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
src = os.path.join(work, "src")
subprocess.run([sys.executable, make_tree, src], check=True)
# Files large enough that several threads are busy at once, of unlike sizes.
big = os.path.join(src, "bin")
os.makedirs(big)
for i in range(24):
    with open(os.path.join(big, f"lib{i:02d}.dll"), "wb") as f:
        block = bytes((j * 7 + i) % 251 for j in range(4096)) + os.urandom(512)
        f.write(block * (20 + 13 * i))
# Modification and access times apart, both long before the build's time.
files = []
for folder, dirs, names in os.walk(src):
    for n in names:
        p = os.path.join(folder, n)
        files.append(p)
        k = len(files)
        os.utime(p, (OLD + 50000 + k, OLD + 3 * k + 1))  # odd seconds: the MS-DOS time rounds down
    for d in dirs:
        os.utime(os.path.join(folder, d), (OLD, OLD))

first = os.path.join(work, "first.zip")
pack(first, src)

# -- Only what the product is: the "UT" blocks carry the modification time alone.
entries = local_extras(first)
for p in files:
    rel = os.path.relpath(p, src)
    if rel not in entries:
        fail(f"{rel}: not in the archive")
        continue
    local, central, info = entries[rel]
    mtime = int(os.stat(p).st_mtime)
    ut = ut_block(local)
    if ut != (1, [mtime]):
        fail(f"{rel}: local UT block {ut}, expected flags 1 and the modification time {mtime} alone")
    cut = ut_block(central)
    if cut != (1, [mtime]):
        fail(f"{rel}: central UT block {cut}, expected flags 1 and {mtime}")
    want = time.gmtime(mtime)
    want = (want.tm_year, want.tm_mon, want.tm_mday, want.tm_hour, want.tm_min, want.tm_sec - want.tm_sec % 2)
    if info.date_time != want:
        fail(f"{rel}: MS-DOS time {info.date_time}, expected the modification time in UTC {want}")

# -- Reading every file, as a backup or a virus scan does, changes no byte.
for p in files:
    read(p)
for k, p in enumerate(files):
    st = os.stat(p)
    os.utime(p, ns=(st.st_atime_ns + (k + 1) * 1_000_000_000, st.st_mtime_ns))
second = os.path.join(work, "second.zip")
pack(second, src)
if read(first) != read(second):
    fail("reading every file and moving its access time changed the archive")

# -- A time later than SOURCE_DATE_EPOCH is clamped to it.
late = files[0]
late_st = os.stat(late)
os.utime(late, (EPOCH + 86400 * 30, EPOCH + 86400 * 30))
clamped = os.path.join(work, "clamped.zip")
pack(clamped, src)
rel = os.path.relpath(late, src)
ut = ut_block(local_extras(clamped)[rel][0])
if ut != (1, [EPOCH]):
    fail(f"{rel}: a time after SOURCE_DATE_EPOCH packed as {ut}, expected {EPOCH}")
os.utime(late, ns=(late_st.st_atime_ns, late_st.st_mtime_ns))

# -- The creation time when asked: flags 1 and 4, modification then creation.
created = os.path.join(work, "created.zip")
pack(created, src, "--creation-times")
for rel, (local, central, info) in (local_extras(created).items() if os.path.exists(created) else []):
    if rel.endswith("/"):
        continue
    st = os.stat(os.path.join(src, rel))
    ut = ut_block(local)
    if ut is None or ut[0] != 5 or len(ut[1]) != 2 or ut[1][0] != int(st.st_mtime) or ut[1][1] > EPOCH:
        fail(f"{rel}: with --creation-times the local UT block is {ut}")
    if ut_block(central) != (5, [int(st.st_mtime)]):
        fail(f"{rel}: with --creation-times the central UT block is {ut_block(central)}")

# -- The same bytes whatever the number of threads.
for threads in ["1", "2", "3", "7", "64"]:
    other = os.path.join(work, f"threads-{threads}.zip")
    pack(other, src, threads=threads)
    if not os.path.exists(other) or read(other) != read(first):
        fail(f"ZIPPACK_THREADS={threads} gave other bytes than the default")

# -- Plain deflate that other readers take: Info-ZIP's test, and every byte through zipfile.
r = subprocess.run(["unzip", "-tq", first], capture_output=True, text=True)
if r.returncode != 0:
    fail(f"unzip -t: {r.stdout.strip()} {r.stderr.strip()}")
with zipfile.ZipFile(first) as z:
    methods = {i.compress_type for i in z.infolist() if not i.is_dir()}
    if zipfile.ZIP_DEFLATED not in methods:
        fail("no member is deflated")
    for p in files:
        rel = os.path.relpath(p, src)
        if z.read(rel) != read(p):
            fail(f"{rel}: unpacked bytes differ")
    names = sorted(z.namelist())
want = []
for folder, dirs, fnames in os.walk(src):
    want += [os.path.relpath(os.path.join(folder, d), src) + "/" for d in dirs]
    want += [os.path.relpath(os.path.join(folder, n), src) for n in fnames]
if names != sorted(want):
    fail("the archive's names are not the folder's")

# -- Failures: a bad thread count, an unreadable file; no archive is left either time.
for bad in ["0", "-1", "many", "1000"]:
    out = os.path.join(work, f"bad-{bad}.zip")
    r = pack(out, src, threads=bad, expect_ok=False)
    if r.returncode == 0 or "ZIPPACK_THREADS" not in r.stderr or os.path.exists(out):
        fail(f"ZIPPACK_THREADS={bad}: exit {r.returncode}, {r.stderr.strip()!r}")
dangling = os.path.join(src, "bin", "gone.dll")
os.symlink("nowhere", dangling)
out = os.path.join(work, "dangling.zip")
r = pack(out, src, expect_ok=False)
if r.returncode == 0 or os.path.exists(out) or os.path.exists(out + ".tmp"):
    fail(f"a link to nothing: exit {r.returncode}, archive left: {os.path.exists(out)}")
os.remove(dangling)
missing = os.path.join(work, "missing.zip")
r = pack(missing, os.path.join(work, "no such folder"), expect_ok=False)
if r.returncode == 0 or os.path.exists(missing):
    fail("a missing folder packed without an error")

print(f"{len(files)} files checked; {'FAILED' if failures else 'all checks passed'}")
sys.exit(1 if failures else 0)
