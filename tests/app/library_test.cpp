// The library entry point: its member records are the program's kestor.json members, its curves
// the curve files' columns, and without writing it leaves every folder as it was.
#include "app/library.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "input/definition.h"
#include "state/failure.h"
#include "test_support.h"

namespace kestor {
namespace {

using nlohmann::ordered_json;
using test::readFile;
using test::runKestor;
using test::TempDir;

std::map<std::string, std::string> filesBelow(const std::filesystem::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), directory).string();
    if (name.rfind(".std", 0) == 0) continue;  // the harness's own capture files
    files[name] = readFile(entry.path());
  }
  return files;
}

using test::copyExample;

FitRun fitIn(const std::filesystem::path& folder, FitRequest request = {}) {
  request.folder = folder.string();
  return fitDefinition(readDefinition((folder / "kestor.ini").string()), request);
}

// The curve file's line k, formatted from the arrays as the program formats it.
std::string curveLine(const CurveArrays& curve, std::size_t k) {
  char text[64];
  std::string line;
  std::snprintf(text, sizeof text, "%6d %10.0lf %14.3lf", static_cast<int>(curve.channel[k]), curve.counts[k],
                curve.fit[k]);
  line = text;
  for (const std::vector<double>& component : curve.components) {
    std::snprintf(text, sizeof text, "%14.3lf", component[k]);
    line += text;
  }
  return line;
}

void expectCurvesOfFile(const CurveArrays& curve, const std::string& file, const std::string& what) {
  std::istringstream lines(file);
  std::string line;
  std::size_t k = 0;
  for (; std::getline(lines, line); ++k) {
    ASSERT_LT(k, curve.channel.size()) << what;
    ASSERT_EQ(curveLine(curve, k), line) << what << " line " << k + 1;
  }
  EXPECT_EQ(k, curve.channel.size()) << what;
}

struct ExampleCase {
  const char* example;
  int members;
};

void PrintTo(const ExampleCase& example, std::ostream* out) { *out << example.example; }

class BundledExample : public testing::TestWithParam<ExampleCase> {};

// The same bits as the program: every member object equal to the program's, the curves those of
// its curve files, and the folder the library fitted in unchanged.
TEST_P(BundledExample, MembersAreTheProgramsAndNothingIsWritten) {
  TempDir programDir, libraryDir;
  copyExample(programDir, GetParam().example);
  const test::CommandResult program = runKestor(programDir.path(), "-b");
  ASSERT_EQ(program.exitStatus, 0) << program.errors;
  const ordered_json written = ordered_json::parse(readFile(programDir / "kestor.json"));

  const std::filesystem::path folder = copyExample(libraryDir, GetParam().example);
  const std::map<std::string, std::string> before = filesBelow(folder);
  for (int threads : {1, 4}) {
    FitRequest request;
    request.threads = threads;
    const FitRun run = fitIn(folder, request);
    EXPECT_EQ(run.exitStatus, 0);
    ASSERT_EQ(static_cast<int>(run.members.size()), GetParam().members);
    ASSERT_EQ(written["members"].size(), run.members.size());
    for (std::size_t m = 0; m < run.members.size(); ++m) {
      EXPECT_EQ(ordered_json::parse(run.members[m].json), written["members"][m])
          << GetParam().example << " member " << m << " at " << threads << " threads";
    }
    // The last member's curves are the curve files the program left.
    const LibraryMember& last = run.members.back();
    for (std::size_t s = 0; s < last.curves.size(); ++s) {
      expectCurvesOfFile(last.curves[s], readFile(programDir / ("kestor.p" + std::to_string(s + 1))),
                         std::string(GetParam().example) + " spectrum " + std::to_string(s + 1));
    }
    // The console is captured, MINUIT's printout with it.
    EXPECT_NE(run.console.find("MIGRAD"), std::string::npos);
    // Nothing was drawn: the toolkit was never loaded.
    EXPECT_EQ(test::mappedLibrary("libQt5"), "");
  }
  EXPECT_EQ(filesBelow(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Library, BundledExample,
                         testing::Values(ExampleCase{"two-spectra", 1}, ExampleCase{"sessions", 5},
                                         ExampleCase{"stm", 1}, ExampleCase{"dtm", 1}),
                         [](const testing::TestParamInfo<ExampleCase>& info) {
                           std::string name = info.param.example;
                           std::erase(name, '-');
                           return name;
                         });

// A list member's object is the one of its copy <base>-f<n>.json; the fit number is a parameter.
TEST(Library, AListSequenceTakesItsFitNumberOrIsRefused) {
  TempDir programDir, libraryDir;
  copyExample(programDir, "list");
  const test::CommandResult program = runKestor(programDir.path(), "-b", "3\n");
  ASSERT_EQ(program.exitStatus, 0) << program.errors;
  const std::filesystem::path folder = copyExample(libraryDir, "list");
  try {
    fitIn(folder);
    ADD_FAILURE() << "a list without its fit number was fitted";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("needs its fit number"), std::string::npos) << failure.what();
  }
  FitRequest request;
  request.fitNumber = 3;
  const FitRun run = fitIn(folder, request);
  ASSERT_EQ(run.members.size(), 3u);
  const char* bases[] = {"scan_steel_e05", "scan_steel_e10", "scan_steel_e20"};
  for (std::size_t m = 0; m < 3; ++m) {
    const ordered_json copy = ordered_json::parse(readFile(programDir / (std::string(bases[m]) + "-f3.json")));
    EXPECT_EQ(ordered_json::parse(run.members[m].json), copy["members"][0]) << "member " << m;
  }
}

// Counts given in memory fit as the files do; wrong counts are refused with what is wrong.
TEST(Library, SpectraGivenInMemoryFitAsTheirFiles) {
  const std::filesystem::path folder = test::sourcePath("examples/two-spectra");
  const Definition definition = readDefinition((folder / "kestor.ini").string());
  FitRequest request;
  request.folder = folder.string();
  const FitRun fromFiles = fitDefinition(definition, request);
  request.spectra = readDefinitionSpectra(definition, folder.string());
  ASSERT_EQ(request.spectra->size(), 2u);
  ASSERT_EQ((*request.spectra)[0].size(), 1024u);
  const FitRun fromMemory = fitDefinition(definition, request);
  ASSERT_EQ(fromMemory.members.size(), 1u);
  EXPECT_EQ(fromMemory.members[0].json, fromFiles.members[0].json);

  const std::vector<std::vector<int>> shortOne{(*request.spectra)[0], std::vector<int>(1000, 5)};
  request.spectra = shortOne;
  EXPECT_THROW(
      {
        try {
          fitDefinition(definition, request);
        } catch (const Failure& failure) {
          EXPECT_STREQ(failure.what(), "spectrum 2 holds 1000 counts, the control file gives 1024 channels");
          throw;
        }
      },
      Failure);
  request.spectra = std::vector<std::vector<int>>{(*request.spectra)[0]};
  EXPECT_THROW(fitDefinition(definition, request), Failure);

  // A sequence reads its members' files.
  const std::filesystem::path sessions = test::sourcePath("examples/sessions");
  EXPECT_TRUE(readDefinitionSpectra(readDefinition((sessions / "kestor.ini").string()), sessions.string()).empty());
}

// Writing runs the program in the control file's folder: the same files as the program's own run
// (but the pictures' creation dates), the members handed back as well.
TEST(Library, WritingWritesTheProgramsFiles) {
  TempDir programDir, libraryDir;
  copyExample(programDir, "sessions");
  ASSERT_EQ(runKestor(programDir.path(), "-b -j 2").exitStatus, 0);
  const std::filesystem::path folder = copyExample(libraryDir, "sessions");
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  FitRequest request;
  request.write = true;
  request.threads = 2;
  const FitRun run = fitIn(folder, request);
  EXPECT_EQ(run.exitStatus, 0);
  ASSERT_EQ(run.members.size(), 5u);
  const ordered_json written = ordered_json::parse(readFile(folder / "kestor.json"));
  for (std::size_t m = 0; m < 5; ++m) EXPECT_EQ(ordered_json::parse(run.members[m].json), written["members"][m]);
  const std::map<std::string, std::string> programFiles = filesBelow(programDir.path());
  const std::map<std::string, std::string> libraryFiles = filesBelow(folder);
  ASSERT_EQ(programFiles.size(), libraryFiles.size());
  for (const auto& [name, bytes] : programFiles) {
    ASSERT_TRUE(libraryFiles.contains(name)) << name;
    if (name.ends_with(".pdf")) continue;  // a PDF names the second it was written in
    EXPECT_TRUE(libraryFiles.at(name) == bytes) << name << " differs";
  }
  EXPECT_NE(run.console.find("finished"), std::string::npos);
  EXPECT_EQ(std::filesystem::current_path(), workingFolder);
}

// The program's failures, with its messages.
TEST(Library, FailuresAreTheProgramsMessages) {
  TempDir dir;
  const std::filesystem::path folder = copyExample(dir, "two-spectra");
  std::filesystem::remove(folder / "spectrum-b.dat");
  try {
    fitIn(folder);
    ADD_FAILURE() << "a missing spectrum was fitted";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("spectrum-b.dat"), std::string::npos) << failure.what();
    EXPECT_EQ(failure.exitStatus(), 1);
  }
}

}  // namespace
}  // namespace kestor
