#!/usr/bin/env python3
"""Whole runs of the two-spectrum example with pictures and the publication figures (-b -f), with
pictures (-b) and without (-n), in alternation, and optionally those of another build's program with
pictures (the program before a change): the wall
times (median and quartiles of the rounds), and whether the files other than the pictures are the
same byte for byte.

    bench/pictures_bench.py [build directory] [--rounds N] [--threads J] [--baseline other/kestor]
                            [--example sessions]

Another example (`--example sessions`, the folder's files only) times a sequence with its trend picture.
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
parser = argparse.ArgumentParser()
parser.add_argument("build", nargs="?", default=os.path.join(here, "build"))
parser.add_argument("--rounds", type=int, default=21)
parser.add_argument("--threads", type=int, default=0, help="-j of every run (0: the program's default)")
parser.add_argument("--baseline", help="another kestor program, run with -b beside the others")
parser.add_argument("--example", default="two-spectra", help="the bundled example to run (a folder of examples/)")
args = parser.parse_args()

program = os.path.join(os.path.abspath(args.build), "kestor")
example = os.path.join(here, "examples", args.example)
work = tempfile.mkdtemp()
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
variants = [("with figures (-b -f)", program, "-b -f"), ("with pictures (-b)", program, "-b"),
            ("without pictures (-n)", program, "-n")]
if args.baseline:
    variants.insert(0, ("baseline with pictures (-b)", os.path.abspath(args.baseline), "-b"))


def run(index, binary, option):
    folder = os.path.join(work, str(index))
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)
    for name in os.listdir(example):
        if os.path.isfile(os.path.join(example, name)) and not name.endswith((".png", ".pdf")):
            shutil.copy(os.path.join(example, name), folder)
    command = [binary] + option.split() + (["-j", str(args.threads)] if args.threads else [])
    start = time.perf_counter()
    done = subprocess.run(command, cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{binary} {option} failed: {done.stderr.decode()}")
    return seconds


times = [[] for _ in variants]
try:
    for _ in range(args.rounds):
        for i, (_, binary, option) in enumerate(variants):
            times[i].append(run(i, binary, option))
    for (label, _, _), seconds in zip(variants, times):
        q = statistics.quantiles(seconds, n=4)
        print(f"{label:30s} median {1000 * statistics.median(seconds):6.1f} ms  "
              f"(quartiles {1000 * q[0]:.1f}-{1000 * q[2]:.1f} ms, {args.rounds} rounds)")
    withPictures, without = os.path.join(work, str(len(variants) - 2)), os.path.join(work, str(len(variants) - 1))
    others = sorted(n for n in os.listdir(withPictures) if not n.endswith((".png", ".pdf")))
    same = sorted(os.listdir(without)) == others and all(
        filecmp.cmp(os.path.join(withPictures, n), os.path.join(without, n), shallow=False) for n in others)
    print("files other than the pictures the same:", "yes" if same else "NO")
finally:
    shutil.rmtree(work)
