/*
 * Converts the resolution function's parameter groups into Gaussian positions, sigmas and weights,
 * and reports the fitted groups afterwards. Parameters hold widths as FWHM and intensities in
 * percent, while the unpacked records hold sigmas and fractions. Unpacking and reporting both go
 * through the groups in the same order, which must also agree with the count from rfGroupCount.
 * The report stores the fitted values back in the record, where computeRfCurve picks them up. The
 * section object at the end exposes these functions through the common interface.
 */
#include "model/resolution_function.h"

#include <cmath>
#include <string>

#include "fit/group_lines.h"
#include "model/model_section.h"

namespace kestor {

// About 2.3548, so a FWHM of 0.23548 ns becomes a sigma of 0.1 ns.
const double fwhmPerSigma = 2.0 * std::sqrt(2.0 * std::log(2.0));

int rfGroupCount(const ResolutionFunction& rf) {
  switch (rf.model) {
    case 1:
      return 3;
    case 2:
      return 4;
    case 3:
      // Position, FWHM and intensity for each Gaussian but the last, which has no intensity group
      // because its weight is the remainder. Three Gaussians give 3 * 2 + 2 = 8 groups.
      return 3 * (rf.gaussianCount - 1) + 2;
    default:
      return 0;
  }
}

// Advances the cursor by exactly the groups of the chosen model, so that the next section starts
// at its own first group. The rows of position, sigma and weight must already have the size
// allocateModelArrays gives them.
void unpackResolutionFunction(ResolutionFunction& rf, GroupCursor& cursor, int spectrumCount) {
  const int n = spectrumCount;
  if (rf.model == 1 || rf.model == 2) {
    // Model 1: DT, FWHM 1, FWHM 2; model 2: position 1, FWHM 1, position 2, FWHM 2.
    const GroupValues p1 = cursor.take();
    const GroupValues w1 = cursor.take();
    // Each take() moves the cursor, so these declarations must stay in this order. Model 1 has no
    // second position group and must not take one here; p2 is then only a placeholder that the
    // loop does not read.
    const GroupValues p2 = rf.model == 2 ? cursor.take() : p1;
    const GroupValues w2 = cursor.take();
    for (int s = 0; s < n; ++s) {
      if (rf.model == 1) {
        rf.position[s][0] = p1[s];
        // One DT places both Gaussians: a DT of 0.05 ns puts them at +0.05 and -0.05 ns.
        rf.position[s][1] = -p1[s];
      } else {
        rf.position[s][0] = p1[s];
        rf.position[s][1] = p2[s];
      }
      rf.sigma[s][0] = w1[s] / fwhmPerSigma;
      rf.sigma[s][1] = w2[s] / fwhmPerSigma;
      rf.weight[s][0] = 0.5;
      rf.weight[s][1] = 0.5;
    }
    return;
  }
  const int last = rf.gaussianCount - 1;
  // The weights persist from one evaluation to the next, so the accumulator has to be cleared
  // before each unpacking.
  for (int s = 0; s < n; ++s) rf.weight[s][last] = 0.0;  // running sum of the others
  for (int g = 0; g < rf.gaussianCount; ++g) {
    const GroupValues p = cursor.take();
    const GroupValues w = cursor.take();
    for (int s = 0; s < n; ++s) {
      rf.position[s][g] = p[s];
      rf.sigma[s][g] = w[s] / fwhmPerSigma;
    }
    if (g < last) {
      const GroupValues a = cursor.take();
      for (int s = 0; s < n; ++s) {
        rf.weight[s][g] = a[s] / 100.0;
        rf.weight[s][last] += rf.weight[s][g];
      }
    }
  }
  // Turns the sum into the remainder, which makes the weights add up to 1. Intensities of 60 and
  // 30 percent leave 1 - 0.9 = 0.1 for the third Gaussian; a single Gaussian gets weight 1.
  for (int s = 0; s < n; ++s) rf.weight[s][last] = 1.0 - rf.weight[s][last];
}

int reportResolutionFunction(MemberData& state, const FitResult& result, int k) {
  ResolutionFunction& rf = state.rf;
  const int n = state.spectrumCount;
  state.out.cont("#RF\n");
  state.out.cont("%d\n", rf.model);
  if (rf.model == 3) state.out.cont("%d\n", rf.gaussianCount);
  state.out.both("\n");
  if (rf.model == 1) {
    state.out.both("RF model 1 mirrored double-Gaussian\n");
  } else if (rf.model == 2) {
    state.out.both("RF model 2 two Gaussians with free positons\n");
  } else {
    state.out.both("RF model %d free Gaussians with free positons\n", rf.gaussianCount);
  }
  state.out.both("\n");

  // Captures k by reference and moves it past the group just reported. The calls below must
  // therefore follow the order in which unpackResolutionFunction takes the groups.
  auto group = [&](const GroupLineFormats& formats, int number, auto&& keep) {
    k = reportGroupKeeping(state, result, k, formats, number, keep);
  };
  // Stores the FWHM as fitted, not a sigma, because computeRfCurve does the division itself. The
  // index g is captured by value since the returned lambda outlives this call's argument.
  auto keepFwhm = [&](int g) { return [&rf, g](int s, double v) { rf.fwhm[s][g] = v; }; };
  auto keepPosition = [&](int g) { return [&rf, g](int s, double v) { rf.position[s][g] = v; }; };

  if (rf.model == 1) {
    const GroupLineFormats dt{"%5d DT(%d)        %8.5lf +/- %8.5lf\n", "%5d DT(%d)        %8.5lf +/- %8.5lf\n",
                              "%d DT  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", false, true};
    const GroupLineFormats width{"%5d wa(%d)        %8.5lf +/- %8.5lf\n",
                                 "%5d wa(%d)        %8.5lf +/- %8.5lf\n",
                                 "%d RFw1  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", false, true};
    // The fitted DT goes into rf.dt, and rf.position is left alone; for model 1 computeRfCurve
    // derives both positions from rf.dt.
    group(dt, 0, [&rf](int s, double v) { rf.dt[s] = v; });
    group(width, 0, keepFwhm(0));
    group(width, 0, keepFwhm(1));
  } else if (rf.model == 2) {
    const GroupLineFormats position{"%5d RFmu1(%d)       %8.5lf +/- %8.5lf\n",
                                    "%5d RFmu1(%d)       %8.5lf +/- %8.5lf\n",
                                    "%d RFmu1  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", false, true};
    const GroupLineFormats width{"%5d RFw1(%d)        %8.5lf +/- %8.5lf\n",
                                 "%5d RFw1(%d)        %8.5lf +/- %8.5lf\n",
                                 "%d RFw1  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", false, true};
    for (int g = 0; g < 2; ++g) {
      group(position, 0, keepPosition(g));
      group(width, 0, keepFwhm(g));
    }
  } else {
    const GroupLineFormats position{"%5d RFmu%d(%d)       %8.5lf +/- %8.5lf\n",
                                    "%5d RFmu%d(%d)       %8.5lf +/- %8.5lf\n",
                                    "%d RFmu%d  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", true, true};
    const GroupLineFormats width{"%5d RFw%d(%d)        %8.5lf +/- %8.5lf\n",
                                 "%5d RFw%d(%d)        %8.5lf +/- %8.5lf\n",
                                 "%d RFw%d  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", true, true};
    const GroupLineFormats intensity{"%5d RFI%d(%d)        %8.5lf +/- %8.5lf\n",
                                     "%5d RFI%d(%d)        %8.5lf +/- %8.5lf\n",
                                     "%d RFI%d  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", true, true};
    const int last = rf.gaussianCount - 1;
    // Rebuilds the weights from the fitted intensities in the same way as the unpacking: sum the
    // others in the last slot, then take the remainder once all groups are through.
    for (int s = 0; s < n; ++s) rf.weight[s][last] = 0.0;
    for (int g = 0; g < rf.gaussianCount; ++g) {
      group(position, g + 1, keepPosition(g));
      group(width, g + 1, keepFwhm(g));
      if (g < last) {
        group(intensity, g + 1, [&rf, g, last](int s, double v) {
          rf.weight[s][g] = v / 100.0;
          rf.weight[s][last] += rf.weight[s][g];
        });
      }
    }
    for (int s = 0; s < n; ++s) rf.weight[s][last] = 1.0 - rf.weight[s][last];
  }
  return k;
}

// Adapts the functions above to the section interface. Unpacking needs neither the evaluation
// fields nor the report sink, so both parameters stay unnamed.
const ModelSection resolutionFunctionSection{
    [](const ModelRecords& model) { return rfGroupCount(model.rf); },
    [](ModelRecords& model, EvaluationFields&, GroupCursor& cursor, int spectrumCount, ReportSink&) {
      unpackResolutionFunction(model.rf, cursor, spectrumCount);
    },
    reportResolutionFunction,
    noCurves,
};

}  // namespace kestor
