#!/usr/bin/env python3
"""Writes tests/model/data/dtm_reference.txt: the component series of the diffusion trapping
model, evaluated in 40-digit arithmetic from the exact double-precision inputs.

For each case: beta_k, the roots of x cot x + alpha - 1 = 0 in (k pi - pi, k pi), k = 1 .. 100
(more for the cases whose series needs more than 100 terms);
the free-positron lifetimes tau_k = 1 / (1e5 D+ beta_k^2 / R^2 + lambdaB + KV) and intensities
I_k = w_k [(lambdaB + KV - lambdaD) / (lambda_k - lambdaD) - KV / (lambda_k - lambdaV)] with the
shares w_k = 6 (1 - eta) alpha^2 / (beta_k^2 (beta_k^2 + alpha^2 - alpha)); and the sums of the
whole infinite series in closed form (the time integrals of diffusion in a sphere with a
trapping surface): with p(s) = 3 alpha g / (z^2 (g + alpha)), z = R sqrt(s / (1e5 D+)),
g = z coth z - 1, the fraction of grain positrons that reach the boundary at the extra decay
rate s, the shares satisfy sum_k w_k / (a_k + s) = (1 - eta) (1 - p(s)) / s. So
  free + vacancy = (1 - eta) (1 - p(lambdaB + KV - lambdaD)),
  vacancy = KV (1 - eta) (1 - p(lambdaB + KV - lambdaV)) / (lambdaB + KV - lambdaV),
  dislocation = 1 - free - vacancy.
The closed forms are checked against partial sums of 1500 terms.

Lines: "case alfa R eta tauB tauD tauV KV D" (inputs as exact doubles), "sums free ID IV",
"term k beta tau I" for k = 1 .. n, "tail I" (the free intensity of the terms after n).

Usage: python3 tools/dtm_reference.py [output path]
"""
import sys

import mpmath as mp

mp.mp.dps = 40

ALPHAS = [1e-9, 5e-9, 5e-6, 5e-5, 1e-3, 0.05, 0.3, 1.0, 4.0, 30.0, 200.0, 1e3]
RADII = [10.0, 100.0, 1000.0]
TERMS = 100


def eta_of(R, delta=1.0):
    outer = (R + delta) * (R + delta) * (R + delta)  # as the program computes it
    return (outer - R * R * R) / outer


def cases():
    for alfa in ALPHAS:
        for R in RADII:
            # This corner needs more than the program's 100 components.
            if not (alfa >= 1e3 and R >= 1000.0):
                yield alfa, R, 0.160, 0.300, 0.1, 0.0
    # Vacancy clusters, and a dislocation lifetime below the bulk one.
    yield 0.3, 100.0, 0.160, 0.300, 0.5, 2.0
    yield 5e-5, 1000.0, 0.160, 0.300, 0.5, 2.0
    yield 30.0, 1000.0, 0.160, 0.300, 0.4, 1.0
    yield 1e-3, 10.0, 0.180, 0.270, 0.45, 3.0
    yield 1.0, 100.0, 0.300, 0.200, 0.1, 0.0


# Series that need more than 100 terms (a strong trapping, a coarse grain, a slow diffusion), with
# D+ and the number of terms written: more than the program's cut-off takes.
LONG_CASES = [
    (1e3, 1000.0, 0.160, 0.300, 0.1, 0.0, 1.0, 140),
    (2e3, 1000.0, 0.160, 0.300, 0.1, 0.0, 1.0, 150),
    (800.0, 1000.0, 0.160, 0.300, 0.5, 2.0, 1.0, 150),
    (150.0, 3000.0, 0.160, 0.300, 0.1, 0.0, 1.0, 140),
    (1e5, 3000.0, 0.160, 0.300, 0.1, 0.0, 1.0, 330),
    (300.0, 1000.0, 0.180, 0.270, 0.1, 0.0, 0.1, 160),
    (30.0, 1e4, 0.160, 0.300, 0.4, 1.0, 0.1, 200),
    (1e4, 1e4, 0.160, 0.300, 0.1, 0.0, 0.1, 1300),
]


def root(k, alpha):
    """The root in ((k - 1) pi, k pi): bisection on a function without poles, then polished."""
    alpha = mp.mpf(alpha)
    if k == 1:
        def f(x):
            return (mp.sin(x) - x * mp.cos(x)) / x - alpha * mp.sin(x) / x
        lo, hi = mp.mpf(10) ** -30, mp.pi
    else:
        def f(x):
            return x * mp.cos(x) + (alpha - 1) * mp.sin(x)
        lo, hi = (k - 1) * mp.pi, k * mp.pi
    flo = f(lo)
    for _ in range(70):
        mid = (lo + hi) / 2
        fm = f(mid)
        if (fm > 0) == (flo > 0):
            lo, flo = mid, fm
        else:
            hi = mid
    x = mp.findroot(f, (lo, hi), solver="anderson")
    if not lo <= x <= hi:
        sys.exit("root left its bracket: k=%d alpha=%r" % (k, float(alpha)))
    step = x * mp.mpf(10) ** -30
    if (f(x - step) > 0) == (f(x + step) > 0):
        sys.exit("no sign change at the root: k=%d alpha=%r" % (k, float(alpha)))
    return x


def reached(s, alpha, R, D):
    """p(s), for s of either sign (z imaginary below 0)."""
    z = mp.mpf(R) * mp.sqrt(mp.mpc(s) / (mp.mpf(1e5) * D))
    g = z * mp.coth(z) - 1
    return mp.re(3 * alpha * g / (z * z * (g + alpha)))


def series(alfa, R, eta, tauB, tauD, tauV, KV, D, count):
    alfa, R, eta, D, KV = (mp.mpf(v) for v in (alfa, R, eta, D, KV))
    lb, ld, lv = 1 / mp.mpf(tauB), 1 / mp.mpf(tauD), 1 / mp.mpf(tauV)
    terms = []
    for k in range(1, count + 1):
        beta = root(k, alfa)
        share = 6 * (1 - eta) * alfa**2 / (beta**2 * (beta**2 + alfa**2 - alfa))
        lam = mp.mpf(1e5) * D * beta**2 / R**2 + lb + KV
        intensity = share * ((lb + KV - ld) / (lam - ld) - KV / (lam - lv))
        terms.append((beta, 1 / lam, intensity, share))
    return terms


def sums(alfa, R, eta, tauB, tauD, tauV, KV, D):
    alfa, R, eta, D, KV = (mp.mpf(v) for v in (alfa, R, eta, D, KV))
    lb, ld, lv = 1 / mp.mpf(tauB), 1 / mp.mpf(tauD), 1 / mp.mpf(tauV)
    free_and_vacancy = (1 - eta) * (1 - reached(lb + KV - ld, alfa, R, D))
    vacancy = 0
    if KV != 0:
        sv = lb + KV - lv
        vacancy = KV * (1 - eta) * (1 - reached(sv, alfa, R, D)) / sv
    free = free_and_vacancy - vacancy
    return free, 1 - free_and_vacancy, vacancy


def check(case):
    """The closed form of the free intensity against a partial sum of many terms, with the tail
    after them estimated from its k^-4 decay (at least)."""
    alfa, R, tauB, tauD, tauV, KV, D, _ = case
    eta = eta_of(R)
    many = 1500
    terms = series(alfa, R, eta, tauB, tauD, tauV, KV, D, many)
    partial = mp.fsum(t[2] for t in terms)
    shares = mp.fsum(t[3] for t in terms)
    free, _, _ = sums(alfa, R, eta, tauB, tauD, tauV, KV, D)
    tail_bound = abs(terms[-1][2]) * many
    if abs(partial - free) > tail_bound + mp.mpf(10) ** -25:
        sys.exit("closed form disagrees with the series: %r (%s vs %s)" % (case, free, partial))
    if shares > 1 - mp.mpf(eta):
        sys.exit("shares exceed the grain fraction: %r by %s" % (case, mp.nstr(shares - (1 - mp.mpf(eta)), 5)))


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "tests/model/data/dtm_reference.txt"
    all_cases = [case + (1.0, TERMS) for case in cases()]
    for case in (all_cases[6 * 3 + 1], all_cases[len(ALPHAS) * 3 - 2], all_cases[-4], all_cases[-1],
                 LONG_CASES[2]):
        check(case)
    all_cases += LONG_CASES
    with open(path, "w") as out:
        out.write("# DTM component series in 40-digit arithmetic; from tools/dtm_reference.py\n")
        for alfa, R, tauB, tauD, tauV, KV, D, count in all_cases:
            eta = eta_of(R)
            out.write("case %r %r %r %r %r %r %r %r\n" % (alfa, R, eta, tauB, tauD, tauV, KV, D))
            free, dislocation, vacancy = sums(alfa, R, eta, tauB, tauD, tauV, KV, D)
            out.write("sums %s %s %s\n" % tuple(mp.nstr(v, 20, min_fixed=0, max_fixed=0)
                                                for v in (free, dislocation, vacancy)))
            terms = series(alfa, R, eta, tauB, tauD, tauV, KV, D, count)
            for k, (beta, tau, intensity, _) in enumerate(terms, start=1):
                out.write("term %d %s %s %s\n" % (k, mp.nstr(beta, 20, min_fixed=0, max_fixed=0),
                                                  mp.nstr(tau, 20, min_fixed=0, max_fixed=0),
                                                  mp.nstr(intensity, 20, min_fixed=0, max_fixed=0)))
            tail = free - mp.fsum(t[2] for t in terms)
            out.write("tail %s\n" % mp.nstr(tail, 20, min_fixed=0, max_fixed=0))


if __name__ == "__main__":
    main()
