/*
 * Names the quantities of the diffusion trapping model and evaluates them for one spectrum from
 * plain group values. The evaluation builds a one-spectrum model, derives eta and alfa, runs the
 * component series and reads the results from it. Names and values are matched by position alone,
 * so both functions must keep the same order, including the optional I_vac.
 */
#include "output/dtm_quantities.h"

#include <cmath>
#include <limits>
#include <numeric>

#include "model/diffusion_trapping.h"
#include "model/dtm_series.h"

namespace kestor {
namespace {

int groupCount(int defectTypeCount) { return defectTypeCount >= 2 ? 6 : 4; }

}  // namespace

std::vector<DtmQuantity> dtmQuantities(int defectTypeCount) {
  std::vector<int> all(static_cast<std::size_t>(groupCount(defectTypeCount)));
  std::iota(all.begin(), all.end(), 0);
  // Positions within the group list, the same order as the fields array in dtmQuantityValues.
  constexpr int R = 2, roD = 3;
  std::vector<DtmQuantity> quantities{{"eta", {R}},          {"alfa", {R, roD}},  {"roD_mean", {R, roD}},
                                      {"tau_free", all},     {"I_free", all},     {"I_disl", all}};
  if (defectTypeCount >= 2) quantities.push_back({"I_vac", all});
  quantities.push_back({"tau_mean", all});
  return quantities;
}

BranchValues dtmQuantityValues(const DiffusionTrappingModel& record, const DtmGroupValues& groups) {
  DiffusionTrappingModel one;
  one.defectTypeCount = record.defectTypeCount;
  one.delta = record.delta;
  one.diffusionCoefficient = record.diffusionCoefficient;
  one.nuD = record.nuD;
  std::vector<double>* fields[] = {&one.tauB, &one.tauD, &one.R, &one.roD, &one.tauV, &one.KV};
  const std::vector<double>* recorded[] = {&record.tauB, &record.tauD, &record.R,
                                           &record.roD,  &record.tauV, &record.KV};
  for (std::size_t g = 0; g < 6; ++g) {
    // Groups that are not passed take the recorded value, or 0 without one. With one defect type
    // this concerns tauV and KV.
    const double fallback = recorded[g]->empty() ? 0.0 : recorded[g]->front();
    fields[g]->assign(1, g < groups.size() ? groups[g] : fallback);
  }
  one.eta.assign(1, dtmEta(one.R[0], one.delta));
  // Uses R, which the loop above must already have filled.
  one.alfa.assign(1, dtmAlfa(one.roD[0], one.nuD, one.delta, one.R[0], one.diffusionCoefficient));
  one.series.assign(1, DtmComponentSeries{});

  DtmSeriesInput in;
  in.tauB = one.tauB[0];
  in.tauD = one.tauD[0];
  in.R = one.R[0];
  in.tauV = one.tauV[0];
  in.KV = one.KV[0];
  in.eta = one.eta[0];
  in.alfa = one.alfa[0];
  in.diffusionCoefficient = one.diffusionCoefficient;
  ReportSink quiet;
  quiet.console = nullptr;
  DtmComponentSeries& series = one.series[0];
  const long needed = computeDtmSeries(in, 100.0, dtmListingCutoffPercent, series, quiet);
  // Outside this range the series is not renormalised, and the values read from it are replaced by
  // NaN below.
  const bool computed = needed >= 1 && needed <= DtmComponentSeries::maxTerms;
  if (computed) renormaliseDtmSeries(series, 100.0);

  BranchValues out;
  out.branch = needed;
  // These three need no series and are returned even when it could not be computed.
  out.values = {one.eta[0], one.alfa[0], one.roD[0] * one.eta[0]};
  std::vector<double> seriesValues{series.meanFreeLifetime, series.freeIntensity,
                                   series.dislocationIntensity};
  if (one.defectTypeCount >= 2) seriesValues.push_back(series.vacancyIntensity);
  double weighted = 0.0;
  forEachDtmDecay(one, 0, 0, [&](double intensity, double lifetime) { weighted += intensity * lifetime; });
  // Weighted by intensity over the decays, then divided by the total, so the mean does not rely on
  // a sum of exactly 100.
  seriesValues.push_back(weighted / series.totalIntensity);
  for (double v : seriesValues) out.values.push_back(computed ? v : std::numeric_limits<double>::quiet_NaN());
  return out;
}

}  // namespace kestor
