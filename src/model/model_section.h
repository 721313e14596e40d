// The interface every model section follows: the resolution function, the inverse spectrum, the
// source, and the sample as one of the independent, simple trapping or diffusion trapping models.
// A section takes its groups out of a parameter vector, writes its report and continuation lines
// after the fit, and names the component curves it contributes (its control-file lines are read
// into a definition by input/definition.h and defined by fit/define_sections.h).
#pragma once

#include "fit/fit_result.h"
#include "fit/parameter_table.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// Component curves of one section: simple components, then complex ones.
struct SectionCurves {
  int simple = 0;
  int complex = 0;
};

struct ModelSection {
  // Number of parameter groups the section defined.
  int (*groupCount)(const ModelRecords& model);
  // Takes the section's groups at the cursor into the per-spectrum values of `model` and `values`;
  // reads only the section's counts and fixed values besides. A failure is reported to `out`.
  void (*unpack)(ModelRecords& model, EvaluationFields& values, GroupCursor& cursor, int spectrumCount,
                 ReportSink& out);
  // Report lines (console and results file) and continuation lines of the groups starting at k,
  // from the fit result; returns the index after them.
  int (*report)(MemberData& state, const FitResult& result, int k);
  // The component curves the section contributes to the fit canvas and the curve files.
  SectionCurves (*curves)(const ModelRecords& model);
};

extern const ModelSection resolutionFunctionSection;
extern const ModelSection inverseSpectrumSection;
extern const ModelSection sourceSection;
extern const ModelSection independentSampleSection;
extern const ModelSection simpleTrappingSection;
extern const ModelSection diffusionTrappingSection;

// The sample model the '#sample' section selected.
const ModelSection& sampleSection(const ModelRecords& model);

// No component curves: the resolution function and the inverse spectrum.
inline SectionCurves noCurves(const ModelRecords&) { return {}; }

}  // namespace kestor
