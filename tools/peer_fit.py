#!/usr/bin/python3
"""An independent implementation of the bundled two-spectrum fit (examples/two-spectra) in numpy,
minimised by Minuit2 through iminuit, with erfc and erfcx from scipy.special: the yardstick the program's speed is measured against.

  tools/peer_fit.py DIRECTORY

DIRECTORY holds spectrum-a.dat and spectrum-b.dat (one count per line, 1024 channels). The model
is the program's: per spectrum a background and a time zero, one Gaussian resolution function of
common width, a source component of fixed share and lifetime, two sample lifetimes with a common
intensity, fitted over channels 30-950 by Pearson's chi-square. The start values follow the
program's rules (background: the mean of the first 100 fitted channels, time zero: the channel of
the maximum). MIGRAD, then HESSE. Prints the minimum, the parameters and the seconds spent in
MIGRAD + HESSE ("fit seconds").
"""

import math
import os
import sys
import time

import numpy as np
from iminuit import Minuit
from scipy import special

CHANNELS = 1024
FIRST, LAST = 30, 950          # fitted range, channels counted from 1
CALIBRATION = 0.025            # ns per channel
SOURCE_SHARE, SOURCE_TAU = 0.08, 0.385
FWHM_PER_SIGMA = 2.0 * math.sqrt(2.0 * math.log(2.0))


def kernel(t, tau, sigma):
    """A decay from t = 0 convolved with a unit-area Gaussian of width sigma. The channel times are
    ascending, so z falls along them: the early channels (z >= 0) are a leading slice, where the
    product is taken as exp(-t^2 / 2 sigma^2) erfcx(z) to avoid overflow times underflow, and the
    rest take erfc(z) directly."""
    z = (sigma * sigma / tau - t) / (sigma * math.sqrt(2.0))
    split = int(np.searchsorted(-z, 0.0, side="right"))
    out = np.empty_like(t)
    te, ze = t[:split], z[:split]
    out[:split] = 0.5 * np.exp(-0.5 * (te / sigma) ** 2) * special.erfcx(ze)
    tl, zl = t[split:], z[split:]
    out[split:] = 0.5 * np.exp(0.5 * (sigma / tau) ** 2 - tl / tau) * special.erfc(zl)
    return out


def read_spectrum(path):
    counts = np.loadtxt(path, dtype=np.float64)
    if counts.size != CHANNELS:
        raise SystemExit("%s: %d counts, expected %d" % (path, counts.size, CHANNELS))
    return counts


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else "."
    spectra = [read_spectrum(os.path.join(directory, name)) for name in ("spectrum-a.dat", "spectrum-b.dat")]
    total = [float(c.sum()) for c in spectra]
    fitted = np.arange(FIRST - 1, LAST)            # 0-based channels of the fitted range
    x = CALIBRATION * fitted + 0.5 * CALIBRATION   # channel centres in ns
    data = [c[fitted] for c in spectra]

    def chi_square(bcg1, bcg2, t01, t02, fwhm, tau1, i1, tau2):
        sigma = fwhm / FWHM_PER_SIGMA
        terms = ((SOURCE_SHARE, SOURCE_TAU), ((1.0 - SOURCE_SHARE) * i1 / 100.0, tau1),
                 ((1.0 - SOURCE_SHARE) * (1.0 - i1 / 100.0), tau2))
        f = 0.0
        for s, (bcg, t0) in enumerate(((bcg1, t01), (bcg2, t02))):
            area = (total[s] - CHANNELS * bcg) * CALIBRATION
            t = x - t0 * CALIBRATION
            model = np.full_like(x, bcg)
            for weight, tau in terms:
                model += area * weight / tau * kernel(t, tau, sigma)
            f += float(np.sum((data[s] - model) ** 2 / np.abs(model)))
        return f

    start = [float(np.mean(c[FIRST:FIRST + 100])) for c in spectra]
    start += [float(np.argmax(c)) for c in spectra]
    start += [0.25, 0.15, 70.0, 0.40]
    minuit = Minuit(chi_square, *start)
    minuit.errordef = Minuit.LEAST_SQUARES
    minuit.errors = [1.0, 1.0, 0.1, 0.1, 0.005, 0.005, 1.0, 0.01]
    minuit.limits["fwhm"] = (0.1, 0.5)
    minuit.limits["tau1"] = (0.05, 0.5)
    minuit.limits["i1"] = (0.0, 100.0)
    minuit.limits["tau2"] = (0.2, 1.0)
    begin = time.perf_counter()
    minuit.migrad()
    minuit.hesse()
    seconds = time.perf_counter() - begin
    print("minimum %.6f calls %d valid %s" % (minuit.fval, minuit.nfcn, minuit.valid))
    for name, value, error in zip(minuit.parameters, minuit.values, minuit.errors):
        print("  %-5s %12.6f +/- %10.6f" % (name, value, error))
    print("fit seconds %.6f" % seconds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
