#!/usr/bin/python3
"""Reference fits of the minimiser test problems with iminuit (Minuit2).

Run with Debian's interpreter (/usr/bin/python3, packages python3-iminuit and python3-numpy).
Prints one line per item, fields separated by blanks:
  <problem> <run> fit <valid 0|1> <accurate 0|1> <fval> <edm> <nfcn migrad> <nfcn hesse> <nfcn minos>
  <problem> <run> par <name> <value> <hesse error> <minos lower> <minos upper> <minos valid 0|1>
  <problem> <run> cor <i> <j> <correlation>
run "default" uses iminuit's defaults (tolerance 0.1), run "precise" tolerance 1e-8 (the true minimum).
The problems must match tests/minuit/minuit_problems.cpp.
"""
import sys

import numpy as np
from iminuit import Minuit

X4 = np.linspace(-1.0, 1.0, 21)
Y4 = (1 + 0.5 * X4 - 0.3 * X4 ** 2 + 0.2 * X4 ** 3 + 0.1 * X4 ** 4 - 0.05 * X4 ** 5
      + 0.05 * np.cos(7.0 * np.arange(21)))
Y3 = np.array([1020, 849, 688, 560, 474, 396, 314, 260, 230, 189,
               146, 129, 121, 93, 71, 73, 70, 48, 40, 50], float)
T3 = np.arange(20.0)
# round(5000 e^(-t/3) + 1500 e^(-t/10) + 30 + 0.3 t + 15 sin(1.3 t)), t = 0..79
Y5 = np.array([6530, 4985, 3834, 2971, 2341, 1889, 1547, 1267, 1041, 880, 769, 675, 579, 494, 442, 412, 376,
               325, 281, 263, 257, 237, 201, 175, 172, 175, 160, 132, 116, 122, 128, 115, 91, 82, 94, 101, 87,
               66, 64, 78, 84, 69, 51, 54, 71, 74, 57, 43, 50, 67, 68, 50, 39, 50, 66, 63, 45, 38, 52, 66, 59,
               41, 38, 55, 67, 57, 39, 41, 58, 67, 54, 39, 44, 62, 67, 52, 39, 48, 65, 67], float)
T5 = np.arange(80.0)


def rosenbrock(p):
    return (1 - p[0]) ** 2 + 100 * (p[1] - p[0] ** 2) ** 2


def quadratic(p):
    xs = np.arange(10.0)
    ys = np.array([1.2, 2.9, 7.1, 13.2, 20.8, 31.1, 43.0, 56.8, 73.2, 91.0])
    return float(np.sum(((ys - (p[0] + p[1] * xs + p[2] * xs ** 2)) / 0.5) ** 2))


def exponential(p):
    return float(np.sum(((Y3 - (p[0] * np.exp(-T3 / p[1]) + p[2])) / np.sqrt(Y3)) ** 2))


def polynomial(p):
    model = sum(p[k] * X4 ** k for k in range(6))
    return float(np.sum(((Y4 - model) / 0.05) ** 2))


def two_exponentials(p):
    model = p[0] * np.exp(-T5 / p[1]) + p[2] * np.exp(-T5 / p[3]) + p[4] + p[5] * T5
    return float(np.sum(((Y5 - model) / np.sqrt(Y5)) ** 2))


EXP3 = [("A", 800.0, 10.0), ("tau", 3.0, 0.1), ("B", 10.0, 1.0)]
EXP5 = [("A1", 4000.0, 100.0), ("tau1", 2.0, 0.1), ("A2", 1000.0, 50.0), ("tau2", 8.0, 0.5),
        ("B", 20.0, 2.0), ("C", 0.1, 0.05)]
# name -> (function, [(parameter, start, step)], limits, fixed)
PROBLEMS = {
    "P1": (rosenbrock, [("x", -1.2, 0.1), ("y", 1.0, 0.1)], {}, []),
    "P2": (quadratic, [("a", 0.0, 0.1), ("b", 0.0, 0.1), ("c", 0.0, 0.1)], {}, []),
    "P3": (exponential, EXP3, {}, []),
    "P3b": (exponential, EXP3, {"tau": (0.5, 10.0), "B": (0.0, 50.0)}, []),
    "P3c": (exponential, [("A", 800.0, 10.0), ("tau", 3.0, 0.1), ("B", 20.0, 1.0)], {}, ["B"]),
    "P4": (polynomial, [("a%d" % k, 0.0, 0.1) for k in range(6)], {}, []),
    "P5": (two_exponentials, EXP5, {}, []),
    "P5b": (two_exponentials, EXP5, {"tau1": (0.5, 8.0), "tau2": (4.0, 40.0), "B": (0.0, 100.0)}, []),
}


def run(key, tol):
    fcn, pars, limits, fixed = PROBLEMS[key]
    names = [p[0] for p in pars]
    m = Minuit(fcn, np.array([p[1] for p in pars]), name=names)
    m.errordef = 1.0
    m.errors = [p[2] for p in pars]
    m.tol = tol
    for name, lim in limits.items():
        m.limits[name] = lim
    for name in fixed:
        m.fixed[name] = True
    m.migrad()
    n_migrad = m.nfcn
    m.hesse()
    n_hesse = m.nfcn - n_migrad
    m.minos()
    n_minos = m.nfcn - n_migrad - n_hesse
    run_name = "default" if tol == 0.1 else "precise"
    print(key, run_name, "fit", int(m.valid), int(m.accurate), "%.12g" % m.fval, "%.6g" % m.fmin.edm,
          n_migrad, n_hesse, n_minos)
    for name in names:
        if name in m.merrors:
            me = m.merrors[name]
            lower, upper, ok = me.lower, me.upper, int(me.is_valid)
        else:
            lower, upper, ok = 0.0, 0.0, 0
        print(key, run_name, "par", name, "%.12g" % m.values[name], "%.9g" % m.errors[name],
              "%.9g" % lower, "%.9g" % upper, ok)
    free = [n for n in names if n not in fixed]
    corr = m.covariance.correlation()
    for i, a in enumerate(free):
        for j, b in enumerate(free):
            if j < i:
                print(key, run_name, "cor", i, j, "%.6f" % corr[a, b])


def main():
    keys = sys.argv[1:] or list(PROBLEMS)
    for key in keys:
        for tol in (0.1, 1e-8):
            run(key, tol)


if __name__ == "__main__":
    main()
