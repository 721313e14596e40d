/*
 * Carries the single I_inv parameter group through a fit: the section entry declares one group,
 * unpacking copies it into the evaluation fields per spectrum, and reporting prints it afterwards.
 */
#include "model/inverse_spectrum.h"

#include "fit/group_lines.h"
#include "model/model_section.h"

namespace kestor {

void unpackInverseSpectrum(std::vector<double>& invFraction, GroupCursor& cursor, int spectrumCount) {
  const GroupValues v = cursor.take();
  // Writes by index without growing the vector, so invFraction must already hold spectrumCount
  // entries.
  for (int s = 0; s < spectrumCount; ++s) invFraction[s] = v[s];
}

int reportInverseSpectrum(MemberData& state, const FitResult& result, int k) {
  state.out.cont("#inverse spectrum\n");
  state.out.both("\n");
  state.out.both("inverse spectrum\n");
  state.out.both("\n");
  // The last flag supplies the literal 1 for the common format's second %d: a common group at k =
  // 4 prints as 5 I_inv(1).
  const GroupLineFormats formats{"%5d I_inv(%d)      %8.5lf +/- %8.5lf\n",
                                 "%5d I_inv(%d)      %8.5lf +/- %8.5lf\n",
                                 "%d I_inv  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", false, true};
  return reportGroup(state, result, k, formats);
}

const ModelSection inverseSpectrumSection{
    [](const ModelRecords&) { return 1; },
    [](ModelRecords&, EvaluationFields& values, GroupCursor& cursor, int spectrumCount, ReportSink&) {
      unpackInverseSpectrum(values.invFraction, cursor, spectrumCount);
    },
    reportInverseSpectrum,
    noCurves,
};

}  // namespace kestor
