// Fits of synthetic trapping-model spectra with the real program: the spectra are drawn by the
// generator from the truth of each example, fitted with the example's control file, and the
// fitted values must lie within three standard errors of the truth. The continuation file of the
// fit must read back and start at the end point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/dtm_closed_form.h"
#include "test_support.h"

namespace kestor {
namespace {

using test::readFile;
using test::runKestor;
using test::TempDir;

struct TruthValue {
  std::string label;  // as the results report names the parameter
  double value;
};

struct FitCase {
  const char* name;
  const char* example;  // folder in the source tree with truth.ini and kestor.ini
  const char* counts;
  const char* seed;
  std::vector<TruthValue> truth;
  // Model-specific checks of a finished run: console, results file, continuation file.
  void (*checkRun)(const std::string& console, const std::string& results,
                   const std::string& continuation);
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

// Runs the generator on truth.ini in `dir`; its spectra replace the committed ones.
int generate(const TempDir& dir, const FitCase& c) {
  const std::string command = "cd '" + dir.path().string() + "' && '" + KESTOR_GENERATOR +
                              "' truth.ini --counts " + c.counts + " --seed " + c.seed;
  return std::system(command.c_str());
}

struct Reported {
  double value = NAN;
  double error = NAN;
};

// The parameter lines "<number> <label> <value> +/- <error> [unit]" of a report.
std::map<std::string, Reported> reportedParameters(const std::string& report) {
  std::map<std::string, Reported> found;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int number = 0;
    std::string label, plusMinus;
    Reported r;
    if (fields >> number >> label >> r.value >> plusMinus >> r.error && plusMinus == "+/-") {
      found[label] = r;
    }
  }
  return found;
}

// The value printed after `prefix` on the last line that starts with it.
double lastValueAfter(const std::string& text, const std::string& prefix) {
  double value = NAN;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) == 0) value = std::stod(line.substr(prefix.size()));
  }
  return value;
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

// The chi-square per degree of freedom of every spectrum, in spectrum order.
std::vector<double> chi2PerDof(const std::string& results) {
  std::vector<double> values;
  for (const std::string& line : linesStartingWith(results, "spectrum ")) {
    if (line.find("chi2 per degrees of freedom") != std::string::npos) {
      values.push_back(std::stod(line.substr(line.find(':') + 1)));
    }
  }
  return values;
}

// The report part of a results file: everything after the echo of the commands.
std::string reportPart(const std::string& results) {
  const std::size_t at = results.find("****************** kestor results");
  return at == std::string::npos ? std::string() : results.substr(at);
}

// The listing after the STM report is the decomposition of the fitted values of spectrum 1, and
// the trapping rate read from one line for both spectra comes back as one line per spectrum.
void checkSimpleTrappingRun(const std::string&, const std::string& results,
                            const std::string& continuation) {
  const std::map<std::string, Reported> fitted = reportedParameters(reportPart(results));
  const double tauB = fitted.at("tauB").value;
  const double tauD = fitted.at("tauD1").value;
  const double kappa = fitted.at("KD1(1)").value;
  const std::vector<std::string> listing = linesStartingWith(results, "tau");
  ASSERT_EQ(listing.size(), 2u) << results;
  double tau1 = 0, i1 = 0, tau2 = 0, i2 = 0;
  ASSERT_EQ(std::sscanf(listing[0].c_str(), "tau1 = %lf I1 = %lf", &tau1, &i1), 2) << listing[0];
  ASSERT_EQ(std::sscanf(listing[1].c_str(), "tau2 = %lf I2 = %lf", &tau2, &i2), 2) << listing[1];
  // The printed fitted values carry five decimals.
  EXPECT_NEAR(tau1, 1.0 / (1.0 / tauB + kappa), 2e-5);
  EXPECT_NEAR(tau2, tauD, 1e-5);
  EXPECT_NEAR(i2, 100.0 * kappa / (1.0 / tauB - 1.0 / tauD + kappa), 5e-3);
  EXPECT_NEAR(i1 + i2, 100.0, 1e-4);
  EXPECT_EQ(linesStartingWith(continuation, "12 KD1 ").size(), 1u) << continuation;
  EXPECT_EQ(linesStartingWith(continuation, "13 KD1 ").size(), 1u) << continuation;
  for (const std::string& line : linesStartingWith(continuation, "1")) {
    if (line.find(" KD1 ") != std::string::npos) {
      EXPECT_TRUE(line.ends_with("  -1")) << line;
    }
  }
}

// The DTM report's derived values belong to the fitted grain radius (delta 1 nm, D+ 1 cm^2/s and
// nuD 3e-4 m^2/s in both examples), and the listing before the fit ends renormalised to 100 %.
void checkDiffusionTrappingRun(const std::string& console, const std::string& results,
                               const std::string&) {
  const std::map<std::string, Reported> fitted = reportedParameters(reportPart(results));
  const double R = fitted.at("R").value;
  const double roD = fitted.at("roD").value;
  const double alfa = roD * 3e-4 * 1e14 * 1.0 * 1e-9 * R * 1e-9 / (1.0 * 1e-4);
  const double eta = 1.0 - std::pow(R / (R + 1.0), 3);
  EXPECT_NEAR(lastValueAfter(console, "alfa = "), alfa, 2e-6);
  EXPECT_NEAR(lastValueAfter(console, "eta = "), eta, 2e-6);
  EXPECT_NEAR(lastValueAfter(results, "mean dislocation density: "), roD * eta, 2e-5);
  // The summary gives the same with errors; the intensities of the decomposition add up to 100 %.
  EXPECT_NEAR(lastValueAfter(results, "      alfa "), alfa, 2e-6);
  EXPECT_NEAR(lastValueAfter(results, "      eta "), eta, 2e-6);
  EXPECT_NEAR(lastValueAfter(results, "      roD_mean "), roD * eta, 2e-5);
  double total = lastValueAfter(results, "      I_free ") + lastValueAfter(results, "      I_disl ");
  if (results.find("\n      I_vac ") != std::string::npos) total += lastValueAfter(results, "      I_vac ");
  EXPECT_NEAR(total, 100.0, 1e-3);
  const std::string meanLine = linesStartingWith(results, "      tau_mean ").at(0);
  double mean = 0.0, meanError = 0.0;
  ASSERT_EQ(std::sscanf(meanLine.c_str(), " tau_mean %lf %lf", &mean, &meanError), 2) << meanLine;
  DtmSeriesInput in;
  in.tauB = fitted.at("tauB").value;
  in.tauD = fitted.at("tauD").value;
  in.R = R;
  const bool vacancies = fitted.count("KV") == 1;
  in.tauV = vacancies ? fitted.at("tauV").value : 0.1;
  in.KV = vacancies ? fitted.at("KV").value : 0.0;
  in.eta = eta;
  in.alfa = alfa;
  in.diffusionCoefficient = 1.0;
  // The printed parameters carry five decimals.
  EXPECT_NEAR(mean, test::closedFormMeanLifetime(in), 2e-5);
  EXPECT_GT(meanError, 0.0);
  const std::size_t renormalised = console.find("after renormalization .......\n");
  ASSERT_NE(renormalised, std::string::npos);
  EXPECT_LT(renormalised, console.find("**MIGRAD"));
  EXPECT_NE(console.find("total intensity: 100.000000 %\n", renormalised), std::string::npos);
}

// One fit per example, shared by the tests of that example.
struct FitRun {
  TempDir dir;
  int generatorStatus = -1;
  test::CommandResult run;
  std::string results;
  std::string continuation;
};

const FitRun& fitOf(const FitCase& c) {
  static std::map<std::string, std::unique_ptr<FitRun>> runs;
  std::unique_ptr<FitRun>& slot = runs[c.name];
  if (!slot) {
    slot = std::make_unique<FitRun>();
    FitRun& f = *slot;
    for (const char* name : {"truth.ini", "kestor.ini"}) {
      std::filesystem::copy_file(test::sourcePath(std::string(c.example) + "/" + name), f.dir / name);
    }
    f.generatorStatus = generate(f.dir, c);
    if (f.generatorStatus == 0) {
      f.run = runKestor(f.dir.path(), "-b");
      f.results = readFile(f.dir / "kestor.res");
      f.continuation = readFile(f.dir / "kestor.cnt");
    }
  }
  return *slot;
}

class TrappingFit : public ::testing::TestWithParam<FitCase> {
 protected:
  void SetUp() override {
    const FitRun& f = fitOf(GetParam());
    ASSERT_EQ(f.generatorStatus, 0);
    ASSERT_EQ(f.run.exitStatus, 0) << f.run.output << f.run.errors;
    dir = &f.dir;
    console = f.run.output;
    results = f.results;
    continuation = f.continuation;
  }

  const TempDir* dir = nullptr;
  std::string console;
  std::string results;
  std::string continuation;
};

TEST_P(TrappingFit, ReportListingAndContinuationLinesFollowTheFit) {
  GetParam().checkRun(console, results, continuation);
}

TEST_P(TrappingFit, RecoversTheTruthWithinThreeStandardErrors) {
  const std::map<std::string, Reported> fitted = reportedParameters(reportPart(results));
  for (const TruthValue& truth : GetParam().truth) {
    const auto it = fitted.find(truth.label);
    ASSERT_NE(it, fitted.end()) << truth.label << " missing in\n" << results;
    const Reported& r = it->second;
    EXPECT_GT(r.error, 0.0) << truth.label;
    EXPECT_LT(std::fabs(r.value - truth.value), 3.0 * r.error)
        << truth.label << " = " << r.value << " +/- " << r.error << ", truth " << truth.value;
  }
  for (const double chi2 : chi2PerDof(results)) EXPECT_NEAR(chi2, 1.0, 0.2);
}

// Without commands the continuation file's run evaluates the start values only: its report and
// its goodness of fit must be those of the fit that wrote it.
TEST_P(TrappingFit, ContinuationFileStartsAtTheEndPoint) {
  TempDir again;
  for (const auto& entry : std::filesystem::directory_iterator(dir->path())) {
    if (entry.path().extension() == ".dat") {
      std::filesystem::copy_file(entry.path(), again / entry.path().filename().string());
    }
  }
  const std::size_t commands = continuation.find("#commands\n");
  ASSERT_NE(commands, std::string::npos) << continuation;
  test::writeFile(again / "kestor.cnt", continuation.substr(0, commands + 10));

  const test::CommandResult rerun = runKestor(again.path(), "-b -i kestor.cnt");
  ASSERT_EQ(rerun.exitStatus, 0) << rerun.output << rerun.errors;
  const std::string reread = readFile(again / "kestor.res");
  const std::map<std::string, Reported> fitted = reportedParameters(reportPart(results));
  const std::map<std::string, Reported> started = reportedParameters(reportPart(reread));
  ASSERT_EQ(started.size(), fitted.size()) << reread;
  for (const auto& [label, r] : fitted) {
    // The continuation file holds five decimals.
    EXPECT_NEAR(started.at(label).value, r.value, 1e-5 * (1.0 + std::fabs(r.value))) << label;
  }
  const std::vector<double> chi2Before = chi2PerDof(results);
  const std::vector<double> chi2After = chi2PerDof(reread);
  ASSERT_FALSE(chi2Before.empty());
  ASSERT_EQ(chi2After.size(), chi2Before.size());
  for (std::size_t s = 0; s < chi2Before.size(); ++s) EXPECT_NEAR(chi2After[s], chi2Before[s], 1e-3);
}

const FitCase fitCases[] = {
    {"SimpleTrappingTwoSpectra", "examples/stm", "3000000", "7",
     {{"tauB", 0.160}, {"tauD1", 0.240}, {"KD1(1)", 2.0}, {"KD1(2)", 0.8}, {"RFw1(1)", 0.230}},
     checkSimpleTrappingRun},
    {"DiffusionTrappingDislocations", "examples/dtm", "4000000", "11",
     {{"tauB", 0.160}, {"tauD", 0.240}, {"R", 150.0}, {"RFw1(1)", 0.230}},
     checkDiffusionTrappingRun},
    {"DiffusionTrappingDislocationsAndVacancyClusters", "examples/dtm/two-defect-types", "4000000",
     "6",
     {{"tauB", 0.160}, {"tauD", 0.240}, {"R", 150.0}, {"tauV", 0.500}, {"KV", 2.0},
      {"RFw1(1)", 0.230}},
     checkDiffusionTrappingRun},
};

INSTANTIATE_TEST_SUITE_P(Examples, TrappingFit, ::testing::ValuesIn(fitCases),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

// `text` with its line starting with `prefix` replaced by `line`.
std::string withLine(const std::string& text, const std::string& prefix, const std::string& line) {
  const std::size_t at = text.find("\n" + prefix);
  EXPECT_NE(at, std::string::npos) << prefix;
  if (at == std::string::npos) return text;
  const std::size_t end = text.find('\n', at + 1);
  return text.substr(0, at + 1) + line + text.substr(end);
}

// The bundled spectrum fitted from R = 300 nm with a slow diffusion (D+ = 0.1 cm^2/s) and
// roD = 100: trial points on the way need more than 100 free-positron terms, which once ended the
// run. It completes, on one thread and on eight with the same files.
TEST(DiffusionTrappingLongSeries, TheExampleFitFromACoarseStartCompletes) {
  std::string control = readFile(test::sourcePath("examples/dtm/kestor.ini"));
  control = withLine(control, "10 R ", "10 R    300.0 5.0 10 1000 1");
  control = withLine(control, "11 roD ", "11 roD  100.0 0.0 0 0 1");
  control = withLine(control, "1.0    ! D+", "0.1    ! D+ (cm^2/s)");
  std::string files[2][2];
  for (int i = 0; i < 2; ++i) {
    TempDir dir;
    std::filesystem::copy_file(test::sourcePath("examples/dtm/dtm.dat"), dir / "dtm.dat");
    {
      std::FILE* file = std::fopen((dir / "kestor.ini").c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fwrite(control.data(), 1, control.size(), file);
      std::fclose(file);
    }
    const test::CommandResult run = runKestor(dir.path(), i == 0 ? "-b -j 1" : "-b -j 8");
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.output.find("too many free positron components"), std::string::npos);
    files[i][0] = readFile(dir / "kestor.res");
    files[i][1] = readFile(dir / "kestor.cnt");
  }
  EXPECT_TRUE(files[0][0] == files[1][0]);
  EXPECT_TRUE(files[0][1] == files[1][1]);
  const std::map<std::string, Reported> fitted = reportedParameters(reportPart(files[0][0]));
  ASSERT_EQ(fitted.count("R"), 1u) << files[0][0];
  EXPECT_GT(fitted.at("R").value, 10.0);
  EXPECT_LT(fitted.at("R").value, 1000.0);
  const std::vector<double> chi2 = chi2PerDof(files[0][0]);
  ASSERT_EQ(chi2.size(), 1u);
  EXPECT_LT(chi2[0], 1.2);
}

}  // namespace
}  // namespace kestor
