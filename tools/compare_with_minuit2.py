#!/usr/bin/python3
"""Fits one control file twice: with the program (its own MIGRAD) and with Minuit2 through iminuit
on the very same chi-square, served by kestor-objective. Prints both results side by side.

  tools/compare_with_minuit2.py CONTROL.ini [--spectrum FILE] [--build DIR] [--strategy S]

Both fits run in a scratch directory holding a copy of the control file and links to the files
next to it. --spectrum replaces the spectrum name of a one-spectrum control file (for instance a
member of a sequence), so that both fits see that spectrum alone.

Minuit2 gets the same start values, steps and limits; TMinuit knows no one-sided limits, so a
parameter with limits is bounded on both sides exactly as the program's minimiser bounds it,
and constants are fixed. Minuit2 runs MIGRAD, then HESSE, with errordef 1.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from iminuit import Minuit


class ObjectiveServer:
    """The program's chi-square, one request line per evaluation."""

    def __init__(self, server, control, workdir):
        self.process = subprocess.Popen([server, control], cwd=workdir, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)
        self.parameters = []
        for line in self.process.stdout:
            fields = line.split()
            if fields and fields[0] == "ready":
                break
            if len(fields) != 8 or fields[0] != "param":
                raise RuntimeError("kestor-objective: unexpected start-up line: " + line.strip())
            self.parameters.append({
                "number": int(fields[1]), "name": fields[2], "start": float(fields[3]),
                "step": float(fields[4]), "lower": float(fields[5]), "upper": float(fields[6]),
                "kind": fields[7]})
        else:
            raise RuntimeError("kestor-objective ended before its parameter table was complete")
        self.calls = 0

    def __call__(self, values):
        self.calls += 1
        self.process.stdin.write(" ".join(repr(float(v)) for v in values) + "\n")
        reply = self.process.stdout.readline()
        if not reply or reply.startswith("error"):
            raise RuntimeError("kestor-objective: " + (reply.strip() or "no reply"))
        return float(reply)

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def prepare_workdir(control, spectrum):
    """A scratch directory with kestor.ini and links to the files beside the control file."""
    workdir = tempfile.mkdtemp(prefix="kestor-compare-")
    source_dir = os.path.dirname(os.path.abspath(control))
    for entry in os.listdir(source_dir):
        path = os.path.join(source_dir, entry)
        if os.path.isfile(path) and not entry.startswith("kestor."):
            os.symlink(path, os.path.join(workdir, entry))
    with open(control) as handle:
        lines = handle.read().split("\n")
    if spectrum:
        count = int(lines[1].split(",")[0])
        if count != 1:
            raise SystemExit("--spectrum needs a control file of one spectrum")
        name = os.path.basename(spectrum)
        target = os.path.join(workdir, name)
        if os.path.lexists(target):
            os.remove(target)
        os.symlink(os.path.abspath(spectrum), target)
        lines[2] = name
    with open(os.path.join(workdir, "kestor.ini"), "w") as handle:
        handle.write("\n".join(lines))
    return workdir


BLOCK = re.compile(r"FCN=\s*(\S+) FROM (\w+)\s+STATUS=(.{10}).\s*(\d+) CALLS\s+(\d+) TOTAL")
RESULT_LINE = re.compile(r"^\s+(\d+)\s+(\S+)\s+(\S+)\s+\+/-\s+(\S+)\s*$")
CHI2_LINE = re.compile(r"chi2 per degrees of freedom:\s+(\S+)")


def run_ours(kestor, workdir):
    """Runs the program and reads its minimiser blocks (console) and its results (kestor.res)."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    completed = subprocess.run([kestor, "-b"], cwd=workdir, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    console = re.split(r"[\r\n]", completed.stdout)
    blocks = [m.groups() for m in (BLOCK.search(line) for line in console) if m]
    ours = {"exit": completed.returncode, "blocks": blocks, "values": {}, "chi2dof": []}
    converged = [line.strip() for line in console if "MIGRAD" in line and
                 ("CONVERGED" in line or "TERMINATED" in line or "FAILS" in line)
                 and "FCN=" not in line]
    ours["migrad_messages"] = converged
    results_file = os.path.join(workdir, "kestor.res")
    if os.path.exists(results_file):
        in_results = False
        with open(results_file) as handle:
            for line in handle:
                if "kestor results" in line:
                    in_results = True
                m = RESULT_LINE.match(line)
                if in_results and m:
                    ours["values"][int(m.group(1))] = (float(m.group(3)), float(m.group(4)))
                m = CHI2_LINE.search(line)
                if in_results and m:
                    ours["chi2dof"].append(float(m.group(1)))
    return ours


def run_minuit2(server, strategy):
    params = server.parameters
    names = [p["name"] for p in params]
    start = np.array([p["start"] for p in params])
    minuit = Minuit(server, start, name=names)
    minuit.errordef = Minuit.LEAST_SQUARES
    minuit.strategy = strategy
    for i, p in enumerate(params):
        if p["kind"] == "constant":
            minuit.fixed[i] = True
        else:
            minuit.errors[i] = p["step"]
        if p["kind"] == "bounded":
            minuit.limits[i] = (p["lower"], p["upper"])
    f_start = server(start)
    server.calls = 0
    minuit.migrad()
    migrad = {"fval": minuit.fval, "edm": minuit.fmin.edm, "valid": minuit.valid,
              "calls": server.calls, "nfcn": minuit.nfcn,
              "at_limit": minuit.fmin.has_parameters_at_limit,
              "values": list(minuit.values), "errors": list(minuit.errors)}
    server.calls = 0
    minuit.hesse()
    hesse = {"fval": minuit.fval, "edm": minuit.fmin.edm, "calls": server.calls,
             "accurate": minuit.fmin.has_accurate_covar, "values": list(minuit.values),
             "errors": list(minuit.errors)}
    return f_start, migrad, hesse


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("control")
    parser.add_argument("--spectrum", help="spectrum file replacing the control file's one")
    parser.add_argument("--build", default=os.path.join(here, "..", "build"),
                        help="directory holding kestor and kestor-objective")
    parser.add_argument("--strategy", type=int, default=1)
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    args = parser.parse_args()

    kestor = os.path.join(args.build, "kestor")
    objective = os.path.join(args.build, "kestor-objective")
    workdir = prepare_workdir(args.control, args.spectrum)
    try:
        server = ObjectiveServer(objective, "kestor.ini", workdir)
        try:
            f_start, migrad, hesse = run_minuit2(server, args.strategy)
        finally:
            server.close()
        ours = run_ours(kestor, workdir)
    finally:
        if args.keep:
            print("scratch directory:", workdir)
        else:
            shutil.rmtree(workdir)

    label = args.control + (" with " + args.spectrum if args.spectrum else "")
    print("=" * 78)
    print(label)
    print("F at the start values: %.6f" % f_start)
    print("ours: exit status %d" % ours["exit"])
    for fval, origin, status, calls, total in ours["blocks"]:
        print("  %-8s FCN=%-14s STATUS=%s %5s calls %6s total" % (origin, fval, status, calls, total))
    for message in ours["migrad_messages"]:
        print("  " + message)
    if ours["chi2dof"]:
        print("  chi2/dof: " + " ".join("%.6f" % c for c in ours["chi2dof"]))
    print("Minuit2 (iminuit, strategy %d):" % args.strategy)
    print("  MIGRAD   FCN=%.6f EDM=%.3g valid=%s at-limit=%s calls %d" % (
        migrad["fval"], migrad["edm"], migrad["valid"], migrad["at_limit"], migrad["calls"]))
    print("  HESSE    FCN=%.6f EDM=%.3g accurate=%s calls %d" % (
        hesse["fval"], hesse["edm"], hesse["accurate"], hesse["calls"]))
    print("  %3s %-8s %12s %24s %24s" % ("no", "name", "start", "ours (value +/- error)",
                                         "Minuit2 (value +/- error)"))
    for i, p in enumerate(server.parameters):
        mine = ours["values"].get(p["number"])
        mine_text = "%12.5f %11.5f" % mine if mine else "%24s" % "-"
        theirs = "%12.5f %11.5f" % (hesse["values"][i], hesse["errors"][i])
        if p["kind"] == "constant":
            theirs = "%12.5f %11s" % (hesse["values"][i], "constant")
        print("  %3d %-8s %12.5f %s %s" % (p["number"], p["name"], p["start"], mine_text, theirs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
