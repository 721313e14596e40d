#!/usr/bin/env python3
"""Fits the bundled two-spectrum example with the kestor module and plots, per spectrum, the counts,
the fitted model and the residuals (counts - fit) / sqrt(fit) into a PNG file.

    PYTHONPATH=build/python python3 examples/python/fit_example.py [picture.png]
"""
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

import kestor

here = pathlib.Path(__file__).resolve().parent
definition = kestor.read(here.parent / "two-spectra" / "kestor.ini")
result = kestor.fit(definition)  # writes no file
member = result.members[0]
print(f"status {member['status']}, chi2/dof " +
      ", ".join(f"{s['chi2_per_dof']:.4f}" for s in member["spectra"]))
for p in member["parameters"]:
    if not p["fixed"] and p["error"] is not None:
        print(f"{p['name']:>8} {p['value']:12.6f} +/- {p['error']:.6f}")

curves = result.curves[0]
figure, axes = plt.subplots(2, len(curves), figsize=(6 * len(curves), 6), sharex="col",
                            gridspec_kw={"height_ratios": [3, 1]}, squeeze=False)
for s, (curve, spectrum) in enumerate(zip(curves, member["spectra"])):
    time = (curve["channel"] + 0.5) * definition.calibration
    top, bottom = axes[0][s], axes[1][s]
    top.semilogy(time, np.maximum(curve["counts"], 0.5), ".", ms=2, color="tab:red", label="counts")
    top.semilogy(time, curve["fit"], "-", lw=1, color="tab:green", label="fit")
    top.set_title(f"{spectrum['name']}: chi2/dof {spectrum['chi2_per_dof']:.3f}")
    top.set_ylabel("counts")
    top.legend()
    residuals = (curve["counts"] - curve["fit"]) / np.sqrt(curve["fit"])
    bottom.plot(time, residuals, ".", ms=2, color="tab:blue")
    bottom.axhline(0, color="black", lw=0.5)
    bottom.set_xlabel("time (ns)")
    bottom.set_ylabel("residual (sigma)")
figure.tight_layout()
output = sys.argv[1] if len(sys.argv) > 1 else "fit_example.png"
figure.savefig(output, dpi=100)
print(f"wrote {output}")
