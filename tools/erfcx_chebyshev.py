#!/usr/bin/env python3
"""Derives the Chebyshev coefficients used by src/model/erfcx.cpp.

erfcx(z) = exp(z^2) erfc(z) for z >= 0 is written as f(z) / (1 + 2z), where
f(z) = (1 + 2z) erfcx(z) is smooth and bounded on [0, inf) (f(0) = 1, f -> 2/sqrt(pi)).
The map y = (z - K) / (z + K) takes [0, inf) onto [-1, 1), and f is expanded in
Chebyshev polynomials of y. The coefficients come from interpolation at Chebyshev
nodes in 40-digit arithmetic; the script also prints the truncation error of the
kept terms, measured on a fine grid in y.

Usage: python3 tools/erfcx_chebyshev.py
"""
import mpmath as mp

mp.mp.dps = 40
K = mp.mpf(4)
NODES = 64   # interpolation order, well beyond the kept terms
KEPT = 26    # terms kept in the C++ table


def f(z):
    return (1 + 2 * z) * mp.exp(z * z) * mp.erfc(z)


def coefficients():
    nodes = [mp.cos(mp.pi * (j + mp.mpf(1) / 2) / NODES) for j in range(NODES)]
    values = [f(K * (1 + y) / (1 - y)) for y in nodes]
    c = []
    for k in range(NODES):
        s = mp.fsum(values[j] * mp.cos(mp.pi * k * (j + mp.mpf(1) / 2) / NODES) for j in range(NODES))
        c.append(2 * s / NODES)
    c[0] /= 2
    return c


def truncation_error(c):
    worst = mp.mpf(0)
    for i in range(4000):
        y = -1 + mp.mpf(2) * i / 4000
        z = K * (1 + y) / (1 - y)
        s = mp.fsum(c[k] * mp.chebyt(k, y) for k in range(KEPT))
        worst = max(worst, abs(s / f(z) - 1))
    return worst


def main():
    c = coefficients()
    print("// K = %s, %d terms, truncation error %s" % (mp.nstr(K, 3), KEPT, mp.nstr(truncation_error(c), 3)))
    for k in range(KEPT):
        print("    %s," % mp.nstr(c[k], 21, min_fixed=0, max_fixed=0))


if __name__ == "__main__":
    main()
