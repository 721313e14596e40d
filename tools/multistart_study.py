#!/usr/bin/python3
"""How much the fit's result depends on where it starts.

Three synthetic spectra with fixed seeds, each fitted from many random starts:

    two    two sample lifetimes and a fixed source, 1024 channels of 25 ps, 2e6 counts
    three  three overlapping sample lifetimes (0.16, 0.40, 1.5 ns), 1024 channels of 25 ps, 2e6 counts
    metal  a metal-like spectrum: 10000 channels of 5 ps, 5e6 counts, RF FWHM 0.2 ns, one main sample
           lifetime, a weak second one and a fixed source

    tools/multistart_study.py [--multistart N] [--starts S] [--cases two,three,metal] [--seed K]
                              [--commands "MIGRAD HESSE"] [--jobs J] [--threads T]
                              [--build DIR] [--kestor PATH] [--tolerance D] [--json] [--quick]

Each case is a truth file for kestor-generate and a fit control file in
tests/output/data/multistart_study (<case>_truth.ini, <case>_fit.ini). A start multiplies every free
lifetime's true value by a factor uniform in log between 0.5 and 2, draws every free intensity uniformly
within its limits (draws whose intensities add up to more than 100 % are drawn again: the last intensity,
100 % less the others, would be negative), puts T0 within 20 channels of the true one and leaves
everything else at the control file's start. Values outside a parameter's limits are moved just inside.
Every start is fitted with the commands (default MIGRAD, HESSE); --multistart N puts the word
MULTISTART N before them. The spectra and the fits live in temporary folders: nothing is written into
the repository.

Per case the table gives the lowest objective over all starts ("best"), how many starts ended there,
how many ended with status "ok" at another minimum (the dangerous case: nothing tells the user), how
many failed, the number of distinct minima, the median objective calls and the median wall time of one
kestor run (the whole batch run, pictures included; --jobs runs at once, each on --threads threads). A
second table lists the distinct minima with the lifetimes, intensities and T0 of their lowest run; a
group of failed fits is where those fits stopped, not necessarily a minimum. With --multistart the
study ends with status 1 if kestor.json lacks the "multistart" key (a program without the word).

Two ends count as the same minimum when their objectives differ by at most --tolerance (default 0.01,
in objective units). MIGRAD stops once the estimated distance to the minimum (EDM) is below 1e-4, so
two runs that converge to one minimum agree to a few 1e-4 (they agree to about 1e-5 in practice); the
error definition is 1, so a difference of 0.01 is what a parameter 0.1 of its error away from the
minimum costs: minima closer than that cannot be told apart by any statistical measure, and minima
farther apart are, even on spectra whose objective is near 10000. A tolerance relative to the
objective (1e-3 of it) would merge minima up to ten units apart on the metal-like spectrum, three
errors of a parameter away. The table prints the spread of the objective inside the best group, which
shows the margin.
"""

import argparse
import concurrent.futures
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STUDY = os.path.join(ROOT, "tests", "output", "data", "multistart_study")

# name, what it is, counts above the background, spectrum seed
CASES = [
    ("two", "two lifetimes, 1024 ch of 25 ps", 2e6, 11),
    ("three", "three lifetimes 0.16/0.40/1.5 ns, 1024 ch of 25 ps", 2e6, 12),
    ("metal", "metal-like, 10000 ch of 5 ps, FWHM 0.2 ns", 5e6, 13),
]
QUICK_CASES = ["two", "three"]

PARAMETER_LINE = re.compile(
    r"^(\s*\d+\s+)(\S+)(\s+)(-?[\d.eE+-]+)(\s+)(-?[\d.eE+-]+)\s+(-?[\d.eE+-]+)\s+(-?[\d.eE+-]+)\s+(-?\d+)(.*)$")
LIFETIME = re.compile(r"^tau\d+$")
INTENSITY = re.compile(r"^I\d+$")
T0_SHIFT = 20.0  # channels
LIFETIME_FACTOR = 2.0  # lifetimes start between truth / factor and truth * factor


def parameter_lines(text):
    """{name: (line index, start, step, lower, upper)} of the parameter lines up to #commands."""
    lines = text.split("\n")
    found = {}
    in_parameters = False
    for index, line in enumerate(lines):
        if line.startswith("#parameters"):
            in_parameters = True
            continue
        if line.startswith("#commands"):
            break
        match = PARAMETER_LINE.match(line) if in_parameters else None
        if match and match.group(2) not in found:
            found[match.group(2)] = (index, float(match.group(4)), float(match.group(6)),
                                     float(match.group(7)), float(match.group(8)))
    return found


def with_starts(text, starts):
    """The control file with the start value of every named parameter replaced."""
    lines = text.split("\n")
    table = parameter_lines(text)
    for name, value in starts.items():
        index = table[name][0]
        match = PARAMETER_LINE.match(lines[index])
        lines[index] = (match.group(1) + match.group(2) + match.group(3) + f"{value:.6f}" +
                        lines[index][match.end(4):])
    return "\n".join(lines)


def with_commands(text, commands):
    head, _, _ = text.partition("\n#commands")
    return head + "\n#commands\n" + "".join(command + "\n" for command in commands)


def inside(value, lower, upper):
    """A start inside the limits (MINUIT would move one outside them itself, with a warning)."""
    if lower == upper:
        return value
    margin = 1e-3 * (upper - lower)
    return min(max(value, lower + margin), upper - margin)


def draw_starts(rng, truth, fit, count):
    """count start points: {name: value} of the parameters the study varies."""
    lifetimes = [n for n, p in fit.items() if LIFETIME.match(n) and p[2] > 0]
    intensities = [n for n, p in fit.items() if INTENSITY.match(n) and p[2] > 0]
    starts = []
    for _ in range(count):
        start = {}
        for name in lifetimes:
            factor = math.exp(rng.uniform(-math.log(LIFETIME_FACTOR), math.log(LIFETIME_FACTOR)))
            start[name] = inside(truth[name][1] * factor, fit[name][3], fit[name][4])
        while True:
            drawn = {n: rng.uniform(fit[n][3], fit[n][4]) for n in intensities}
            if sum(drawn.values()) <= 100.0:
                break
        for name, value in drawn.items():
            start[name] = inside(value, fit[name][3], fit[name][4])
        start["T0"] = truth["T0"][1] + rng.uniform(-T0_SHIFT, T0_SHIFT)
        starts.append(start)
    return starts


def fit_one(job, args):
    case, number, start, spectrum, control = job
    with tempfile.TemporaryDirectory(prefix="kestor-multistart-") as work:
        shutil.copy(spectrum, os.path.join(work, "spectrum.dat"))
        with open(os.path.join(work, "kestor.ini"), "w") as file:
            file.write(with_starts(control, start))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        began = time.perf_counter()
        run = subprocess.run([args.kestor, "-b", "-j", str(args.threads)], cwd=work, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        seconds = time.perf_counter() - began
        result = {"case": case, "start": number, "start_values": start, "exit": run.returncode,
                  "seconds": seconds, "status": "error", "fcn": None}
        try:
            with open(os.path.join(work, "kestor.json")) as file:
                member = json.load(file)["members"][0]
        except (OSError, ValueError, KeyError, IndexError):
            result["error"] = run.stderr.strip().splitlines()[-1:] or ["no kestor.json"]
            return result
        free = {p["name"]: p["value"] for p in member["parameters"] if not p["fixed"]}
        result.update(status=member["status"], failure=member.get("failure"), fcn=member["fcn"],
                      edm=member["edm"], calls=member["calls"],
                      lifetimes={n: v for n, v in free.items() if LIFETIME.match(n)},
                      intensities={n: v for n, v in free.items() if INTENSITY.match(n)},
                      t0=free.get("T0"))
        if "multistart" in member:
            result["multistart"] = member["multistart"]
        return result


def group_minima(runs, tolerance):
    """Runs with an objective, sorted, split wherever one lies more than tolerance above its group's lowest."""
    ordered = sorted((r for r in runs if r["fcn"] is not None and math.isfinite(r["fcn"])),
                     key=lambda r: r["fcn"])
    groups = []
    for run in ordered:
        if groups and run["fcn"] - groups[-1][0]["fcn"] <= tolerance:
            groups[-1].append(run)
        else:
            groups.append([run])
    return groups


def summarise(case, runs, tolerance):
    name, what, counts, seed = case
    groups = group_minima(runs, tolerance)
    best = groups[0][0]["fcn"] if groups else None
    at_best = len(groups[0]) if groups else 0
    minima = []
    for group in groups:
        lowest = group[0]
        last = 100.0 - sum(lowest["intensities"].values())
        minima.append({
            "fcn": lowest["fcn"], "delta": lowest["fcn"] - best, "runs": len(group),
            "ok": sum(1 for r in group if r["status"] == "ok"),
            "failed": sum(1 for r in group if r["status"] != "ok"),
            "spread": group[-1]["fcn"] - lowest["fcn"],
            "lifetimes": lowest["lifetimes"], "t0": lowest["t0"],
            "intensities": list(lowest["intensities"].values()) + [last],
        })
    return {
        "case": name, "description": what, "counts": counts, "spectrum_seed": seed, "starts": len(runs),
        "best": best, "at_best": at_best,
        "ok_elsewhere": sum(1 for g in groups[1:] for r in g if r["status"] == "ok"),
        "failed": sum(1 for r in runs if r["status"] == "failed"),
        "errors": sum(1 for r in runs if r["status"] == "error"),
        "minima": minima,
        "median_seconds": statistics.median(r["seconds"] for r in runs) if runs else None,
        "median_calls": statistics.median(r["calls"] for r in runs if r.get("calls") is not None)
        if any(r.get("calls") is not None for r in runs) else None,
        "runs": sorted(runs, key=lambda r: r["start"]),
    }


def print_tables(summaries, args):
    words = " ".join(args.command_list)
    print(f"commands: {words}; {args.starts} starts per case (seed {args.seed}), lifetimes x 0.5..2 (log-uniform),"
          f" intensities uniform in their limits, T0 +/- {T0_SHIFT:g} channels; same minimum within"
          f" {args.tolerance:g}; {args.jobs} fits at once, -j {args.threads} each")
    print()
    print("| case | starts | best objective | at best | ok elsewhere | failed | minima | spread at best | median calls | median time |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for s in summaries:
        best = f"{s['best']:.4f}" if s["best"] is not None else "-"
        spread = f"{s['minima'][0]['spread']:.1e}" if s["minima"] else "-"
        failed = f"{s['failed']}" + (f" (+{s['errors']} errors)" if s["errors"] else "")
        calls = f"{s['median_calls']:.0f}" if s["median_calls"] is not None else "-"
        print(f"| {s['case']} | {s['starts']} | {best} | {s['at_best']} | {s['ok_elsewhere']} | {failed}"
              f" | {len(s['minima'])} | {spread} | {calls} | {1000 * s['median_seconds']:.0f} ms |")
    print()
    print("| case | objective - best | runs (ok/failed) | lifetimes (ns) | intensities (%) | T0 (channels) |")
    print("|---|---|---|---|---|---|")
    for s in summaries:
        for m in s["minima"]:
            taus = ", ".join(f"{v:.4f}" for v in m["lifetimes"].values())
            intensities = ", ".join(f"{v:.2f}" for v in m["intensities"])
            t0 = f"{m['t0']:.2f}" if m["t0"] is not None else "-"
            print(f"| {s['case']} | {m['delta']:.4f} | {m['runs']} ({m['ok']}/{m['failed']}) | {taus}"
                  f" | {intensities} | {t0} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--multistart", type=int, help="put MULTISTART N before the commands")
    parser.add_argument("--commands", default="MIGRAD HESSE", help="the fit's commands, blank-separated")
    parser.add_argument("--starts", type=int, default=30, help="random starts per case")
    parser.add_argument("--cases", help="comma-separated subset of " + ",".join(c[0] for c in CASES))
    parser.add_argument("--seed", type=int, default=1, help="seed of the start points")
    parser.add_argument("--tolerance", type=float, default=0.01,
                        help="objectives this close are one minimum")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1), help="fits at once")
    parser.add_argument("--threads", type=int, default=1, help="threads of one fit (kestor -j)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"),
                        help="folder with kestor and kestor-generate")
    parser.add_argument("--kestor", help="the program that fits (default: BUILD/kestor)")
    parser.add_argument("--json", action="store_true", help="print the results as JSON")
    parser.add_argument("--quick", action="store_true", help="self-check: cases two and three, 5 starts")
    args = parser.parse_args()
    if args.quick:
        args.starts = 5
        args.cases = args.cases or ",".join(QUICK_CASES)
    args.kestor = os.path.abspath(args.kestor or os.path.join(args.build, "kestor"))
    generator = os.path.abspath(os.path.join(args.build, "kestor-generate"))
    wanted = args.cases.split(",") if args.cases else [c[0] for c in CASES]
    unknown = [w for w in wanted if w not in {c[0] for c in CASES}]
    if unknown:
        parser.error(f"unknown case {unknown[0]}")
    if args.multistart is not None and args.multistart < 1:
        parser.error("--multistart needs a positive count")
    for program in (args.kestor, generator):
        if not os.access(program, os.X_OK):
            parser.error(f"{program} is not an executable")
    args.command_list = ([f"MULTISTART {args.multistart}"] if args.multistart is not None else []) + \
        args.commands.split()

    cases = [c for c in CASES if c[0] in wanted]
    with tempfile.TemporaryDirectory(prefix="kestor-multistart-spectra-") as spectra:
        jobs = []
        for index, case in enumerate(CASES):
            if case not in cases:
                continue
            name, _, counts, seed = case
            truth_file = os.path.join(STUDY, f"{name}_truth.ini")
            folder = os.path.join(spectra, name)
            os.mkdir(folder)
            subprocess.run([generator, truth_file, "--counts", str(counts), "--seed", str(seed),
                            "--out", folder], check=True)
            with open(truth_file) as file:
                truth = parameter_lines(file.read())
            with open(os.path.join(STUDY, f"{name}_fit.ini")) as file:
                control = with_commands(file.read(), args.command_list)
            # Each case draws from its own stream, so a subset of cases sees the same starts.
            rng = np.random.default_rng([args.seed, index])
            for number, start in enumerate(draw_starts(rng, truth, parameter_lines(control), args.starts)):
                jobs.append((name, number, start, os.path.join(folder, "spectrum.dat"), control))
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            runs = list(pool.map(lambda job: fit_one(job, args), jobs))

    summaries = [summarise(case, [r for r in runs if r["case"] == case[0]], args.tolerance) for case in cases]
    errors = [r for r in runs if r["status"] == "error"]
    for run in errors[:5]:
        print(f"{run['case']} start {run['start']}: kestor exit {run['exit']}: {' '.join(run['error'])}",
              file=sys.stderr)
    # A program without the word passes it to the minimiser, which skips it: the figures would be the
    # baseline's under the wrong heading.
    unknown_word = args.multistart is not None and any(
        "multistart" not in r for r in runs if r["status"] != "error")
    if unknown_word:
        print(f"{args.kestor}: kestor.json has no \"multistart\" key: this program does not know MULTISTART",
              file=sys.stderr)
    if args.json:
        json.dump({"commands": args.command_list, "starts": args.starts, "seed": args.seed,
                   "tolerance": args.tolerance, "jobs": args.jobs, "threads": args.threads,
                   "kestor": args.kestor, "cases": summaries}, sys.stdout, indent=1)
        print()
    else:
        print_tables(summaries, args)
    return 1 if errors or unknown_word else 0


if __name__ == "__main__":
    sys.exit(main())
