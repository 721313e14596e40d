/*
 * Ties the source part of the model to the fit: it counts the parameter groups, unpacks fitted
 * values into the model record and prints the results. The section table at the end bundles these
 * steps with the curve counts. Counting, unpacking and reporting rest on one layout, the Is group
 * followed by the component groups, or no group at all without components. A change to that layout
 * has to be made in all three.
 */
#include "model/source_model.h"

#include "model/component_groups.h"
#include "fit/group_lines.h"
#include "model/model_section.h"

namespace kestor {
namespace {

const GroupLineFormats fractionFormats{"%5d Is          %8.5lf +/- %8.5lf\n",
                                       "%5d Is(%d)          %8.5lf +/- %8.5lf\n",
                                       "%d Is  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n", false, false};

bool hasComponents(const ComponentSet& source) {
  return source.componentCount != 0 || source.complexCount != 0;
}

}  // namespace

int sourceGroupCount(const ComponentSet& source) {
  if (!hasComponents(source)) return 0;
  return 1 + componentGroupCount(source.componentCount, source.complexCount);
}

void unpackSource(ModelRecords& model, GroupCursor& cursor, int spectrumCount) {
  ComponentSet& source = model.source;
  const int n = spectrumCount;
  if (hasComponents(source)) {
    // The fraction is entered in percent, so 20 is stored as 0.2. It is taken before the
    // components because its group stands first.
    const GroupValues fraction = cursor.take();
    for (int s = 0; s < n; ++s) model.sourceFraction[s] = fraction[s] / 100.0;
  } else {
    for (int s = 0; s < n; ++s) model.sourceFraction[s] = 0.0;
  }
  // Cleared on each call, so that no sum from an earlier unpacking is left when the components are
  // unpacked.
  for (int s = 0; s < n; ++s) source.intensitySum[s] = 0.0;
  unpackComponents(source, cursor, n);
}

int reportSource(MemberData& state, const FitResult& result, int k) {
  const ComponentSet& source = state.source;
  state.out.cont("#source\n");
  state.out.both("\n");
  state.out.both("source model: %d component(s), %d complex component(s) \n", source.componentCount,
                 source.complexCount);
  state.out.both("\n");
  state.out.cont("%d,%d\n", source.componentCount, source.complexCount);
  // Without components the counts are still printed, but k goes back unchanged because there is no
  // group to step over.
  if (!hasComponents(source)) return k;
  k = reportGroup(state, result, k, fractionFormats);
  forEachComponentGroup(source.componentCount, source.complexCount, [&](ComponentGroup group, int c) {
    const ComponentGroupFormats formats(sourceComponentNames[static_cast<int>(group)]);
    k = reportGroup(state, result, k, formats.lines(), c);
  });
  return k;
}

const ModelSection sourceSection{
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
