#!/usr/bin/env python3
"""The installer reads at most 510 characters of its own path for the distribution tag.

Windows-side CreateProcess refuses such long program paths under Wine, so the probe installer
is started by the Wine loader from the build machine's side, where the path is only a file
name. Each case places a tag "[5-6]" so that its "[" stands at a given index of the Windows
path the probe sees (Z:\\...): a tag that ends before index 510 is read; one that the cut
splits, or that starts after it, gives the defaults 1 and 1.

usage: long_path_tag.py --source DIR --tree DIR --probe EXE --helper E2E_HELPER_EXE
"""
import argparse
import configparser
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_session import wine_environment  # noqa: E402

TAG = "[5-6]"
NAME = "setup.exe"

# (index of the tag's "[" in the Windows path, channel, agent)
CASES = [
    (505, "5", "6"),  # its "]" is the 510th character: kept
    (506, "1", "1"),  # its "]" is the 511th: cut off
    (560, "1", "1"),  # after the cut
]


def folder_with_tag_at(base, index):
    """A folder below `base` whose Windows path "Z:" + path holds TAG at `index`, padded
    with 40-character folder names, and long past 510 characters after the tag."""
    path = base
    while len("Z:" + path) + 41 < index:
        path = os.path.join(path, "p" * 40)
    pad = index - len("Z:" + path) - 1  # the separator before the tag's folder
    path = os.path.join(path, "q" * pad + TAG) if pad > 0 else os.path.join(path, TAG)
    assert ("Z:" + path).index("[") == index, (index, path)
    while len("Z:" + path) < 620:
        path = os.path.join(path, "r" * 40)
    os.makedirs(path)
    return path


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--tree", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--helper", required=True)
    args = ap.parse_args()
    env = wine_environment(args.source, args.tree, 64)
    failures = []
    work = tempfile.mkdtemp(prefix="kv-longtag-")

    def clean():
        # Each run registers the product: leave no uninstall entry for the next test.
        subprocess.run(["wine", args.helper, "clean"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    clean()
    try:
        for index, channel, agent in CASES:
            folder = folder_with_tag_at(os.path.join(work, "c%d" % index), index)
            exe = os.path.join(folder, NAME)
            shutil.copyfile(args.probe, exe)
            target = os.path.join(work, "product%d" % index)
            win_target = "Z:" + target.replace("/", "\\")
            # Started from the temporary folder: a working folder that long is refused.
            proc = subprocess.run(["wine", exe, win_target, "0", "0"], env=env, cwd=work,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
            if proc.returncode != 0:
                failures.append("index %d: the probe ended with %d: %s" %
                                (index, proc.returncode, proc.stdout.decode("utf-8", "replace")[-400:]))
                continue
            ini = configparser.ConfigParser()
            ini.read(os.path.join(target, "channel.ini"), encoding="utf-8")
            got = (ini.get("config", "channel", fallback=None), ini.get("config", "agent", fallback=None))
            print("tag at %d in a path of %d characters: channel=%s agent=%s" %
                  (index, len("Z:" + exe), got[0], got[1]))
            if got != (channel, agent):
                failures.append("tag at %d: channel/agent %s, expected %s" % (index, got, (channel, agent)))
    finally:
        clean()
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
