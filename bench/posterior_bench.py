#!/usr/bin/python3
"""The cost of posterior sampling: whole batch runs with MCMC N after the fit against the fit alone.

    bench/posterior_bench.py [BUILD] [--samples N] [--rounds R] [--threads J ...]

For the two-spectrum example and the three-lifetime spectrum of examples/multistart (MULTISTART dropped,
started from its fitted values), it prints the objective calls of the sampling (burn-in included, from
kestor.json and the results file), the walkers and the burn-in, and the median wall time of the run
with and without MCMC at each thread count, in alternation, R rounds.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Name, folder, the commands of the first fit (whose continuation file both timed runs start from).
CASES = [("two-spectra", "examples/two-spectra", "MIGRAD\nHESSE\n"),
         ("three-lifetimes", "examples/multistart", "MULTISTART 16\nMIGRAD\nHESSE\n")]
TIMED = "MIGRAD\nHESSE\n"
POSTERIOR_LINE = re.compile(r"posterior \(MCMC\): (\d+) walkers, (\d+) samples each after a burn-in of (\d+) steps")
CALLS_LINE = re.compile(r"acceptance: ([\d.]+)  objective calls: (\d+)")


def with_commands(text, commands):
    return text[:text.index("#commands\n") + 10] + commands


def write(path, text):
    with open(path, "w") as file:
        file.write(text)


def timed(kestor, work, threads):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    began = time.perf_counter()
    subprocess.run([kestor, "-b", "-j", str(threads)], cwd=work, env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - began


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--samples", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--threads", type=int, nargs="+", default=[1, os.cpu_count() or 1])
    args = parser.parse_args()
    kestor = os.path.abspath(os.path.join(args.build, "kestor"))
    for name, folder, first in CASES:
        commands = TIMED
        with tempfile.TemporaryDirectory() as fit, tempfile.TemporaryDirectory() as sampled:
            # Both runs start from the fitted values: the continuation file of a first fit.
            shutil.copytree(os.path.join(ROOT, folder), fit, dirs_exist_ok=True)
            with open(os.path.join(fit, "kestor.ini")) as file:
                write(os.path.join(fit, "kestor.ini"), with_commands(file.read(), first))
            timed(kestor, fit, max(args.threads))
            with open(os.path.join(fit, "kestor.cnt")) as file:
                fitted = file.read()
            shutil.copytree(os.path.join(ROOT, folder), sampled, dirs_exist_ok=True)
            write(os.path.join(fit, "kestor.ini"), with_commands(fitted, commands))
            write(os.path.join(sampled, "kestor.ini"), with_commands(fitted, commands + f"MCMC {args.samples} 1\n"))
            for threads in args.threads:
                times = {"fit": [], "mcmc": []}
                for _ in range(args.rounds):
                    times["fit"].append(timed(kestor, fit, threads))
                    times["mcmc"].append(timed(kestor, sampled, threads))
                with open(os.path.join(sampled, "kestor.res")) as file:
                    results = file.read()
                walkers, samples, burn = POSTERIOR_LINE.search(results).groups()
                acceptance, calls = CALLS_LINE.search(results).groups()
                with open(os.path.join(sampled, "kestor.json")) as file:
                    free = len(json.load(file)["members"][0]["posterior"]["parameters"])
                fit_time = statistics.median(times["fit"])
                mcmc_time = statistics.median(times["mcmc"])
                print(f"{name}: {free} free, {walkers} walkers x {samples} samples, burn-in {burn}, "
                      f"acceptance {acceptance}, {calls} objective calls; -j {threads}: fit {fit_time:.2f} s, "
                      f"with MCMC {mcmc_time:.2f} s, sampling {mcmc_time - fit_time:.2f} s "
                      f"({1e6 * (mcmc_time - fit_time) / int(calls):.1f} us a call)")


if __name__ == "__main__":
    main()
