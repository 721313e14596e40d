#!/usr/bin/env python3
"""Error calibration of kestor on synthetic spectra.

Generates many spectra from one truth that differ only in the noise seed, fits each with kestor and
prints, for every free parameter, the mean and the spread of the pulls (fitted - truth) / error.
With correct errors the pulls of every parameter have mean 0 and standard deviation 1.

    tools/pull_study.py [--truth T.ini] [--control C.ini] [--spectra N] [--counts C]
                        [--first-seed S] [--jobs J] [--build DIR] [--poisson] [--low]
                        [--integrate] [--integrated-truth]

The truth is a control file for kestor-generate (its start values are the true values, the
background and T0 written out); the control file is the fit, reading the spectra the truth names.
Both default to the study of tests/output/data/pull_study. Fitted parameter k is compared with the
k-th parameter the truth defines, so both files must define their groups with the same sharing.
The objective divides by the model (Pearson), which raises the fitted background by about half a
count per channel: its pulls are shifted by that much, a property of the objective. --poisson puts
the word POISSON before the control file's commands, so the fit minimises the Poisson likelihood
ratio instead, which has no such shift. --low takes the low-count study of
tests/output/data/pull_study_low (1 count per channel of background; use --counts 3e5).
--integrated-truth draws every channel around the model's mean over the channel (as a detector
counts) instead of its value at the centre; --integrate puts the word INTEGRATE before the
commands, so the fit's model is that mean too. The study of wide channels: tests/output/data/
wide_channels (50 ps) with --integrated-truth, with and without --integrate; the study of
lifetime distributions: tests/output/data/distribution_pulls.
"""

import argparse
import concurrent.futures
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STUDY = os.path.join(ROOT, "tests", "output", "data", "pull_study")
LOW_STUDY = os.path.join(ROOT, "tests", "output", "data", "pull_study_low")

PARAMETER_LINE = re.compile(
    r"^\s*\d+\s+(\S+)\s+(-?[\d.eE+-]+)\s+(-?[\d.eE+-]+)\s+(-?[\d.eE+-]+)\s+(-?[\d.eE+-]+)\s+(-?\d+)")
REPORT_LINE = re.compile(r"^\s*(\d+) (\S+)\s+(-?\d+\.\d+) \+/-\s+(-?\d+\.\d+)\s*$")


def truth_values(path):
    """The true value of every minimiser parameter the truth file defines, in index order."""
    with open(path) as file:
        lines = file.read().splitlines()
    spectra = int(lines[1].split(",")[0])
    values = []
    own_lines_left = 0
    in_parameters = False
    for line in lines:
        if line.startswith("#parameters"):
            in_parameters = True
            continue
        if line.startswith("#commands"):
            break
        match = PARAMETER_LINE.match(line) if in_parameters else None
        if not match:
            continue
        value, mode = float(match.group(2)), int(match.group(6))
        if own_lines_left > 0:  # a further line of a per-spectrum group
            values.append(value)
            own_lines_left -= 1
        elif mode == 1:
            values.append(value)
        elif mode == -1:
            values.append(value)
            own_lines_left = spectra - 1
        else:
            values.extend([value] * spectra)
    return values


def fitted_values(results_text):
    """Report lines after the results banner: {number: (label, value, error)}."""
    report = results_text.split("kestor results", 1)[-1]
    fitted = {}
    for line in report.splitlines():
        match = REPORT_LINE.match(line)
        if match:
            fitted[int(match.group(1))] = (match.group(2), float(match.group(3)), float(match.group(4)))
    return fitted


def fit_one(seed, args):
    with tempfile.TemporaryDirectory(prefix="kestor-pulls-") as work:
        generator = os.path.join(args.build, "kestor-generate")
        channels = "integrated" if args.integrated_truth else "centre"
        subprocess.run([generator, args.truth, "--counts", str(args.counts), "--seed", str(seed),
                        "--out", work, "--channels", channels], check=True)
        with open(args.control) as file:
            control = file.read()
        if args.poisson:
            control = control.replace("#commands\n", "#commands\nPOISSON\n", 1)
        if args.integrate:
            control = control.replace("#commands\n", "#commands\nINTEGRATE\n", 1)
        with open(os.path.join(work, "kestor.ini"), "w") as file:
            file.write(control)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        run = subprocess.run([os.path.join(args.build, "kestor"), "-b"], cwd=work, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(work, "kestor.res")) as file:
            return seed, run.returncode, fitted_values(file.read())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--truth")
    parser.add_argument("--control")
    parser.add_argument("--poisson", action="store_true", help="fit with the Poisson likelihood ratio")
    parser.add_argument("--low", action="store_true", help="the low-count study")
    parser.add_argument("--integrate", action="store_true", help="fit the channel means (INTEGRATE)")
    parser.add_argument("--integrated-truth", action="store_true", help="draw the channels around their means")
    parser.add_argument("--spectra", type=int, default=500)
    parser.add_argument("--counts", type=float, default=1e6)
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    study = LOW_STUDY if args.low else STUDY
    args.truth = os.path.abspath(args.truth or os.path.join(study, "truth.ini"))
    args.control = os.path.abspath(args.control or os.path.join(study, "kestor.ini"))
    args.control = os.path.abspath(args.control)

    truth = truth_values(args.truth)
    pulls = {}
    shifts = {}
    labels = {}
    failed = []
    seeds = range(args.first_seed, args.first_seed + args.spectra)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for seed, status, fitted in pool.map(lambda s: fit_one(s, args), seeds):
            if status != 0:
                failed.append(seed)
                continue
            for number, (label, value, error) in fitted.items():
                if error > 0 and number <= len(truth):
                    labels[number] = label
                    pulls.setdefault(number, []).append((value - truth[number - 1]) / error)
                    shifts.setdefault(number, []).append(value - truth[number - 1])

    objective = "Poisson likelihood ratio" if args.poisson else "Pearson chi-square"
    objective += ", channel means" if args.integrate else ", channel centres"
    if args.integrated_truth:
        objective += " (truth: channel means)"
    print(f"{objective}: {args.spectra} spectra of {args.counts:.3g} counts, seeds {seeds.start}..{seeds.stop - 1}"
          f"; failed fits: {len(failed)} {failed if failed else ''}")
    print(f"{'no':>3} {'parameter':<10} {'truth':>10} {'mean pull':>10} {'+/-':>6} {'sd pull':>8}"
          f" {'+/-':>6} {'|pull|>3':>8} {'mean fitted - truth':>20}")
    for number in sorted(pulls):
        values = pulls[number]
        n = len(values)
        mean = statistics.fmean(values)
        sd = statistics.stdev(values) if n > 1 else float("nan")
        beyond = sum(1 for p in values if abs(p) > 3)
        print(f"{number:>3} {labels[number]:<10} {truth[number - 1]:>10.5f} {mean:>10.3f}"
              f" {sd / math.sqrt(n):>6.3f} {sd:>8.3f} {sd / math.sqrt(2 * (n - 1)):>6.3f} {beyond:>8d}"
              f" {statistics.fmean(shifts[number]):>20.5f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
