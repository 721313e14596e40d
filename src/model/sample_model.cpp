/*
 * Chooses the sample model and reports it, and supplies the independent model's own section.
 * reportSample writes the common opening and passes on to the section that sampleSection selects.
 * The independent report walks the component groups in order, adding up the fitted intensities so
 * that the one intensity that is not a parameter can be printed as the remainder to 100 percent.
 * Models with and without lifetime widths share this code and differ by the widths flag.
 */
#include "model/sample_model.h"

#include <string>

#include "model/component_groups.h"
#include "model/diffusion_trapping.h"
#include "fit/group_lines.h"
#include "model/model_section.h"
#include "model/simple_trapping.h"

namespace kestor {
namespace {

// The share of the last complex component, written with one blank less when common.
const GroupLineFormats lastShareFormats{"%5d Irat%d      %8.5lf +/- %8.5lf\n",
                                        "%5d Irat%d(%d)       %8.5lf +/- %8.5lf\n",
                                        "%d Irat%d  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", true, false};

}  // namespace

void reportSample(MemberData& state, const FitResult& result, int k) {
  state.out.cont("#sample\n");
  state.out.cont("%d\n", state.sampleModelType);
  state.out.both("\n");
  // The section's report goes on from the model number just written, so its first continuation
  // line is the one with the component counts.
  sampleSection(state).report(state, result, k);
}

int reportIndependentSample(MemberData& state, const FitResult& result, int k) {
  const ComponentSet& sample = state.sample;
  const int simple = sample.componentCount;
  const int complex = sample.complexCount;
  if (sample.widths) {
    state.out.both("sample model: independent %d component(s) with log-normal lifetime distributions "
                   "%d complex component(s) \n", simple, complex);
  } else {
    state.out.both("sample model: independent %d exponential component(s) %d complex component(s) \n",
                   simple, complex);
  }
  state.out.both("\n");
  state.out.cont("%d,%d\n", simple, complex);
  // Percent sum of the fitted intensities so far; a per-spectrum group adds its first spectrum.
  double intensitySum = 0.0;
  forEachComponentGroup(simple, complex, [&](ComponentGroup group, int c) {
    // Component numbers c start at 1, so c == complex marks the last complex component.
    const bool lastShare = group == ComponentGroup::SecondShare && c == complex;
    // reportGroup returns the index after the group, so the group's own start has to be kept for
    // fittedGroupValue below.
    const int first = k;
    const ComponentGroupFormats formats(sampleComponentNames[static_cast<int>(group)]);
    k = reportGroup(state, result, k, lastShare ? lastShareFormats : formats.lines(), c);
    if (group == ComponentGroup::Intensity || group == ComponentGroup::ComplexIntensity) {
      intensitySum += fittedGroupValue(state.parameters, result, first, 0);
    }
    // A simple component's last group is its width if there are widths, otherwise its lifetime.
    // Waiting for it puts the derived intensity below the component's other lines.
    const ComponentGroup lastOfSimple = sample.widths ? ComponentGroup::Width : ComponentGroup::Lifetime;
    // With complex components present the remainder belongs to the last of them and is printed as
    // Irc instead. Without them, fitted intensities of 20 and 30 percent give a third component
    // 50.
    if (group == lastOfSimple && c == simple && complex == 0) {
      state.out.both("      I%d          %8.5lf\n", simple, 100.0 - intensitySum);
    }
    if (lastShare) state.out.both("      Irc%d        %8.5lf\n", complex, 100.0 - intensitySum);
  }, sample.widths);
  return k;
}

const ModelSection independentSampleSection{
    [](const ModelRecords& model) {
      return componentGroupCount(model.sample.componentCount, model.sample.complexCount, model.sample.widths);
    },
    [](ModelRecords& model, EvaluationFields&, GroupCursor& cursor, int spectrumCount, ReportSink&) {
      // Starts the intensity sums afresh, so nothing from the previous evaluation remains in them
      // when the components are unpacked.
      for (int s = 0; s < spectrumCount; ++s) model.sample.intensitySum[s] = 0.0;
      unpackComponents(model.sample, cursor, spectrumCount);
    },
    reportIndependentSample,
    [](const ModelRecords& model) {
      return SectionCurves{model.sample.componentCount, model.sample.complexCount};
    },
};

// Any model number other than the two trapping ones ends at the independent section.
const ModelSection& sampleSection(const ModelRecords& model) {
  if (model.sampleModelType == SimpleTrapping) return simpleTrappingSection;
  if (model.sampleModelType == DiffusionTrapping) return diffusionTrappingSection;
  // The distributed model is the independent one with widths (ComponentSet::widths).
  return independentSampleSection;
}

}  // namespace kestor
