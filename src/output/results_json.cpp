/*
 * Turns the summaries of a run's members into one JSON document. Small helpers build the object
 * for a spectrum, a parameter, a derived quantity or a sampling result; memberJson joins them for
 * one member, and runJson puts the members under a head that describes the run. RunJsonText builds
 * the same document as text, so that a long sequence grows without converting earlier members
 * again. What has no value in a given state, such as an error before a fit, is written as null,
 * while a few optional keys are left out.
 */
#include "output/results_json.h"

#include <cmath>


namespace kestor {
namespace {

using json = nlohmann::ordered_json;

// NaN and the infinities have no JSON form: null.
json number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// Spectrum s's time zero in ns: its T0 parameter (entered in channels) times the calibration.
struct TimeZero {
  // Both start as NaN, so a spectrum without a time_zero parameter ends with null in the document.
  double value = std::nan("");
  double error = std::nan("");
};

// `spectrum` counts from 1. An identity with spectrum 0 matches whichever spectrum is asked for,
// so one shared T0 serves them all, and the first match in parameter order wins. The error is
// filled only for a fitted member. With a calibration of 0.05 ns per channel, a T0 of 200 channels
// gives 10 ns.
TimeZero timeZeroOf(const MemberSummary& summary, int spectrum, bool fitted) {
  TimeZero t0;
  const std::vector<ParameterResult>& parameters = summary.minimiser.parameters;
  for (std::size_t k = 0; k < summary.identities.size() && k < parameters.size(); ++k) {
    const ParameterIdentity& identity = summary.identities[k];
    if (identity.role != "time_zero" || (identity.spectrum != 0 && identity.spectrum != spectrum)) continue;
    t0.value = parameters[k].value * summary.calibration;
    if (fitted) t0.error = parameters[k].error * summary.calibration;
    break;
  }
  return t0;
}

json spectrumJson(const SpectrumSummary& s, const TimeZero& t0) {
  return {{"name", s.name},
          {"first", s.first},
          {"last", s.last},
          {"total_counts", number(s.totalCounts)},
          {"chi2_per_dof", number(s.chi2PerDof)},
          {"chi2_per_dof_error", number(s.chi2PerDofError)},
          {"dof", s.dof},
          {"residual_autocorrelation", number(s.residualAutocorrelation)},
          {"runs_z", number(s.runsZ)},
          {"expected_per_dof", number(s.expectedPerDof)},
          {"expected_per_dof_spread", number(s.expectedPerDofSpread)},
          {"p_value", number(s.pValue)},
          {"rf_total_fwhm_ns", number(s.rfTotalFwhm)},
          {"t0_ns", number(t0.value)},
          {"t0_ns_error", number(t0.error)}};
}

// Before a fit (preview run) the minimiser's error is the step: no error is given.
json parameterJson(const ParameterResult& p, bool fitted, const ParameterIdentity* identity) {
  json entry = {{"number", p.number},
                {"name", p.name},
                {"value", number(p.value)},
                {"error", fitted ? number(p.error) : json(nullptr)},
                {"minos_lower", p.hasMinos ? number(p.minosLower) : json(nullptr)},
                {"minos_upper", p.hasMinos ? number(p.minosUpper) : json(nullptr)},
                {"fixed", p.fixed},
                {"at_limit", p.atLimit},
                {"lower", p.hasLimits ? number(p.lower) : json(nullptr)},
                {"upper", p.hasLimits ? number(p.upper) : json(nullptr)}};
  // What the parameter is, whatever the control file named it.
  if (identity != nullptr) {
    entry["report_name"] = identity->reportName;
    // Spectrum 0 means that the parameter belongs to no single spectrum and is written as null;
    // others keep their number, from 1.
    entry["spectrum"] = identity->spectrum == 0 ? json(nullptr) : json(identity->spectrum);
    entry["role"] = identity->role;
  }
  return entry;
}

json derivedJson(const DerivedQuantity& q, bool fitted) {
  return {{"name", q.name},
          {"spectrum", q.spectrum == 0 ? json(nullptr) : json(q.spectrum)},
          {"value", number(q.value)},
          {"error", fitted ? number(q.error) : json(nullptr)}};
}

json multistartJson(const MultistartReport& report) {
  json minima = json::array();
  for (const MultistartMinimum& m : report.minima) {
    json parameters = json::array();
    for (const auto& [name, value] : m.parameters) parameters.push_back({{"name", name}, {"value", number(value)}});
    minima.push_back({{"fcn", number(m.fcn)}, {"count", m.count}, {"parameters", parameters}});
  }
  return {{"starts", report.starts},
          {"converged", report.converged},
          {"reached_best", report.reachedBest},
          {"minima", minima}};
}

json posteriorEntryJson(const PosteriorEntry& e) {
  return {{"name", e.name},           {"median", number(e.median)},   {"lower68", number(e.lower68)},
          {"upper68", number(e.upper68)}, {"lower95", number(e.lower95)}, {"upper95", number(e.upper95)},
          {"tau", number(e.tau)},     {"ess", number(e.ess)}};
}

json posteriorJson(const PosteriorSummary& p) {
  json parameters = json::array();
  for (const PosteriorEntry& e : p.parameters) parameters.push_back(posteriorEntryJson(e));
  json derived = json::array();
  for (const PosteriorEntry& e : p.derived) derived.push_back(posteriorEntryJson(e));
  return {{"samples", p.samples},     {"walkers", p.walkers},       {"seed", p.seed},
          {"acceptance", number(p.acceptance)}, {"parameters", parameters}, {"derived", derived}};
}

}  // namespace

// Two flags steer what is null. A preview is not evaluated, so fcn and calls are null; a member
// evaluated but without errors has those two, but no edm, no parameter errors and no correlation.
// covariance_status is null only in that second case.
json memberJson(const MemberSummary& summary) {
  const MinimiserResult& result = summary.minimiser;
  // A preview has no objective value; a member that was not fitted has the one at its start values.
  const bool evaluated = summary.status != "preview";
  const bool fitted = summary.hasErrors();
  json member = {{"member", summary.member},
                 {"status", summary.status},
                 {"failure", summary.failure.empty() ? json(nullptr) : json(summary.failure)},
                 {"fcn", evaluated ? number(result.fcn) : json(nullptr)},
                 {"edm", fitted ? number(result.edm) : json(nullptr)},
                 {"calls", evaluated ? json(result.calls) : json(nullptr)},
                 {"covariance_status", fitted || !evaluated ? json(result.covarianceStatus) : json(nullptr)},
                 {"objective", summary.objective},
                 {"calibration_ns", number(summary.calibration)}};
  // Only a fit that used INTEGRATE says so: the centre values are the default.
  if (summary.channelIntegrated) member["channel_model"] = "integrated";
  if (summary.hasEnergy) member["energy_kev"] = number(summary.energy);
  json spectra = json::array();
  for (std::size_t s = 0; s < summary.spectra.size(); ++s) {
    spectra.push_back(spectrumJson(summary.spectra[s], timeZeroOf(summary, static_cast<int>(s) + 1, fitted)));
  }
  member["spectra"] = spectra;
  const TotalChiSquare total = totalChiSquare(summary);
  member["chi2_per_dof_total"] = number(total.perDof);
  member["dof_total"] = std::isfinite(total.perDof) ? json(total.dof) : json(nullptr);
  json parameters = json::array();
  for (std::size_t k = 0; k < result.parameters.size(); ++k) {
    // identities may be shorter than the parameter list; the parameters beyond its end are written
    // without report_name, spectrum and role.
    const ParameterIdentity* identity = k < summary.identities.size() ? &summary.identities[k] : nullptr;
    parameters.push_back(parameterJson(result.parameters[k], fitted, identity));
  }
  member["parameters"] = parameters;
  json derived = json::array();
  for (const DerivedQuantity& q : summary.derived) derived.push_back(derivedJson(q, fitted));
  member["derived"] = derived;
  json names = json::array();
  json matrix = json::array();
  if (fitted) {
    // freeParameters holds indices into result.parameters, so the names follow its order and not
    // that of the full list.
    for (int k : result.freeParameters) names.push_back(result.parameters[static_cast<std::size_t>(k)].name);
    for (const std::vector<double>& row : correlationMatrix(result)) {
      json line = json::array();
      for (double c : row) line.push_back(number(c));
      matrix.push_back(line);
    }
  }
  // Three cases: filled lists after a fit, the same object with empty lists for a preview, and
  // null for a member evaluated but without errors.
  member["correlation"] = fitted || !evaluated ? json{{"names", names}, {"matrix", matrix}} : json(nullptr);
  member["warnings"] = summary.warnings;
  // Only the last multistart report is written; earlier ones in the list do not appear.
  member["multistart"] = summary.multistarts.empty() ? json(nullptr) : multistartJson(summary.multistarts.back());
  member["posterior"] = summary.posterior ? posteriorJson(*summary.posterior) : json(nullptr);
  return member;
}

namespace {

json runHead(const RunDescription& run, const std::string& objective) {
  return {{"program", "kestor"}, {"version", run.version}, {"control_file", run.controlFile}, {"objective", objective}};
}

}  // namespace

json runJson(const RunDescription& run, const std::vector<MemberSummary>& members) {
  // Without members the head names pearson, the default that RunJsonText also starts from, so both
  // ways give equal text for an empty run.
  json document = runHead(run, members.empty() ? "pearson" : members.front().objective);
  json list = json::array();
  for (const MemberSummary& member : members) list.push_back(memberJson(member));
  document["members"] = list;
  return document;
}

// The first member sets the objective of the head, as in runJson. An empty members_ marks that
// none was added yet, which works because a dumped object is never empty text.
void RunJsonText::add(const MemberSummary& member) {
  if (members_.empty()) {
    objective_ = member.objective;
  } else {
    members_ += ',';
  }
  members_ += memberJson(member).dump();
}

// A compact dump has no indentation: the members' texts join as they stand inside the document.
std::string RunJsonText::text() const {
  std::string document = runHead(run_, objective_).dump();
  // With the brace gone, the members go in as one more key and the last line closes the document
  // again.
  document.pop_back();  // the head's closing brace
  return document + ",\"members\":[" + members_ + "]}";
}

// Builds in a separate object, so members_ of this one stays as it was. The text ends with ]} and
// a line end, the three characters that memberClosing counts.
std::string RunJsonText::firstMemberText(const MemberSummary& member) const {
  RunJsonText alone(run_);
  alone.add(member);
  return alone.text() + "\n";
}

// The caller must first cut memberClosing characters off the file's end. The file then stops right
// behind its last member, and this text goes on from there: [A]} becomes [A,B]}. It needs at least
// one member before it, since it starts with a comma.
std::string RunJsonText::laterMemberText(const MemberSummary& member) {
  // Appended rather than "," + text: GCC 12 warns of an overlap in the operator+ that prepends.
  std::string text(",");
  text += memberJson(member).dump();
  text += "]}\n";
  return text;
}

}  // namespace kestor
