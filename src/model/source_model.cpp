#include "model/source_model.h"

#include "model/component_groups.h"
#include "fit/group_lines.h"
#include "model/model_section.h"

namespace kestor {
namespace {

constexpr ComponentGroupNames sourceNames = {"taus", "Is", "taus1c", "taus2c", "Iratc2", "Irsc2"};

// Indexed by ComponentGroup.
const GroupLineFormats sourceFormats[6] = {
    {"%5d taus%d       %8.5lf +/- %8.5lf\n", "%5d taus%d(%d)       %8.5lf +/- %8.5lf\n",
     "%d taus%d  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", true, false},
    {"%5d Is%d         %8.5lf +/- %8.5lf\n", "%5d Is%d(%d)         %8.5lf +/- %8.5lf\n",
     "%d Is%d  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", true, false},
    {"%5d taus1c%d     %8.5lf +/- %8.5lf\n", "%5d taus1c%d(%d)     %8.5lf +/- %8.5lf\n",
     "%d taus1c%d  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", true, false},
    {"%5d taus2c%d     %8.5lf +/- %8.5lf\n", "%5d taus2c%d(%d)     %8.5lf +/- %8.5lf\n",
     "%d taus2c%d  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", true, false},
    {"%5d Iratc2%d     %8.5lf +/- %8.5lf\n", "%5d Iratc2%d(%d)     %8.5lf +/- %8.5lf\n",
     "%d Iratc2%d  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", true, false},
    {"%5d Irsc2%d       %8.5lf +/- %8.5lf\n", "%5d Irsc2%d(%d)       %8.5lf +/- %8.5lf\n",
     "%d Irsc2%d  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", true, false},
};

const GroupLineFormats fractionFormats{"%5d Is          %8.5lf +/- %8.5lf\n",
                                       "%5d Is(%d)          %8.5lf +/- %8.5lf\n",
                                       "%d Is  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", false, false};

bool hasComponents(const ComponentSet& source) {
  return source.componentCount != 0 || source.complexCount != 0;
}

}  // namespace

void readSourceSection(FitState& state, TMinuit& minuit, ControlReader& reader) {
  ComponentSet& source = state.source;
  reader.skipHeaderLine("source section header line (#source)");
  const auto [simple, complex] = readComponentCounts(reader, "source component counts (Ns,Nsc)");
  source.componentCount = simple;
  source.complexCount = complex;
  state.out.both("\n");
  state.out.both("source model: %d component(s), %d complex component(s) \n", simple, complex);
  state.out.both("\n");
  if (!hasComponents(source)) return;
  readGroup(state, minuit, reader, "Is");
  readComponentGroups(state, minuit, reader, simple, complex, sourceNames);
}

int sourceGroupCount(const ComponentSet& source) {
  if (!hasComponents(source)) return 0;
  return 1 + componentGroupCount(source.componentCount, source.complexCount);
}

void unpackSource(ModelRecords& model, GroupCursor& cursor, int spectrumCount) {
  ComponentSet& source = model.source;
  const int n = spectrumCount;
  if (hasComponents(source)) {
    const GroupValues fraction = cursor.take();
    for (int s = 0; s < n; ++s) model.sourceFraction[s] = fraction[s] / 100.0;
  } else {
    for (int s = 0; s < n; ++s) model.sourceFraction[s] = 0.0;
  }
  for (int s = 0; s < n; ++s) source.intensitySum[s] = 0.0;
  unpackComponents(source, cursor, n);
}

int reportSource(FitState& state, const TMinuit& minuit, int k) {
  const ComponentSet& source = state.source;
  state.out.cont("#source\n");
  state.out.both("\n");
  state.out.both("source model: %d component(s), %d complex component(s) \n", source.componentCount,
                 source.complexCount);
  state.out.both("\n");
  state.out.cont("%d,%d\n", source.componentCount, source.complexCount);
  if (!hasComponents(source)) return k;
  k = reportGroup(state, minuit, k, fractionFormats);
  forEachComponentGroup(source.componentCount, source.complexCount, [&](ComponentGroup group, int c) {
    k = reportGroup(state, minuit, k, sourceFormats[static_cast<int>(group)], c);
  });
  return k;
}

const ModelSection sourceSection{
    readSourceSection,
    [](const ModelRecords& model) { return sourceGroupCount(model.source); },
    [](ModelRecords& model, EvaluationFields&, GroupCursor& cursor, int spectrumCount, ReportSink&) {
      unpackSource(model, cursor, spectrumCount);
    },
    reportSource,
    [](const ModelRecords& model) {
      return SectionCurves{model.source.componentCount, model.source.complexCount};
    },
};

}  // namespace kestor
