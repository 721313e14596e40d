// The pictures of a whole sequence, run by the real program: the trend of a sessions or list run,
// the maps of a list whose members have positions, none with -n, named by -p, and none from a run
// that stops or has a single member.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "test_support.h"

namespace kestor {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runKestor;
using test::TempDir;
using test::writeFile;

struct PngSize {
  int width = 0, height = 0;
};

// The size a PNG file's header gives; 0 x 0 for anything that is not a PNG.
PngSize pngSize(const fs::path& file) {
  const std::string bytes = readFile(file);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {};
  const auto word = [&bytes](std::size_t at) {
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

std::string pdfText(const fs::path& pdf) {
  std::string out;
  if (std::FILE* pipe = popen(("pdftotext '" + pdf.string() + "' - 2>&1").c_str(), "r")) {
    std::array<char, 4096> chunk;
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) out.append(chunk.data(), n);
    pclose(pipe);
  }
  return out;
}

fs::path example(const TempDir& dir, const std::string& name) {
  fs::copy(test::sourcePath("examples/" + name), dir.path(), fs::copy_options::recursive);
  return dir.path();
}

// Every file below the folder but the harness's own, by name, PDFs without their date.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files = test::filesBelow(folder);
  std::erase_if(files, [](const auto& file) { return file.first.rfind(".std", 0) == 0; });
  return files;
}

TEST(SequencePictures, ASessionsRunDrawsItsTrendAgainstTheSession) {
  TempDir dir;
  example(dir, "sessions");
  ASSERT_EQ(runKestor(dir.path(), "-b").exitStatus, 0);
  // Seven panels (six free parameters and tau_mean): two columns of four rows.
  const PngSize size = pngSize(dir / "kestor.trend.png");
  EXPECT_EQ(size.width, 1280);
  EXPECT_EQ(size.height, 640);
  const std::string text = pdfText(dir / "kestor.trend.pdf");
  for (const char* label : {"bcg (counts)", "T0 (channel)", "RFw1 (ns)", "tau1 (ns)", "I1 (%)", "tau2 (ns)",
                            "tau_mean (ns)", "session"}) {
    EXPECT_NE(text.find(label), std::string::npos) << label << " in\n" << text;
  }
  // The fixed parameters have no panel, and no member was left out.
  EXPECT_EQ(text.find("taus1"), std::string::npos);
  EXPECT_EQ(text.find("left out"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "kestor.map-tau1.png")) << "sessions have no positions";
}

TEST(SequencePictures, NoneWithMinusNAndNamedByMinusP) {
  TempDir plain, named;
  example(plain, "sessions");
  example(named, "sessions");
  ASSERT_EQ(runKestor(plain.path(), "-n").exitStatus, 0);
  ASSERT_EQ(runKestor(named.path(), "-b -p depth_1").exitStatus, 0);
  EXPECT_FALSE(fs::exists(plain / "kestor.trend.png"));
  EXPECT_FALSE(fs::exists(plain / "kestor.trend.pdf"));
  EXPECT_GT(pngSize(named / "depth_1.trend.png").width, 0);
  EXPECT_TRUE(fs::exists(named / "depth_1.trend.pdf"));
  EXPECT_FALSE(fs::exists(named / "kestor.trend.png"));
}

TEST(SequencePictures, PositionsInTheListAddAMapPerQuantityAndChangeNothingElse) {
  TempDir without, with;
  example(without, "list");
  example(with, "list");
  writeFile(with / "list.txt",
            "2\nscan_steel_e05.dat xy=0,0\nscan_steel_e10.dat xy=1,0\nscan_steel_e20.dat xy=1,1\n");
  ASSERT_EQ(runKestor(without.path(), "-b", "3\n").exitStatus, 0);
  const test::CommandResult run = runKestor(with.path(), "-b", "3\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  std::map<std::string, std::string> before = filesBelow(without.path()), after = filesBelow(with.path());
  for (const char* id : {"bcg", "T0", "RFw1", "tau1", "I1", "tau2", "tau_mean"}) {
    const std::string map = std::string("kestor.map-") + id + ".png";
    const PngSize size = pngSize(with / map);
    EXPECT_EQ(size.width, 960) << map;
    EXPECT_EQ(size.height, 800) << map;
    after.erase(map);
    after.erase(std::string("steel-f3.map-") + id + ".png");
  }
  // Everything else is the same, byte for byte.
  before.erase("list.txt");
  after.erase("list.txt");
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) EXPECT_TRUE(after[name] == bytes) << name << " differs";
  // The run's pictures are kept under the run tag with its list table, as they are.
  EXPECT_EQ(readFile(with / "steel-f3.trend.png"), readFile(with / "kestor.trend.png"));
  EXPECT_EQ(readFile(with / "steel-f3.map-tau_mean.png"), readFile(with / "kestor.map-tau_mean.png"));
  EXPECT_TRUE(fs::exists(without / "steel-f3.trend.pdf"));
  EXPECT_FALSE(fs::exists(without / "steel-f3.map-tau1.png"));
  // The trend of a List run with member folders runs against the energy.
  EXPECT_NE(pdfText(with / "kestor.trend.pdf").find("positron energy (keV)"), std::string::npos);
}

TEST(SequencePictures, NoTrendFromASingleFitAOneMemberSequenceOrARunThatStops) {
  TempDir single, one, stopped;
  example(single, "two-spectra");
  ASSERT_EQ(runKestor(single.path(), "-b").exitStatus, 0);
  EXPECT_FALSE(fs::exists(single / "kestor.trend.png"));

  example(one, "list");
  writeFile(one / "list.txt", "0\nscan_steel_e05.dat\n");
  ASSERT_EQ(runKestor(one.path(), "-b", "3\n").exitStatus, 0);
  EXPECT_FALSE(fs::exists(one / "kestor.trend.png"));

  // A member that cannot be read stops the run: the trend of an earlier run stays as it was.
  example(stopped, "sessions");
  writeFile(stopped / "kestor.trend.png", "earlier");
  fs::remove(stopped / "run3.dat");
  fs::create_directory(stopped / "run3.dat");
  fs::copy_file(stopped / "run4.dat", stopped / "run5.dat");
  EXPECT_EQ(runKestor(stopped.path(), "-b").exitStatus, 1);
  EXPECT_EQ(readFile(stopped / "kestor.trend.png"), "earlier");
  EXPECT_FALSE(fs::exists(stopped / "kestor.trend.pdf"));
}

}  // namespace
}  // namespace kestor
