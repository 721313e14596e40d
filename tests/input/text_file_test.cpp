#include "input/text_file.h"

#include <gtest/gtest.h>

#include <string>

#include "input/control_reader.h"
#include "state/failure.h"
#include "test_support.h"

namespace kestor {
namespace {

const std::string mark = "\xEF\xBB\xBF";

TEST(TextFile, AByteOrderMarkAtTheStartIsDropped) {
  test::TempDir dir;
  test::writeFile(dir / "a.dat", mark + "29\n30\n");
  EXPECT_EQ(readTextFile((dir / "a.dat").string(), "spectrum"), "29\n30\n");
  // Only at the start: elsewhere the bytes are text like any other.
  test::writeFile(dir / "b.dat", "29\n" + mark + "30\n");
  EXPECT_EQ(readTextFile((dir / "b.dat").string(), "spectrum"), "29\n" + mark + "30\n");
  // The control file's first record is then read as it stands.
  test::writeFile(dir / "c.ini", mark + "2,0\n");
  ControlReader reader = ControlReader::open((dir / "c.ini").string());
  EXPECT_EQ(reader.readIntPair("number of spectra, type of spectra").first, 2);
}

TEST(TextFile, OnlyRegularFilesAreRead) {
  test::TempDir dir;
  const std::string folder = dir.path().string();
  try {
    readTextFile(folder, "spectrum");
    FAIL() << "a folder was read";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "cannot open spectrum file '" + folder + "': Is a directory");
  }
  EXPECT_THROW(readTextFile("/dev/zero", "spectrum"), Failure);
}

}  // namespace
}  // namespace kestor
