#!/usr/bin/env python3
"""Derives the polynomial table used by src/model/erfcx.cpp.

erfcx(z) = exp(z^2) erfc(z) for z >= 0 is written as f(z) / (1 + 2z), where
f(z) = (1 + 2z) erfcx(z) is smooth and bounded on [0, inf) (f(0) = 1, f -> 2/sqrt(pi)).
The map y = (z - K) / (z + K) takes [0, inf) onto [-1, 1). That interval is cut into
PIECES equal pieces; on each, f is interpolated at Chebyshev nodes in 40-digit arithmetic
and the Chebyshev series, cut after DEGREE, is rewritten as a polynomial in the local
variable s in [-1, 1]. The script prints the table and the largest truncation error of the
kept terms, measured on a fine grid of each piece, and the largest sum of the absolute
values of a piece's coefficients (the bound on rounding growth in its evaluation).

Usage: python3 tools/erfcx_chebyshev.py
"""
import mpmath as mp

mp.mp.dps = 40
K = mp.mpf(4)
PIECES = 8
DEGREE = 11
NODES = 40  # interpolation order, well beyond the kept terms


def f(z):
    return (1 + 2 * z) * mp.exp(z * z) * mp.erfc(z)


def f_of_y(y):
    return f(K * (1 + y) / (1 - y)) if y < 1 else 2 / mp.sqrt(mp.pi)


def piece_polynomial(a, b):
    """Monomial coefficients in s = (2y - a - b) / (b - a) of f's Chebyshev interpolant on [a, b]."""
    nodes = [mp.cos(mp.pi * (j + mp.mpf(1) / 2) / NODES) for j in range(NODES)]
    values = [f_of_y((a + b) / 2 + (b - a) / 2 * s) for s in nodes]
    cheb = []
    for k in range(DEGREE + 1):
        cheb.append(2 * mp.fsum(values[j] * mp.cos(mp.pi * k * (j + mp.mpf(1) / 2) / NODES) for j in range(NODES)) / NODES)
    cheb[0] /= 2
    monomial = [mp.mpf(0)] * (DEGREE + 1)
    previous, current = [mp.mpf(1)], [mp.mpf(0), mp.mpf(1)]  # T0, T1 as monomials
    for k in range(DEGREE + 1):
        tk = previous if k == 0 else current
        if k >= 2:
            following = [mp.mpf(0)] + [2 * c for c in current]
            for i, c in enumerate(previous):
                following[i] -= c
            previous, current = current, following
            tk = current
        for i, c in enumerate(tk):
            monomial[i] += cheb[k] * c
    return monomial


def main():
    worst = mp.mpf(0)
    largest_sum = mp.mpf(0)
    rows = []
    for p in range(PIECES):
        a = -1 + mp.mpf(2) * p / PIECES
        b = a + mp.mpf(2) / PIECES
        coefficients = piece_polynomial(a, b)
        largest_sum = max(largest_sum, mp.fsum(abs(c) for c in coefficients))
        for i in range(401):
            s = -1 + mp.mpf(2) * i / 400
            y = (a + b) / 2 + (b - a) / 2 * s
            value = mp.polyval(coefficients[::-1], s)
            worst = max(worst, abs(value / f_of_y(y) - 1))
        rows.append(coefficients)
    print("// K = %s, %d pieces of degree %d; truncation error %s, largest coefficient sum %s"
          % (mp.nstr(K, 3), PIECES, DEGREE, mp.nstr(worst, 3), mp.nstr(largest_sum, 3)))
    for coefficients in rows:
        print("    {" + ", ".join(mp.nstr(c, 19, min_fixed=0, max_fixed=0) for c in coefficients) + "},")


if __name__ == "__main__":
    main()
