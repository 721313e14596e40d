#!/usr/bin/env python3
"""A map fitted as shares against one run on the whole list, side by side on this machine.

    bench/array_bench.py BUILD [--members 300] [--shares 3] [--threads 3] [--rounds 5]

The map is the bundled List example's three spectra repeated under names of their own. One round times
(a) one `kestor -b -n -j THREADS` run on the whole list and (b) split into SHARES, the shares fitted at
the same time here at THREADS/SHARES threads each (as array tasks on as many nodes would be), then merged;
the two alternate, and the medians and their ratio are printed, with the time of split and merge alone.
Every round checks that the merged kestor.csv is the whole run's.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TOOL = os.path.join(SOURCE, "tools", "kestor_array.py")
EXAMPLE = os.path.join(SOURCE, "examples", "list")


def make_map(folder, members):
    os.makedirs(folder)
    sources = ["scan_steel_e05.dat", "scan_steel_e10.dat", "scan_steel_e20.dat"]
    names = []
    for k in range(members):
        name = f"map_steel_{k:05d}.dat"
        shutil.copy(os.path.join(EXAMPLE, sources[k % 3]), os.path.join(folder, name))
        names.append(name)
    with open(os.path.join(folder, "list.txt"), "w") as f:
        f.write(f"{members - 1}\n" + "\n".join(names) + "\n")
    shutil.copy(os.path.join(EXAMPLE, "kestor.ini"), folder)


def whole(kestor, folder, threads):
    for name in os.listdir(folder):
        if name.startswith("kestor") and name != "kestor.ini" or "-f1." in name:
            os.remove(os.path.join(folder, name))
    start = time.perf_counter()
    subprocess.run([kestor, "-b", "-n", "-j", str(threads)], cwd=folder, input=b"1\n", check=True,
                   stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def shares(kestor, folder, out, count, threads):
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    subprocess.run([sys.executable, TOOL, "split", "-C", folder, "-f", "1", str(count), out], check=True,
                   stdout=subprocess.DEVNULL)
    split_end = time.perf_counter()
    running = [subprocess.Popen([sys.executable, TOOL, "run", "--kestor", kestor, "-j", str(threads), out,
                                 str(k)]) for k in range(count)]
    if any(p.wait() != 0 for p in running):
        raise RuntimeError("a share failed")
    merge_start = time.perf_counter()
    subprocess.run([sys.executable, TOOL, "merge", out], check=True, stdout=subprocess.DEVNULL)
    end = time.perf_counter()
    return end - start, (split_end - start) + (end - merge_start)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--members", type=int, default=300)
    p.add_argument("--shares", type=int, default=3)
    p.add_argument("--threads", type=int, default=3)
    p.add_argument("--rounds", type=int, default=5)
    args = p.parse_args()
    kestor = os.path.abspath(os.path.join(args.build, "kestor"))
    root = tempfile.mkdtemp(prefix="kestor-array-bench-")
    try:
        folder = os.path.join(root, "list")
        make_map(folder, args.members)
        out = os.path.join(root, "map")
        share_threads = max(1, args.threads // args.shares)
        one, split, tool = [], [], []
        for _ in range(args.rounds):
            one.append(whole(kestor, folder, args.threads))
            total, own = shares(kestor, folder, out, args.shares, share_threads)
            split.append(total)
            tool.append(own)
            with open(os.path.join(folder, "kestor.csv"), "rb") as a, open(os.path.join(out, "kestor.csv"), "rb") as b:
                if a.read() != b.read():
                    raise RuntimeError("the merged kestor.csv differs from the whole run's")
        a, b, c = statistics.median(one), statistics.median(split), statistics.median(tool)
        print(f"{args.members} members, medians of {args.rounds} alternating rounds")
        print(f"one run, -j {args.threads}:                     {a:.3f} s")
        print(f"{args.shares} shares at -j {share_threads}, split + fits + merge: {b:.3f} s "
              f"({a / b:.2f}x the speed of one run; split and merge alone {c:.3f} s)")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
