/*
 * Turns the diffusion trapping parameters of each spectrum into a series of lifetime components,
 * and prints both. During a fit, values go from the cursor into per-spectrum arrays, then into eta
 * and alfa, then into the series, which is kept while its key is unchanged. The report writes the
 * fitted values back into the same arrays and derives eta and alfa again. The decomposition
 * listing fills the same series records in percent, so it marks them invalid for the next
 * evaluation. The section table at the end offers these steps to the code that handles model
 * sections.
 */
#include "model/diffusion_trapping.h"

#include <string>

#include "fit/group_lines.h"
#include "model/model_section.h"
#include "model/dtm_series.h"
#include "state/failure.h"

namespace kestor {
namespace {

bool hasVacancyGroups(const DiffusionTrappingModel& dtm) { return dtm.defectTypeCount >= 2; }

// The per-spectrum fields of the groups, in group order.
std::vector<double>* groupField(DiffusionTrappingModel& dtm, int group) {
  // This order must match reportFormats and the order in which the cursor delivers the groups. The
  // last two entries are reached only when groupCount is 6. The pointers lead to members of dtm,
  // so the result outlives this local array.
  std::vector<double>* fields[] = {&dtm.tauB, &dtm.tauD, &dtm.R, &dtm.roD, &dtm.tauV, &dtm.KV};
  return fields[group];
}

int groupCount(const DiffusionTrappingModel& dtm) { return hasVacancyGroups(dtm) ? 6 : 4; }

// Reads eta and alfa as they stand, so computeDerived must have run for this spectrum after the
// last change of R or roD.
DtmSeriesInput seriesInput(const DiffusionTrappingModel& dtm, int s) {
  DtmSeriesInput in;
  in.tauB = dtm.tauB[s];
  in.tauD = dtm.tauD[s];
  in.R = dtm.R[s];
  in.tauV = dtm.tauV[s];
  in.KV = dtm.KV[s];
  in.eta = dtm.eta[s];
  in.alfa = dtm.alfa[s];
  in.diffusionCoefficient = dtm.diffusionCoefficient;
  return in;
}

void computeDerived(DiffusionTrappingModel& dtm, int s) {
  dtm.eta[s] = dtmEta(dtm.R[s], dtm.delta);
  dtm.alfa[s] = dtmAlfa(dtm.roD[s], dtm.nuD, dtm.delta, dtm.R[s], dtm.diffusionCoefficient);
}

// Holds the values that come from parameters. delta, nuD and the diffusion coefficient also shape
// the series but are not compared, so whoever changes one of them must clear seriesValid. A NaN
// never equals itself, so a key with one is recomputed at every call.
std::array<double, 6> seriesKeyOf(const DiffusionTrappingModel& dtm, int s) {
  return {dtm.tauB[s], dtm.tauD[s], dtm.R[s], dtm.roD[s], dtm.tauV[s], dtm.KV[s]};
}

// Recomputes the series of spectrum s unless it was computed from exactly these values.
void updateSeries(DiffusionTrappingModel& dtm, int s, ReportSink& out) {
  const std::array<double, 6> key = seriesKeyOf(dtm, s);
  if (dtm.seriesValid[s] && dtm.seriesKey[s] == key) return;
  // Cleared before the work and set again only after it: if the computation throws, a half-written
  // series is not taken for a finished one.
  dtm.seriesValid[s] = false;
  computeDerived(dtm, s);
  computeDtmEvaluationSeries(seriesInput(dtm, s), dtm.series[s], out);
  dtm.seriesKey[s] = key;
  dtm.seriesValid[s] = true;
}

// The listing shows the first terms one a row; a longer series (a coarse grain, a slow
// diffusion) sums the rest on one line, whose terms would show as zeros in these columns anyway.
constexpr long listedRows = 100;

// Carries the state of one listing between calls of listTerm. lastRow stays 0 unless a term beyond
// listedRows arrives, and that is how printListingRest knows there is nothing to add.
struct Listing {
  ReportSink& out;
  long lastRow = 0;
  double firstLifetime = 0.0;
  double lastLifetime = 0.0;
  double restIntensity = 0.0;
};

// Callback for computeDtmSeries; context must point to a Listing, as the cast checks nothing. With
// 250 terms, k = 1 to 100 are printed as rows, k = 101 sets firstLifetime, and k = 101 to 250 add
// to restIntensity, so the closing line reads k = 101 .. 250.
void listTerm(void* context, long k, double lifetime, double intensity, double root) {
  Listing& listing = *static_cast<Listing*>(context);
  if (k <= listedRows) {
    listing.out.both("%d %lf %lf %lf \n", static_cast<int>(k), lifetime, intensity, root);
    return;
  }
  if (k == listedRows + 1) listing.firstLifetime = lifetime;
  listing.lastRow = k;
  listing.lastLifetime = lifetime;
  listing.restIntensity += intensity;
}

void printListingRest(const Listing& listing) {
  if (listing.lastRow == 0) return;
  listing.out.both("k = %ld .. %ld: tau[k] = %le .. %le ns, sum of I[k] = %le %% \n", listedRows + 1,
                   listing.lastRow, listing.firstLifetime, listing.lastLifetime, listing.restIntensity);
}

// Prints the sums held in the series record in whatever scale they have, so the record must
// already be in percent. The vacancy line appears only when the model has those groups.
void printSummary(MemberData& state, int s, bool withCount) {
  const DiffusionTrappingModel& dtm = state.dtm;
  const DtmComponentSeries& series = dtm.series[s];
  ReportSink& out = state.out;
  out.both("spectrum %d\n", s + 1);
  if (withCount) out.both("number of free positron components: %d\n", series.kmax);
  out.both("average free positron component: tau = %lf ns I = %lf %%\n", series.meanFreeLifetime,
           series.freeIntensity);
  out.both("dislocation component:           tau = %lf ns I = %lf %%\n", dtm.tauD[s],
           series.dislocationIntensity);
  if (hasVacancyGroups(dtm)) {
    out.both("vacancy cluster component:       tau = %lf ns I = %lf %%\n", dtm.tauV[s],
             series.vacancyIntensity);
  }
  out.both("total intensity: %lf %%\n", series.totalIntensity);
}

// By group, in group order.
const GroupLineFormats reportFormats[] = {
    {"%5d tauB        %8.5lf +/- %8.5lf ns\n", "%5d tauB(%d)        %8.5lf +/- %8.5lf ns\n",
     "%d tauB  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n"},
    {"%5d tauD        %8.5lf +/- %8.5lf ns\n", "%5d tauD(%d)        %8.5lf +/- %8.5lf ns\n",
     "%d tauD  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n"},
    {"%5d R           %8.5lf +/- %8.5lf nm\n", "%5d R(%d)          %8.5lf +/- %8.5lf nm\n",
     "%d R  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n"},
    {"%5d roD        %8.5lf +/- %8.5lf x 10^14 1/m^2\n",
     "%5d roD(%d)        %8.5lf +/- %8.5lf x 10^14 1/m^2\n", "%d roD  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n"},
    {"%5d tauV        %8.5lf +/- %8.5lf ns\n", "%5d tauV(%d)        %8.5lf +/- %8.5lf ns\n",
     "%d tauV  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n"},
    {"%5d KV          %8.5lf +/- %8.5lf 1/ns\n", "%5d KV(%d)         %8.5lf +/- %8.5lf 1/ns\n",
     "%d KV  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n"},
};

}  // namespace

// Fills eta and alfa without computing a series, for use before any evaluation has run.
void prepareDiffusionTrapping(DiffusionTrappingModel& dtm, int spectrumCount) {
  for (int s = 0; s < spectrumCount; ++s) computeDerived(dtm, s);
}

void unpackDiffusionTrapping(DiffusionTrappingModel& dtm, GroupCursor& cursor, int spectrumCount,
                             ReportSink& out) {
  const int spectra = spectrumCount;
  for (int g = 0; g < groupCount(dtm); ++g) {
    const GroupValues values = cursor.take();
    std::vector<double>& field = *groupField(dtm, g);
    for (int s = 0; s < spectra; ++s) field[s] = values[s];
  }
  // Runs only after all groups are stored, since each series depends on every field of its
  // spectrum.
  for (int s = 0; s < spectra; ++s) updateSeries(dtm, s, out);
}

// k is the running position in the result's parameters: each group moves it on, and the returned
// value is where the next section starts.
int reportDiffusionTrapping(MemberData& state, const FitResult& result, int k) {
  DiffusionTrappingModel& dtm = state.dtm;
  ReportSink& out = state.out;
  const int spectra = state.spectrumCount;

  out.both("sample model: DTM - diffusion trapping model %d type of defects\n", dtm.defectTypeCount);
  out.both("\n");
  out.cont("%d,0\n", dtm.defectTypeCount);

  for (int g = 0; g < groupCount(dtm); ++g) {
    std::vector<double>& field = *groupField(dtm, g);
    // The callback stores each reported value back in the model's field, replacing what the last
    // evaluation left there.
    k = reportGroupKeeping(state, result, k, reportFormats[g], 0,
                           [&field](int s, double v) { field[s] = v; });
  }
  out.both("\n");
  // The last evaluation may have been at a trial point of the minimiser (MINOS ends on one), so
  // the derived values are taken from the fitted values just read back.
  for (int s = 0; s < spectra; ++s) computeDerived(dtm, s);

  // The console and results texts differ by a blank before the line end, so they are written
  // separately instead of through both.
  out.consoleOnly("grain boundary width: delta = %lf\n", dtm.delta);
  out.resultsOnly("grain boundary width: delta = %lf \n", dtm.delta);
  out.cont("%lf ! delta (nm) \n", dtm.delta);
  out.consoleOnly("positron diffusion coefficient: D+ = %lf cm^2/s\n", dtm.diffusionCoefficient);
  out.resultsOnly("positron diffusion coefficient: D+ = %lf cm^2/s \n", dtm.diffusionCoefficient);
  out.cont("%lf !D+ (cm^2/s) \n", dtm.diffusionCoefficient);
  out.both("positron trapping rate for dislocations: nuD = %le m^2/s\n", dtm.nuD);
  out.cont("%le nuD (m^2/s)\n", dtm.nuD);

  // alfa, eta and the mean density are shown for the first spectrum only. The density is roD
  // scaled by the grain boundary fraction: roD = 5 and eta = 0.01 give 0.05.
  out.consoleOnly("alfa = %lf\n", dtm.alfa[0]);
  out.consoleOnly("eta = %lf\n", dtm.eta[0]);
  out.both("\n");
  out.both("mean dislocation density: %lf x 10^14 1/m^2\n", dtm.roD[0] * dtm.eta[0]);
  return k;
}

// Lists every spectrum's series first, then prints the summaries twice: as computed, and after
// scaling to a total of 100 percent. It throws if a spectrum's start values give no series.
void printDtmDecomposition(MemberData& state) {
  DiffusionTrappingModel& dtm = state.dtm;
  ReportSink& out = state.out;
  const int spectra = state.spectrumCount;

  for (int s = 0; s < spectra; ++s) {
    // The listing leaves percent values in the series records; the evaluation must recompute.
    dtm.seriesValid[s] = false;
    out.both("spectrum %d\n", s + 1);
    computeDerived(dtm, s);
    out.both("volume fraction of grain boundaries eta = %lf\n", dtm.eta[s]);
    out.both("alfa = %lf\n", dtm.alfa[s]);
    out.both("k tau[k]   I[k](%%)   beta_DTM[k]\n");
    Listing listing{out};
    const long needed = computeDtmSeries(seriesInput(dtm, s), 100.0, dtmListingCutoffPercent,
                                         dtm.series[s], out, listTerm, &listing);
    printListingRest(listing);
    if (needed == 0) {
      throw Failure(formatText("diffusion trapping model: the start values of spectrum %d "
                               "give no series (R = %g, alfa = %g)",
                               s + 1, dtm.R[s], dtm.alfa[s]),
                    1);
    }
    // Printed before the limit is tested, so the output shows how many terms were needed even when
    // they exceed maxTerms.
    out.both("kmax %ld \n", needed);
    if (needed > DtmComponentSeries::maxTerms) failTooManyDtmComponents(out, needed);
  }
  out.consoleOnly("\n");
  for (int s = 0; s < spectra; ++s) printSummary(state, s, true);
  out.both("\n");
  out.both("after renormalization .......\n");
  for (int s = 0; s < spectra; ++s) {
    // Changes the record in place, so the summaries of the unscaled values have to be printed
    // before this loop.
    renormaliseDtmSeries(dtm.series[s], 100.0);
    printSummary(state, s, false);
  }
}

const ModelSection diffusionTrappingSection{
    [](const ModelRecords& model) { return groupCount(model.dtm); },
    [](ModelRecords& model, EvaluationFields&, GroupCursor& cursor, int spectrumCount, ReportSink& out) {
      unpackDiffusionTrapping(model.dtm, cursor, spectrumCount, out);
    },
    reportDiffusionTrapping,
    // Free positrons, dislocations and (with two defect types) vacancy clusters.
    [](const ModelRecords& model) {
      // At most three curves: a componentCount of 2 gives 2, and 5 gives 3.
      return SectionCurves{model.sample.componentCount < 3 ? model.sample.componentCount : 3, 0};
    },
};

}  // namespace kestor
