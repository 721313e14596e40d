// The fit summary, kestor.json and kestor.csv: residual tests, warnings, the JSON keys scripts
// rely on and a round trip through the parser, and agreement with the report of a real fit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fit_report.h"
#include "output/fit_warnings.h"
#include "output/members_table.h"
#include "output/residual_tests.h"
#include "output/results_json.h"
#include "test_support.h"

namespace kestor {
namespace {

using nlohmann::json;
using test::readFile;
using test::TempDir;

std::vector<double> repeated(double value, int times) { return std::vector<double>(times, value); }

std::vector<double> joined(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<double> alternating(int n) {
  std::vector<double> r;
  for (int i = 0; i < n; ++i) r.push_back(i % 2 ? -1.0 : 1.0);
  return r;
}

void expectSame(double actual, double expected, const char* what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
  } else {
    EXPECT_NEAR(actual, expected, 1e-12) << what;
  }
}

TEST(ResidualTests, StructureShowsInAutocorrelationAndRuns) {
  const double nan = std::nan("");
  // Ten of each sign: 11 runs expected, variance 2*10*10 (200 - 20) / (20^2 * 19).
  const double spread = std::sqrt(200.0 * 180.0 / (400.0 * 19.0));
  struct Case {
    const char* what;
    std::vector<double> residuals;
    double autocorrelation;
    int runs;
    double runsZ;
  };
  const std::vector<Case> cases{
      // 19 lagged products of -1 over 20 squares; a run per residual.
      {"alternating", alternating(20), -0.95, 20, 9.0 / spread},
      // A model that misses a slow shape: 17 of 19 products +1, two runs.
      {"two blocks", joined(repeated(1.0, 10), repeated(-1.0, 10)), 0.85, 2, -9.0 / spread},
      // Zeros carry no sign; one sign leaves the runs test undefined. Deviations from the mean 1:
      // 0, -1, 1, 0, lagged products 0, -1, 0 over squares 2.
      {"one sign", {1.0, 0.0, 2.0, 1.0}, -0.5, 1, nan},
      {"one value", {1.0}, nan, 1, nan},
      {"none", {}, nan, 0, nan},
  };
  for (const Case& c : cases) {
    const ResidualTests t = residualTests(c.residuals);
    expectSame(t.autocorrelation, c.autocorrelation, c.what);
    EXPECT_EQ(t.runs, c.runs) << c.what;
    expectSame(t.runsZ, c.runsZ, c.what);
  }
}

// A spectrum whose background estimate averaged `channels` channels from 10 on, reaching `share`
// of the maximum count of `source`.
SpectrumData estimatedFrom(const std::string& source, int channels, double share) {
  SpectrumData spectrum;
  spectrum.counts.assign(40, 10.0);  // its own counts say nothing about the estimate
  spectrum.maxCount = 10;
  spectrum.fitFirst = 10;
  spectrum.fitLast = 39;
  spectrum.bcgEstimateChannels = channels;
  spectrum.bcgEstimateSpectrum = source;
  spectrum.bcgEstimatePeakShare = share;
  return spectrum;
}

TEST(FitWarnings, ABackgroundEstimateOverThePeakIsNamedWithTheSpectrumItCameFrom) {
  const std::vector<SpectrumData> spectra{estimatedFrom("a.dat", 4, 1.0), estimatedFrom("b.dat", 5, 0.012),
                                          estimatedFrom("", 0, 0.0), estimatedFrom("d0.dat", 3, 0.4)};
  const std::vector<std::string> warnings =
      backgroundWarnings(spectra, {"a.dat", "b.dat", "c.dat", "d3.dat"});
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("spectrum 1 ('a.dat') is the mean of channels 10 .. 13, which reach 100%"),
            std::string::npos)
      << warnings[0];
  // A later sequence member starts from the first member's estimate.
  EXPECT_NE(warnings[1].find("spectrum 4 ('d3.dat') is the mean of channels 10 .. 12 of 'd0.dat', the "
                             "first member's spectrum, which reach 40%"),
            std::string::npos)
      << warnings[1];
  // 5 % of the maximum is still the background, a little more is not.
  EXPECT_TRUE(backgroundWarnings({estimatedFrom("e.dat", 3, 0.05)}, {"e.dat"}).empty());
  EXPECT_EQ(backgroundWarnings({estimatedFrom("e.dat", 3, 0.051)}, {"e.dat"}).size(), 1u);
}

TEST(FitWarnings, AParameterAtALimitIsNamedWithTheLimit) {
  MinimiserResult result;
  ParameterResult free;
  free.number = 1;
  free.name = "tau1";
  free.value = 0.05;
  free.hasLimits = true;
  free.lower = 0.05;
  free.upper = 0.5;
  free.atLimit = true;
  ParameterResult inside = free;
  inside.number = 2;
  inside.value = 0.2;
  inside.atLimit = false;
  result.parameters = {free, inside};
  const std::vector<std::string> warnings = limitWarnings(result);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].substr(0, 44), "parameter 1 tau1 ended at its lower limit 0.");
}

// One member with every kind of entry: a fixed parameter, one with limits and MINOS errors, a
// common and a per-spectrum derived quantity and an undefined chi-square.
MemberSummary sampleMember() {
  MemberSummary m;
  m.member = 3;
  m.status = "failed";
  m.failure = "MIGRAD did not converge";
  SpectrumSummary s;
  s.name = "a, \"1\".dat";
  s.first = 100;
  s.last = 1000;
  s.totalCounts = 3.0e6;
  s.dof = 895;
  s.chi2PerDof = 0.1 + 0.2;  // not exactly representable in few digits
  s.chi2PerDofError = std::sqrt(2.0 / 895);
  s.residualAutocorrelation = 1.0 / 3.0;
  s.runsZ = -0.3;
  SpectrumSummary undefined = s;
  undefined.name = "b.dat";
  undefined.chi2PerDof = std::nan("");
  m.spectra = {s, undefined};
  ParameterResult bcg;
  bcg.number = 1;
  bcg.name = "bcg(1)";
  bcg.value = 20.331234567891234;
  bcg.error = 0.16;
  bcg.freeIndex = 0;
  ParameterResult tau = bcg;
  tau.number = 2;
  tau.name = "tau1";
  tau.value = 0.2171;
  tau.hasLimits = true;
  tau.lower = 0.05;
  tau.upper = 0.5;
  tau.hasMinos = true;
  tau.minosLower = -0.0011;
  tau.minosUpper = 0.0012;
  tau.freeIndex = 1;
  ParameterResult fixed = bcg;
  fixed.number = 3;
  fixed.name = "taus1";
  fixed.fixed = true;
  fixed.freeIndex = -1;
  m.minimiser.parameters = {bcg, tau, fixed};
  m.minimiser.freeParameters = {0, 1};
  m.minimiser.covariance = {0.0256, 0.5 * 0.16 * 0.001, 0.5 * 0.16 * 0.001, 1e-6};
  m.minimiser.fcn = 890.7;
  m.minimiser.edm = 3e-7;
  m.minimiser.calls = 812;
  m.derived = {{"I2", 0, 29.9, 0.4, {}}, {"tau_mean", 2, 0.217, 0.001, {}}};
  m.warnings = {"parameter 2 tau1 ended at its lower limit 0.05: its error is not meaningful"};
  return m;
}

void expectKeys(const json& object, const std::vector<std::string>& keys, const std::string& where) {
  for (const std::string& key : keys) EXPECT_TRUE(object.contains(key)) << where << " lacks " << key;
}

TEST(ResultsJson, KeysScriptsRelyOnSurviveARoundTrip) {
  const MemberSummary member = sampleMember();
  const json document = json::parse(runJson({"1.0", "kestor.ini"}, {member}).dump());
  expectKeys(document, {"program", "version", "control_file", "objective", "members"}, "run");
  EXPECT_EQ(document["program"], "kestor");
  EXPECT_EQ(document["control_file"], "kestor.ini");
  EXPECT_EQ(document["objective"], "pearson");
  ASSERT_EQ(document["members"].size(), 1u);
  const json& m = document["members"][0];
  expectKeys(m,
             {"member", "status", "failure", "fcn", "edm", "calls", "spectra", "parameters", "derived",
              "correlation"},
             "member");
  EXPECT_EQ(m["member"], 3);
  EXPECT_EQ(m["status"], "failed");
  EXPECT_EQ(m["failure"], "MIGRAD did not converge");
  EXPECT_EQ(m["fcn"].get<double>(), 890.7);
  EXPECT_EQ(m["calls"], 812);

  ASSERT_EQ(m["spectra"].size(), 2u);
  const json& s = m["spectra"][0];
  expectKeys(s,
             {"name", "first", "last", "total_counts", "chi2_per_dof", "chi2_per_dof_error", "dof",
              "residual_autocorrelation", "runs_z"},
             "spectrum");
  EXPECT_EQ(s["name"], "a, \"1\".dat");
  EXPECT_EQ(s["first"], 100);
  // Full precision: the parsed numbers are the very doubles written.
  EXPECT_EQ(s["chi2_per_dof"].get<double>(), 0.1 + 0.2);
  EXPECT_EQ(s["residual_autocorrelation"].get<double>(), 1.0 / 3.0);
  EXPECT_TRUE(m["spectra"][1]["chi2_per_dof"].is_null());

  ASSERT_EQ(m["parameters"].size(), 3u);
  for (const json& p : m["parameters"]) {
    expectKeys(p,
               {"number", "name", "value", "error", "minos_lower", "minos_upper", "fixed", "at_limit",
                "lower", "upper"},
               "parameter");
  }
  const json& bcg = m["parameters"][0];
  EXPECT_EQ(bcg["value"].get<double>(), 20.331234567891234);
  EXPECT_TRUE(bcg["minos_lower"].is_null());
  EXPECT_TRUE(bcg["lower"].is_null());
  const json& tau = m["parameters"][1];
  EXPECT_EQ(tau["minos_lower"].get<double>(), -0.0011);
  EXPECT_EQ(tau["upper"].get<double>(), 0.5);
  EXPECT_EQ(m["parameters"][2]["fixed"], true);

  ASSERT_EQ(m["derived"].size(), 2u);
  expectKeys(m["derived"][0], {"name", "spectrum", "value", "error"}, "derived");
  EXPECT_TRUE(m["derived"][0]["spectrum"].is_null());
  EXPECT_EQ(m["derived"][1]["spectrum"], 2);

  const json& correlation = m["correlation"];
  EXPECT_EQ(correlation["names"], json({"bcg(1)", "tau1"}));
  ASSERT_EQ(correlation["matrix"].size(), 2u);
  EXPECT_EQ(correlation["matrix"][0][0].get<double>(), 1.0);
  EXPECT_NEAR(correlation["matrix"][0][1].get<double>(), 0.5, 1e-15);
  EXPECT_EQ(m["warnings"].size(), 1u);
}

// The file written after every member of a sequence: the same bytes as the whole document, the
// run's objective the first member's, non-ASCII names escaped as in the document.
TEST(ResultsJson, TheTextGrownMemberByMemberIsTheWholeDocument) {
  const RunDescription run{"1.0", "ordner/\u00e4.ini"};
  std::vector<MemberSummary> members;
  RunJsonText grown(run);
  EXPECT_EQ(grown.text(), runJson(run, members).dump());
  for (int k = 0; k < 3; ++k) {
    MemberSummary member = sampleMember();
    member.member = k;
    member.objective = k == 0 ? "poisson" : "pearson";
    member.minimiser.fcn = k == 2 ? std::nan("") : 890.7 + k;
    members.push_back(member);
    grown.add(member);
    EXPECT_EQ(grown.text(), runJson(run, members).dump()) << k;
  }
}

TEST(MembersTable, HeaderAndOneQuotedRowPerMember) {
  MemberSummary first = sampleMember();
  first.member = 0;
  MemberSummary second = sampleMember();
  second.member = 1;
  second.status = "ok";
  std::istringstream table(membersTable({first, second}));
  std::vector<std::string> lines;
  for (std::string line; std::getline(table, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  // Identifiers for columns; MINOS errors where MINOS ran; the derived quantities after the parameters.
  EXPECT_EQ(lines[0],
            "member,spectrum_1,spectrum_2,"
            "bcg_1,bcg_1_error,bcg_1_minos_lower,bcg_1_minos_upper,bcg_1_fixed,"
            "tau1,tau1_error,tau1_minos_lower,tau1_minos_upper,tau1_fixed,"
            "taus1,taus1_error,taus1_minos_lower,taus1_minos_upper,taus1_fixed,"
            "I2,I2_error,tau_mean_2,tau_mean_2_error,chi2_per_dof_1,chi2_per_dof_2,chi2_per_dof_total,status");
  // The shortest numbers that read back as the same doubles (0.2171, not 0.21709999999999999).
  EXPECT_EQ(lines[2],
            "1,\"a, \"\"1\"\".dat\",b.dat,20.331234567891233,0.16,,,0,0.2171,0.16,-0.0011,0.0012,0,"
            "20.331234567891233,0.16,,,1,29.9,0.4,0.217,0.001,0.30000000000000004,,,ok");
}

// Report names become identifiers; names that meet are told apart; the control file's names are
// used where the definition is not known.
TEST(MembersTable, ColumnNamesAreDistinctIdentifiers) {
  MemberSummary member = sampleMember();
  member.identities = {{"bcg(1)", 1, "background"}, {"I1", 0, "intensity"}, {"I1", 0, "intensity"}};
  member.derived = {{"I1_2", 0, 1.0, 0.1, {}}};
  const std::string head = membersTableHead(member);
  EXPECT_NE(head.find(",bcg_1,"), std::string::npos) << head;
  EXPECT_NE(head.find(",I1,"), std::string::npos) << head;
  EXPECT_NE(head.find(",I1_2,"), std::string::npos) << head;
  EXPECT_NE(head.find(",I1_2_2,I1_2_2_error,"), std::string::npos) << head;  // the derived I1_2 meets I1_2
  std::set<std::string> names;
  std::istringstream fields(head.substr(0, head.size() - 1));
  for (std::string name; std::getline(fields, name, ',');) EXPECT_TRUE(names.insert(name).second) << name;
}

const std::string goldenFit = "tests/output/data/golden_fit/";

void copyGoldenFit(const TempDir& dir) {
  for (const char* name : {"kestor.ini", "a.dat", "b.dat"}) {
    std::filesystem::copy_file(test::sourcePath(goldenFit + name), dir / name);
  }
}

// The lines of the report, the summary, kestor.json and kestor.csv of one fit tell the same.
TEST(ResultsFiles, JsonTableAndSummaryAgreeWithTheReport) {
  TempDir dir;
  copyGoldenFit(dir);
  const test::CommandResult run = test::runKestor(dir.path(), "-b");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const std::string results = readFile(dir / "kestor.res");
  const json document = json::parse(readFile(dir / "kestor.json"));
  ASSERT_EQ(document["members"].size(), 1u);
  const json& member = document["members"][0];
  EXPECT_EQ(member["status"], "ok");

  const std::map<int, test::ReportedParameter> reported = test::reportedParameters(results);
  ASSERT_EQ(reported.size(), member["parameters"].size());
  for (const json& p : member["parameters"]) {
    const test::ReportedParameter& line = reported.at(p["number"].get<int>());
    EXPECT_NEAR(p["value"].get<double>(), line.value, 6e-5) << line.label;
    EXPECT_NEAR(p["error"].get<double>(), line.error, 6e-6) << line.label;
  }
  const std::vector<double> chi2 = test::chi2PerDof(results);
  ASSERT_EQ(chi2.size(), 2u);
  for (std::size_t s = 0; s < 2; ++s) {
    EXPECT_NEAR(member["spectra"][s]["chi2_per_dof"].get<double>(), chi2[s], 1e-6);
  }
  // All spectra together: their chi-squares over their channels less the free parameters once.
  int channels = 0;
  double chi2Sum = 0.0;
  for (std::size_t s = 0; s < 2; ++s) {
    const json& spectrum = member["spectra"][s];
    channels += spectrum["last"].get<int>() - spectrum["first"].get<int>() + 1;
    chi2Sum += spectrum["chi2_per_dof"].get<double>() * spectrum["dof"].get<int>();
  }
  const int free = static_cast<int>(member["correlation"]["names"].size());
  EXPECT_EQ(member["dof_total"], channels - free);
  EXPECT_NEAR(member["chi2_per_dof_total"].get<double>(), chi2Sum / (channels - free), 1e-12);
  EXPECT_NE(results.find(formatText("\nall spectra chi2 per degree of freedom: %10.6f over %d degrees of freedom\n",
                                    chi2Sum / (channels - free), channels - free)),
            std::string::npos);
  // The resolution function's total FWHM and the time zero in ns, as the report gives them in
  // channels and the calibration.
  EXPECT_EQ(member["calibration_ns"].get<double>(), 0.025);
  for (int s = 1; s <= 2; ++s) {
    const std::string key = formatText("spectrum %d RF total FWHM: ", s);
    const std::size_t fwhm = results.rfind(key);
    ASSERT_NE(fwhm, std::string::npos) << key;
    const json& spectrum = member["spectra"][s - 1];
    EXPECT_NEAR(spectrum["rf_total_fwhm_ns"].get<double>(), std::stod(results.substr(fwhm + key.size())), 6e-7);
    const json* t0 = nullptr;
    for (const json& p : member["parameters"]) {
      if (p["role"] == "time_zero" && (p["spectrum"].is_null() || p["spectrum"] == s)) t0 = &p;
    }
    ASSERT_NE(t0, nullptr);
    EXPECT_DOUBLE_EQ(spectrum["t0_ns"].get<double>(), (*t0)["value"].get<double>() * 0.025);
    EXPECT_DOUBLE_EQ(spectrum["t0_ns_error"].get<double>(), (*t0)["error"].get<double>() * 0.025);
  }
  // The report's derived last intensity, "      I2          26.30551", now with an error.
  const std::size_t at = results.find("\n      I2          ");
  ASSERT_NE(at, std::string::npos);
  const double reportedI2 = std::stod(results.substr(at + 19, 9));
  const json& i2 = member["derived"][0];
  EXPECT_EQ(i2["name"], "I2");
  EXPECT_NEAR(i2["value"].get<double>(), reportedI2, 6e-6);
  EXPECT_NEAR(i2["error"].get<double>(), reported.at(12).error, 1e-3);  // 100 - I1: the error of I1
  // The summary follows the report and goes to the console as well.
  const std::size_t summary = results.find("\nsummary of the fit\n");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_GT(summary, results.find("spectrum 2 chi2 per degrees of freedom"));
  EXPECT_NE(run.output.find(results.substr(summary)), std::string::npos);

  std::istringstream table(readFile(dir / "kestor.csv"));
  std::string header, row;
  std::getline(table, header);
  std::getline(table, row);
  EXPECT_EQ(header.substr(0, 36), "member,spectrum_1,spectrum_2,bcg_1,b");
  EXPECT_EQ(row.substr(0, 14), "0,a.dat,b.dat,");
  EXPECT_EQ(std::stod(row.substr(14)), member["parameters"][0]["value"].get<double>());
  EXPECT_TRUE(row.ends_with(",ok"));
}

// Doubtful fits say so in the summary, on the console and in kestor.json.
TEST(ResultsFiles, WarningsNameTheParameterAtItsLimitAndTheBackgroundOverThePeak) {
  struct Case {
    const char* from;
    const char* to;
    const char* warning;
  };
  for (const Case& c : {Case{"11 tau1 0.180 0.005 0.05 0.5 1", "11 tau1 0.140 0.005 0.05 0.15 1",
                             "warning: parameter 11 tau1 ended at its upper limit 0.15"},
                        Case{"10,250\n12,250", "62,250\n64,250",
                             "warning: the background start value of spectrum 1 ('a.dat') is the mean "
                             "of channels 62 .. 91"}}) {
    TempDir dir;
    copyGoldenFit(dir);
    std::string control = readFile(dir / "kestor.ini");
    const std::size_t at = control.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    control.replace(at, std::string(c.from).size(), c.to);
    test::writeFile(dir / "kestor.ini", control);
    const test::CommandResult run = test::runKestor(dir.path(), "-b");
    EXPECT_NE(run.output.find(c.warning), std::string::npos) << run.output;
    EXPECT_NE(readFile(dir / "kestor.res").find(c.warning), std::string::npos);
    const json member = json::parse(readFile(dir / "kestor.json"))["members"][0];
    ASSERT_FALSE(member["warnings"].empty());
    EXPECT_EQ("warning: " + member["warnings"][0].get<std::string>().substr(0, 40),
              std::string(c.warning).substr(0, 49));
  }
}

// A sessions sequence estimates the background once, from member 0: the warning follows that
// estimate, not the channels of a later member's own spectrum. Member 1's first spectrum is
// member 0's moved 60 channels later, so its own channels 62 .. 91 hold only background.
TEST(ResultsFiles, TheBackgroundWarningOfALaterMemberJudgesTheEstimateItStartedFrom) {
  TempDir dir;
  copyGoldenFit(dir);
  std::string control = readFile(dir / "kestor.ini");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"a.dat\nb.dat", "a*.dat\nb*.dat"},
                                 {"10,250\n12,250", "62,250\n12,250"}}) {
    const std::size_t at = control.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    control.replace(at, from.size(), to);
  }
  test::writeFile(dir / "kestor.ini", control);
  std::vector<std::string> counts;
  std::istringstream lines(readFile(dir / "a.dat"));
  for (std::string line; std::getline(lines, line);) counts.push_back(line);
  std::string moved;
  for (std::size_t j = 0; j < counts.size(); ++j) moved += counts[j < 60 ? j : j - 60] + "\n";
  std::filesystem::rename(dir / "a.dat", dir / "a0.dat");
  test::writeFile(dir / "a1.dat", moved);
  std::filesystem::copy_file(dir / "b.dat", dir / "b0.dat");
  std::filesystem::rename(dir / "b.dat", dir / "b1.dat");

  test::runKestor(dir.path(), "-b");  // member 1's fit may fail from member 0's start values
  const json members = json::parse(readFile(dir / "kestor.json"))["members"];
  ASSERT_EQ(members.size(), 2u);
  for (int m = 0; m < 2; ++m) {
    std::vector<std::string> background;
    for (const json& w : members[m]["warnings"]) {
      if (w.get<std::string>().starts_with("the background")) background.push_back(w);
    }
    ASSERT_EQ(background.size(), 1u) << members[m]["warnings"];
    const std::string expected =
        m == 0 ? "spectrum 1 ('a0.dat') is the mean of channels 62 .. 91, which reach 100%"
               : "spectrum 1 ('a1.dat') is the mean of channels 62 .. 91 of 'a0.dat', the first member's "
                 "spectrum, which reach 100%";
    EXPECT_NE(background[0].find(expected), std::string::npos) << background[0];
  }
}

// One lifetime fitted to a spectrum of two leaves residuals that a chi-square near 1 per degree of
// freedom might hide but the residual tests do not; the right model passes them.
TEST(ResultsFiles, ResidualTestsSeparateATooSimpleModelFromTheRightOne) {
  for (const bool tooSimple : {false, true}) {
    TempDir dir;
    copyGoldenFit(dir);
    if (tooSimple) {
      std::string control = readFile(dir / "kestor.ini");
      const std::string twoComponents =
          "2,0\n11 tau1 0.180 0.005 0.05 0.5 1\n12 I1 65.0 1.0 0 100 1\n"
          "13 tau2 0.380 0.01 0.2 1.0 1\n";
      const std::size_t at = control.find(twoComponents);
      ASSERT_NE(at, std::string::npos);
      control.replace(at, twoComponents.size(), "1,0\n11 tau1 0.250 0.005 0.05 0.9 1\n");
      test::writeFile(dir / "kestor.ini", control);
    }
    ASSERT_EQ(test::runKestor(dir.path(), "-b").exitStatus, 0);
    const json spectra = json::parse(readFile(dir / "kestor.json"))["members"][0]["spectra"];
    for (const json& s : spectra) {
      const double z = s["runs_z"].get<double>();
      const double r = s["residual_autocorrelation"].get<double>();
      if (tooSimple) {
        EXPECT_LT(z, -4.0) << s;
        EXPECT_GT(r, 0.3) << s;
      } else {
        EXPECT_LT(std::abs(z), 3.0) << s;
        EXPECT_LT(std::abs(r), 0.2) << s;
      }
    }
  }
}

// The last intensity of every set is found where the groups put it: a per-spectrum RF intensity
// of model 3 and a source of two components, each 100 % minus its one fitted intensity.
TEST(ResultsFiles, DerivedIntensitiesFollowTheGroupsOfEverySet) {
  TempDir dir;
  copyGoldenFit(dir);
  std::string control = readFile(dir / "kestor.ini");
  const std::vector<std::pair<std::string, std::string>> replacements{
      {"#RF\n3\n1\n5 RFmu1 0.0 0.0 0 0 1\n6 RFw1 0.250 0.005 0.1 0.5 0\n",
       "#RF\n3\n2\n5 RFmu1 0.0 0.0 0 0 1\n6 RFw1 0.220 0.005 0.1 0.5 0\n7 RFI1 90 1 0 100 0\n"
       "8 RFmu2 0.0 0.0 0 0 1\n9 RFw2 0.5 0.0 0.2 1.0 1\n"},
      {"#source\n1,0\n9 Is 8.0 0.0 0 0 1\n10 taus1 0.385 0.0 0 0 1\n",
       "#source\n2,0\n9 Is 8.0 0.0 0 0 1\n10 taus1 0.385 0.0 0 0 1\n11 Is1 90 1 0 100 1\n"
       "12 taus2 1.5 0.0 0 0 1\n"}};
  for (const auto& [from, to] : replacements) {
    const std::size_t at = control.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    control.replace(at, from.size(), to);
  }
  test::writeFile(dir / "kestor.ini", control);
  ASSERT_NE(test::runKestor(dir.path(), "-b").exitStatus, 1);
  const json member = json::parse(readFile(dir / "kestor.json"))["members"][0];
  std::map<std::string, json> parameters;
  for (const json& p : member["parameters"]) parameters[p["name"].get<std::string>()] = p;
  struct Expected {
    const char* name;
    int spectrum;
    const char* from;
  };
  const std::vector<Expected> expected{
      {"RFI2", 1, "RFI1(1)"}, {"RFI2", 2, "RFI1(2)"}, {"Is2", 0, "Is1"}, {"I2", 0, "I1"}};
  ASSERT_EQ(member["derived"].size(), expected.size() + 1);  // and tau_mean
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const json& q = member["derived"][i];
    const json& p = parameters.at(expected[i].from);
    EXPECT_EQ(q["name"], expected[i].name);
    EXPECT_EQ(q["spectrum"], expected[i].spectrum == 0 ? json(nullptr) : json(expected[i].spectrum));
    EXPECT_NEAR(q["value"].get<double>(), 100.0 - p["value"].get<double>(), 1e-9) << expected[i].from;
    // The covariance's variance of one bounded parameter and its parabolic error differ slightly.
    EXPECT_NEAR(q["error"].get<double>(), p["error"].get<double>(), 0.02 * p["error"].get<double>());
  }
}

// A kestor.json that cannot be replaced (here a folder of that name) ends the run with a message.
TEST(ResultsFiles, AJsonFileThatCannotBeWrittenIsAnError) {
  TempDir dir;
  copyGoldenFit(dir);
  std::filesystem::create_directory(dir / "kestor.json");
  const test::CommandResult run = test::runKestor(dir.path(), "-b");
  EXPECT_EQ(run.exitStatus, 1);
  // Refused before anything is written.
  EXPECT_EQ(run.errors, "kestor: cannot open JSON results file 'kestor.json': Is a directory\n");
  // Nothing of the attempt is left beside the folder.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    entries += entry.path().filename().string().starts_with("kestor.json");
  }
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace kestor
