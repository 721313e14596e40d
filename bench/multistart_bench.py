#!/usr/bin/python3
"""The cost of the global stage: whole batch runs with MULTISTART N MIGRAD HESSE against MIGRAD HESSE alone.

    bench/multistart_bench.py [BUILD] [--starts N] [--rounds R] [--threads J]

For each study case of tools/multistart_study.py the same start (the study's first random start) is fitted
both ways in alternation, R rounds, every core by default; it prints the median times and their ratio,
measured side by side in one run (the machine's load falls on both).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import multistart_study as study  # noqa: E402


def timed_run(kestor, work, threads):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    began = time.perf_counter()
    run = subprocess.run([kestor, "-b", "-j", str(threads)], cwd=work, env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - began
    if run.returncode not in (0, 2):
        sys.exit(f"kestor exit {run.returncode} in {work}")
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--starts", type=int, default=16)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--threads", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()
    kestor = os.path.abspath(os.path.join(args.build, "kestor"))
    generator = os.path.abspath(os.path.join(args.build, "kestor-generate"))
    print(f"MULTISTART {args.starts} MIGRAD HESSE against MIGRAD HESSE, whole batch runs, -j {args.threads},"
          f" medians of {args.rounds} alternating rounds")
    print()
    print("| case | MIGRAD HESSE | with MULTISTART | ratio |")
    print("|---|---|---|---|")
    with tempfile.TemporaryDirectory(prefix="kestor-multistart-bench-") as top:
        for index, (name, _, counts, seed) in enumerate(study.CASES):
            truth_file = os.path.join(study.STUDY, f"{name}_truth.ini")
            subprocess.run([generator, truth_file, "--counts", str(counts), "--seed", str(seed), "--out", top],
                           check=True)
            with open(truth_file) as file:
                truth = study.parameter_lines(file.read())
            with open(os.path.join(study.STUDY, f"{name}_fit.ini")) as file:
                fit = file.read()
            start = study.draw_starts(np.random.default_rng([1, index]), truth, study.parameter_lines(fit), 1)[0]
            folders = []
            for commands in (["MIGRAD", "HESSE"], [f"MULTISTART {args.starts}", "MIGRAD", "HESSE"]):
                folder = os.path.join(top, f"{name}-{len(commands)}")
                os.mkdir(folder)
                shutil.copy(os.path.join(top, "spectrum.dat"), folder)
                with open(os.path.join(folder, "kestor.ini"), "w") as file:
                    file.write(study.with_starts(study.with_commands(fit, commands), start))
                folders.append(folder)
            times = [[], []]
            for _ in range(args.rounds):
                for k, folder in enumerate(folders):
                    times[k].append(timed_run(kestor, folder, args.threads))
            single, multi = (statistics.median(t) for t in times)
            print(f"| {name} | {1000 * single:.0f} ms | {1000 * multi:.0f} ms | {multi / single:.1f}x |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
