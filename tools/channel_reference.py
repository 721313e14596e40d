#!/usr/bin/env python3
"""Writes tests/model/data/channel_reference.txt: reference values of the exponential-Gaussian
kernel over the consecutive channels of long spectra, at the channel centre and as the channel's
mean, in 50-digit arithmetic.

Channel j of width h has its centre at x = h j + h / 2 (formed in double precision, as the
program forms it) and the time t = x - t0 + p (ordinary) or t0 - x + p (mirrored), also formed in
double precision. The centre value is K(t) = 0.5 exp(sigma^2 / (2 tau^2) - t / tau) erfc(z),
z = (sigma^2 / tau - t) / (sqrt(2) sigma); the mean over the channel is
(tau / h) (Phi(b / sigma) - Phi(a / sigma) - K(b) + K(a)) over the channel's time span [a, b], its
edges formed in double precision as the program forms them: each channel's lower edge x - h / 2, its
upper edge the next channel's lower edge (x + h / 2 for the last channel).

The rows sample every 97th channel and the channels on either side of the region bounds (z = 0,
z = -6 and the Gaussian exponent t^2 / (2 sigma^2) = 750). Columns: kind (centre or mean), h, n
(channels), t0, tau, sigma, p, mirrored (0 or 1), j, value.

Usage: python3 tools/channel_reference.py [output path]
"""
import math
import sys

import mpmath as mp

mp.mp.dps = 50

# kind, h (ns), channels, t0, tau, sigma, p
SPECTRA = [
    ("centre", 0.005, 10000, 5.0, 0.4, 0.1, 0.02),
    ("centre", 0.005, 10000, 5.0, 0.16, 0.22, 0.0),
    ("centre", 0.005, 10000, 5.0, 2.5, 0.35, -0.03),
    ("centre", 0.005, 10000, 5.0, 0.011, 0.6, 0.0),
    ("centre", 0.005, 10000, 12.0, 20.0, 0.05, 0.0),
    ("mean", 0.05, 1000, 5.0, 0.4, 0.1, 0.02),
    ("mean", 0.05, 1000, 5.0, 0.16, 0.22, 0.0),
    ("mean", 0.05, 1000, 5.0, 2.5, 0.35, -0.03),
    ("mean", 0.05, 1000, 12.0, 20.0, 0.05, 0.0),
    ("mean", 0.005, 10000, 5.0, 0.4, 0.1, 0.0),
]


def kernel(tau, sigma, t):
    tau, sigma, t = mp.mpf(tau), mp.mpf(sigma), mp.mpf(t)
    z = (sigma**2 / tau - t) / (mp.sqrt(2) * sigma)
    return mp.exp(sigma**2 / (2 * tau**2) - t / tau) * mp.erfc(z) / 2


def gaussian_share(a, b, sigma):
    sigma = mp.mpf(sigma)
    return (mp.erfc(-mp.mpf(b) / (mp.sqrt(2) * sigma)) - mp.erfc(-mp.mpf(a) / (mp.sqrt(2) * sigma))) / 2


def time(x, t0, p, mirrored):
    return t0 - x + p if mirrored else x - t0 + p


def chosen_channels(n, h, t0, tau, sigma, p, mirrored):
    chosen = set(range(0, n, 97)) | {n - 1}
    bounds = [sigma * sigma / tau, sigma * sigma / tau + 6 * math.sqrt(2) * sigma, -sigma * math.sqrt(1500)]
    for bound in bounds:
        # t = bound at x = t0 - p + bound (ordinary) or t0 + p - bound (mirrored).
        x = t0 + p - bound if mirrored else t0 - p + bound
        j = int(math.floor(x / h - 0.5))
        chosen |= {k for k in range(j - 2, j + 4) if 0 <= k < n}
    return sorted(chosen)


def rows():
    for kind, h, n, t0, tau, sigma, p in SPECTRA:
        for mirrored in (0, 1):
            for j in chosen_channels(n, h, t0, tau, sigma, p, mirrored):
                x = h * j + h * 0.5
                if kind == "centre":
                    value = kernel(tau, sigma, time(x, t0, p, mirrored))
                else:
                    # Neighbouring channels share an edge: the upper one is the next channel's lower.
                    upper = (h * (j + 1) + h * 0.5) - 0.5 * h if j + 1 < n else x + 0.5 * h
                    ends = sorted([time(x - 0.5 * h, t0, p, mirrored), time(upper, t0, p, mirrored)])
                    a, b = ends
                    value = (mp.mpf(tau) / mp.mpf(h)) * (
                        gaussian_share(a, b, sigma) - kernel(tau, sigma, b) + kernel(tau, sigma, a))
                yield kind, h, n, t0, tau, sigma, p, mirrored, j, value


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "tests/model/data/channel_reference.txt"
    with open(path, "w") as out:
        out.write("# kind h n t0 tau sigma p mirrored j value, value to 20 digits; from tools/channel_reference.py\n")
        for kind, h, n, t0, tau, sigma, p, mirrored, j, value in rows():
            out.write("%s %r %d %r %r %r %r %d %d %s\n" % (kind, h, n, t0, tau, sigma, p, mirrored, j,
                                                         mp.nstr(value, 20, min_fixed=0, max_fixed=0)))


if __name__ == "__main__":
    main()
