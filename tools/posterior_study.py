#!/usr/bin/env python3
"""Coverage of kestor's posterior intervals on synthetic spectra of known truth.

Generates many spectra from one truth that differ only in the noise seed, fits each with the control
file's commands followed by MINOS and MCMC, and prints for every free parameter and every derived
quantity how often the posterior's 68 % and 95 % intervals contain the truth (with its binomial
spread), and how wide the 68 % interval is against MINOS's.

    tools/posterior_study.py [--truth T.ini] [--control C.ini] [--spectra N] [--counts C]
                             [--samples S] [--first-seed F] [--jobs J] [--build DIR] [--poisson] [--low]

The truth and control default to those of tools/pull_study.py (its study files, read the same way);
--low takes its low-count study (use --counts 3e5), --poisson fits with the Poisson likelihood ratio.
The truth of a derived quantity comes from the truth's parameters: the last intensity is 100 % minus
the others, tau_mean the intensity-weighted mean lifetime of the sample.
"""

import argparse
import concurrent.futures
import json
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import pull_study  # noqa: E402


def truth_of_derived(names, truth):
    """Last intensity and mean lifetime of one set of sample components from the true parameters."""
    lifetimes = [truth[i] for i, n in enumerate(names) if re.fullmatch(r"tau\d+", n)]
    intensities = [truth[i] for i, n in enumerate(names) if re.fullmatch(r"I\d+", n)]
    derived = {}
    if lifetimes and len(intensities) == len(lifetimes) - 1:
        last = 100.0 - sum(intensities)
        derived[f"I{len(lifetimes)}"] = last
        derived["tau_mean"] = sum(i * t for i, t in zip(intensities + [last], lifetimes)) / 100.0
    return derived


def fit_one(seed, args):
    with tempfile.TemporaryDirectory(prefix="kestor-posterior-") as work:
        subprocess.run([os.path.join(args.build, "kestor-generate"), args.truth, "--counts", str(args.counts),
                        "--seed", str(seed), "--out", work], check=True, stdout=subprocess.DEVNULL)
        with open(args.control) as file:
            control = file.read().rstrip("\n") + "\n"
        if args.poisson:
            control = control.replace("#commands\n", "#commands\nPOISSON\n", 1)
        control += f"MINOS\nMCMC {args.samples} {seed}\n"
        with open(os.path.join(work, "kestor.ini"), "w") as file:
            file.write(control)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        run = subprocess.run([os.path.join(args.build, "kestor"), "-b", "-j", str(args.threads)], cwd=work,
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if run.returncode != 0:
            return seed, run.returncode, None
        with open(os.path.join(work, "kestor.json")) as file:
            return seed, 0, json.load(file)["members"][0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--truth")
    parser.add_argument("--control")
    parser.add_argument("--poisson", action="store_true", help="fit with the Poisson likelihood ratio")
    parser.add_argument("--low", action="store_true", help="the low-count study")
    parser.add_argument("--spectra", type=int, default=300)
    parser.add_argument("--counts", type=float, default=1e6)
    parser.add_argument("--samples", type=int, default=1000, help="MCMC samples per walker")
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1))
    parser.add_argument("--threads", type=int, default=1, help="threads of one fit (kestor -j)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--json", action="store_true", help="print the results as JSON")
    args = parser.parse_args()
    study = pull_study.LOW_STUDY if args.low else pull_study.STUDY
    args.truth = os.path.abspath(args.truth or os.path.join(study, "truth.ini"))
    args.control = os.path.abspath(args.control or os.path.join(study, "kestor.ini"))
    args.build = os.path.abspath(args.build)
    truth = pull_study.truth_values(args.truth)

    inside = {}   # name -> [(in 68, in 95)]
    widths = {}   # name -> [posterior 68 % width / MINOS width]
    failed = []
    seeds = range(args.first_seed, args.first_seed + args.spectra)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for seed, status, member in pool.map(lambda s: fit_one(s, args), seeds):
            if status != 0:
                failed.append(seed)
                continue
            names = [p["name"] for p in member["parameters"]]
            known = {n: truth[i] for i, n in enumerate(names) if i < len(truth)}
            known.update(truth_of_derived(names, [known.get(n, float("nan")) for n in names]))
            minos = {p["name"]: (p["value"] + p["minos_lower"], p["value"] + p["minos_upper"])
                     for p in member["parameters"] if p["minos_lower"] is not None}
            posterior = member["posterior"]
            for entry in posterior["parameters"] + posterior["derived"]:
                name = entry["name"]
                if name not in known:
                    continue
                t = known[name]
                inside.setdefault(name, []).append((entry["lower68"] <= t <= entry["upper68"],
                                                    entry["lower95"] <= t <= entry["upper95"]))
                if name in minos and minos[name][1] > minos[name][0]:
                    widths.setdefault(name, []).append(
                        (entry["upper68"] - entry["lower68"]) / (minos[name][1] - minos[name][0]))

    rows = []
    for name, hits in inside.items():
        n = len(hits)
        c68 = sum(h[0] for h in hits) / n
        c95 = sum(h[1] for h in hits) / n
        ratio = statistics.fmean(widths[name]) if name in widths else float("nan")
        rows.append({"name": name, "spectra": n, "coverage68": c68, "spread68": math.sqrt(0.68 * 0.32 / n),
                     "coverage95": c95, "spread95": math.sqrt(0.95 * 0.05 / n), "width_over_minos": ratio})
    if args.json:
        print(json.dumps({"counts": args.counts, "poisson": args.poisson, "failed": failed, "rows": rows}, indent=1))
        return 1 if failed else 0
    objective = "Poisson likelihood ratio" if args.poisson else "Pearson chi-square"
    print(f"{objective}: {args.spectra} spectra of {args.counts:.3g} counts, MCMC {args.samples} per walker, "
          f"seeds {seeds.start}..{seeds.stop - 1}; failed fits: {len(failed)} {failed if failed else ''}")
    print(f"{'quantity':<10} {'in 68 %':>8} {'+/-':>5} {'in 95 %':>8} {'+/-':>5} {'68 % width / MINOS':>19}")
    for r in rows:
        print(f"{r['name']:<10} {100 * r['coverage68']:>7.1f}% {100 * r['spread68']:>5.1f} "
              f"{100 * r['coverage95']:>7.1f}% {100 * r['spread95']:>5.1f} {r['width_over_minos']:>19.4f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
