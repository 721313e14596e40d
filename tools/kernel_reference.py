#!/usr/bin/env python3
"""Writes tests/model/data/kernel_reference.txt: reference values of the exponential-Gaussian
kernel K(t; tau, sigma) = integral over v >= 0 of exp(-v / tau) G(t - v; sigma) dv,
G the unit-area Gaussian of standard deviation sigma.

Every value is the closed form 0.5 exp(sigma^2 / (2 tau^2) - t / tau) erfc(z),
z = (sigma^2 / tau - t) / (sqrt(2) sigma), evaluated in 50-digit arithmetic from the exact
double-precision inputs; a sample of rows is checked against numerical quadrature of the
integral itself. Columns: tau sigma t K (ns, ns, ns, ns). Rows whose K is below the smallest
double print K with its true exponent and read back as 0.

Usage: python3 tools/kernel_reference.py [output path]
"""
import random
import sys

import mpmath as mp

mp.mp.dps = 50

TAUS = [0.01, 0.011, 0.03, 0.1, 0.16, 0.4, 1.5, 5.0, 20.0, 100.0]
SIGMAS = [0.01, 0.05, 0.1, 0.3, 1.0]


def kernel(tau, sigma, t):
    tau, sigma, t = mp.mpf(tau), mp.mpf(sigma), mp.mpf(t)
    z = (sigma**2 / tau - t) / (mp.sqrt(2) * sigma)
    return mp.exp(sigma**2 / (2 * tau**2) - t / tau) * mp.erfc(z) / 2


def kernel_by_quadrature(tau, sigma, t):
    tau, sigma, t = mp.mpf(tau), mp.mpf(sigma), mp.mpf(t)

    def exponent(v):
        return -v / tau - (t - v) ** 2 / (2 * sigma**2)

    # quad stops on an absolute error, so the integrand is scaled to 1 at its maximum.
    top = exponent(max(t - sigma**2 / tau, mp.mpf(0)))

    def integrand(v):
        return mp.exp(exponent(v) - top)

    # In v the integrand is a Gaussian of width sigma centred at t - sigma^2 / tau; when that
    # centre lies before 0 it falls from v = 0 on with the rate 1/tau - t/sigma^2, and at least
    # as fast as the Gaussian.
    # The subintervals follow that scale so that quadrature resolves the integrand.
    centre = t - sigma**2 / tau
    if centre > 0:
        points = sorted({max(centre - 8 * sigma, mp.mpf(0)), mp.mpf(0), centre, centre + 8 * sigma})
        points += [centre + 40 * sigma]
    else:
        rate = 1 / tau - t / sigma**2
        scale = sigma if rate * sigma <= 1 else 1 / rate
        points = [mp.mpf(0), scale, 4 * scale, 16 * scale, 64 * scale]
    return mp.quad(integrand, points + [mp.inf]) * mp.exp(top) / (mp.sqrt(2 * mp.pi) * sigma)


def times(tau, sigma):
    """Times over [-50 sigma, 100 tau]: far before the peak, around it, along the tail."""
    return [-50 * sigma, -20 * sigma, -8 * sigma, -3 * sigma, -sigma, 0.0, sigma * sigma / tau,
            sigma, 3 * sigma, tau, 5 * tau, 20 * tau, 100 * tau]


def rows():
    for tau in TAUS:
        for sigma in SIGMAS:
            for t in sorted(set(times(tau, sigma))):
                yield tau, sigma, t
    generator = random.Random(20191027)
    for _ in range(150):
        tau = 10 ** generator.uniform(-2, 2)
        sigma = 10 ** generator.uniform(-2, 0)
        yield tau, sigma, generator.uniform(-50 * sigma, min(100 * tau, 30 * sigma))


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "tests/model/data/kernel_reference.txt"
    table = [(tau, sigma, t, kernel(tau, sigma, t)) for tau, sigma, t in rows()]
    for index, (tau, sigma, t, value) in enumerate(table):
        if index % 10 == 0 and value > mp.mpf("1e-200"):
            check = kernel_by_quadrature(tau, sigma, t)
            if abs(check / value - 1) > mp.mpf("1e-25"):
                sys.exit("quadrature disagrees at tau=%r sigma=%r t=%r" % (tau, sigma, t))
    with open(path, "w") as out:
        out.write("# tau sigma t K(t; tau, sigma), K to 20 digits; from tools/kernel_reference.py\n")
        for tau, sigma, t, value in table:
            out.write("%r %r %r %s\n" % (tau, sigma, t, mp.nstr(value, 20, min_fixed=0, max_fixed=0)))


if __name__ == "__main__":
    main()
