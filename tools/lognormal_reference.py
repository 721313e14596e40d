#!/usr/bin/env python3
"""Writes tests/model/data/lognormal_reference.txt: reference values of the exponential-Gaussian
kernel averaged over a log-normal distribution of the lifetime,

    D(t; m, w, sigma) = integral over y of N(y; 0, w) K(t; m e^y, sigma) / (m e^y) dy,

K the kernel of tools/kernel_reference.py (so D has unit area in t), m the median lifetime, w the
standard deviation of ln tau, N the normal density. Every value is adaptive quadrature in 30-digit
arithmetic over y in [-16 w, 16 w], split where the integrand changes scale. Columns: m w sigma t D
(ns, 1, ns, ns, 1/ns).

Usage: python3 tools/lognormal_reference.py [output path]
"""
import sys

import mpmath as mp

mp.mp.dps = 30

MEDIANS = [0.16, 0.4, 1.5]
WIDTHS = [0.05, 0.1, 0.2, 0.3, 0.5, 0.7, 1.0]
SIGMAS = [0.05, 0.11]
MULTIPLES = [0.0, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 40.0]  # t / m


def kernel(tau, sigma, t):
    z = (sigma**2 / tau - t) / (mp.sqrt(2) * sigma)
    return mp.exp(sigma**2 / (2 * tau**2) - t / tau) * mp.erfc(z) / 2


def distributed(m, w, sigma, t):
    m, w, sigma, t = mp.mpf(m), mp.mpf(w), mp.mpf(sigma), mp.mpf(t)

    def integrand(y):
        tau = m * mp.exp(y)
        return mp.npdf(y, 0, w) * kernel(tau, sigma, t) / tau

    points = [k * w for k in (-16, -8, -4, -2, -1, 0, 1, 2, 4, 8, 16)]
    return mp.quad(integrand, points)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "tests/model/data/lognormal_reference.txt"
    rows = ["# m w sigma t D(t; m, w, sigma), D to 20 digits; from tools/lognormal_reference.py"]
    for m in MEDIANS:
        for w in WIDTHS:
            for sigma in SIGMAS:
                times = [-3 * sigma, -sigma, sigma] + [k * m for k in MULTIPLES]
                for t in times:
                    rows.append("%r %r %r %r %s" % (m, w, sigma, t, mp.nstr(distributed(m, w, sigma, t), 20)))
    with open(path, "w") as out:
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
