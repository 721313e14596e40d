/*
 * Writes the legend lines for the component curves of a spectrum. componentLabels takes the number
 * of curves of each kind from componentColumns and walks them in a fixed order: sample simple,
 * sample complex, source simple, source complex, with separate sample lines for the diffusion
 * trapping model. Values are read through bounds-checked lookups, so where one is not there the
 * line is still written and shows nan.
 */
#include "plot/component_labels.h"

#include <cmath>
#include <cstdio>

#include "output/component_columns.h"

namespace kestor {

namespace {

// The value of [s][k], or `missing` where the model arrays do not reach.
template <class T>
T at(const std::vector<std::vector<T>>& table, int s, int k, T missing) {
  if (s < 0 || k < 0 || s >= static_cast<int>(table.size()) || k >= static_cast<int>(table[s].size())) return missing;
  return table[s][k];
}

double at(const std::vector<double>& values, int s) {
  return s >= 0 && s < static_cast<int>(values.size()) ? values[s] : std::nan("");
}

template <class... Args>
std::string format(const char* pattern, Args... args) {
  // Text beyond 159 bytes is cut; the Greek letters take two bytes each in UTF-8.
  char text[160];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

std::string simpleLabel(const char* prefix, int k, double lifetime, double intensity) {
  return format("%sτ%d = %.3f ns, %.1f %%", prefix, k, lifetime, 100.0 * intensity);
}

std::string complexLabel(const char* prefix, int k, const ComplexComponent& c) {
  return format("%scomplex %d: τ = %.3f / %.3f ns (%.1f %% second), %.1f %%", prefix, k, c.firstLifetime,
                c.secondLifetime, 100.0 * c.secondShare, 100.0 * c.intensity);
}

// `count` says how many of the three states have a curve: 1 gives free positrons, 2 adds
// dislocations, 3 adds vacancy clusters. Without a series for s the lines stay, with nan for what
// is not there.
void addDtmLabels(const DiffusionTrappingModel& dtm, int s, int count, std::vector<std::string>& labels) {
  const double nan = std::nan("");
  const DtmComponentSeries* series = s >= 0 && s < static_cast<int>(dtm.series.size()) ? &dtm.series[s] : nullptr;
  if (count >= 1) {
    labels.push_back(format("free positrons: τ̄ = %.3f ns, %.1f %%", series ? series->meanFreeLifetime : nan,
                            series ? 100.0 * series->freeIntensity : nan));
  }
  if (count >= 2) {
    labels.push_back(format("dislocations: τD = %.3f ns, %.1f %%", at(dtm.tauD, s),
                            series ? 100.0 * series->dislocationIntensity : nan));
  }
  if (count >= 3) {
    labels.push_back(format("vacancy clusters: τV = %.3f ns, %.1f %%", at(dtm.tauV, s),
                            series ? 100.0 * series->vacancyIntensity : nan));
  }
}

}  // namespace

std::vector<std::string> componentLabels(const ModelRecords& model, int s) {
  const double nan = std::nan("");
  const ComplexComponent noComplex{nan, nan, nan, nan};
  std::vector<std::string> labels;
  const ComponentColumns columns = componentColumns(model);
  if (model.sampleModelType == DiffusionTrapping) {
    addDtmLabels(model.dtm, s, columns.sampleSimple, labels);
  } else {
    for (int k = 0; k < columns.sampleSimple; ++k) {
      labels.push_back(
          simpleLabel("", k + 1, at(model.sample.lifetime, s, k, nan), at(model.sample.intensity, s, k, nan)));
      // A distributed lifetime: the label names its median and the width of ln tau.
      if (model.sample.widths) {
        std::string& label = labels.back();
        // Goes in after the first " ns", which is the lifetime's because the prefix is empty here:
        // "τ1 = 0.250 ns, 30.0 %" becomes "τ1 = 0.250 ns (σ ln τ = 0.100), 30.0 %".
        label.insert(label.find(" ns") + 3, format(" (σ ln τ = %.3f)", at(model.sample.width, s, k, nan)));
      }
    }
    for (int k = 0; k < columns.sampleComplex; ++k) {
      labels.push_back(complexLabel("", k + 1, at(model.sample.complexComponents, s, k, noComplex)));
    }
  }
  // The finished prefix holds a plain % sign. It is passed on as a %s argument and not as part of
  // the pattern, so it is not read as a conversion.
  const std::string source = format("source %.1f %%: ", 100.0 * at(model.sourceFraction, s));
  for (int k = 0; k < columns.sourceSimple; ++k) {
    labels.push_back(simpleLabel(source.c_str(), k + 1, at(model.source.lifetime, s, k, nan),
                                 at(model.source.intensity, s, k, nan)));
  }
  for (int k = 0; k < columns.sourceComplex; ++k) {
    labels.push_back(complexLabel(source.c_str(), k + 1, at(model.source.complexComponents, s, k, noComplex)));
  }
  return labels;
}

std::string chi2Label(double chi2PerDof) {
  return std::isnan(chi2PerDof) ? std::string("χ²/dof undefined") : format("χ²/dof = %.3f", chi2PerDof);
}

}  // namespace kestor
