// Deflate streams made of parts deflated apart, as a PNG's bands are, and the zlib streams of PDF pages.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <zlib.h>

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/deflate.h"
#include "graphics/png_encoder.h"
#include "test_support.h"

namespace {

std::uint32_t adler32Of(const std::string& data) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// qUncompress reads a zlib stream after the size it expects, big-endian: a large one, it stops at the end.
std::string inflated(const std::string& zlib) {
  QByteArray packed(4, '\0');
  packed[0] = 0x7f;
  packed.append(zlib.data(), static_cast<int>(zlib.size()));
  const QByteArray plain = qUncompress(packed);
  return std::string(plain.constData(), static_cast<std::size_t>(plain.size()));
}

std::string noise(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t state = 2463534242u;
  for (char& c : data) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return data;
}

TEST(Deflate, PartsDeflatedApartJoinIntoTheWholeStreamAtEveryLevel) {
  const struct {
    const char* name;
    std::string data;
  } cases[] = {{"one byte", "x"},
               {"incompressible", noise(300000)},
               {"flat", std::string(300000, '\x07')},
               {"text", std::string(5000, 'a') + noise(70000) + std::string(90000, 'b')}};
  for (const auto& c : cases) {
    for (int level = fastestDeflateLevel; level <= strongestDeflateLevel; ++level) {
      // Three parts, the first one empty or short, like the shortest band.
      const std::size_t cut1 = c.data.size() / 7, cut2 = c.data.size() / 2;
      std::string stream("\x78\x01", 2);
      const auto* bytes = reinterpret_cast<const unsigned char*>(c.data.data());
      ASSERT_TRUE(appendDeflated(bytes, cut1, level, false, stream)) << c.name;
      ASSERT_TRUE(appendDeflated(bytes + cut1, cut2 - cut1, level, false, stream)) << c.name;
      ASSERT_TRUE(appendDeflated(bytes + cut2, c.data.size() - cut2, level, true, stream)) << c.name;
      const std::uint32_t adler = adler32Of(c.data);
      for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<char>(adler >> shift));
      EXPECT_EQ(inflated(stream), c.data) << c.name << " level " << level;
      EXPECT_EQ(inflated(zlibStream(c.data, level)), c.data) << c.name << " level " << level;
    }
  }
}

// Bands of a fit picture as the PNG encoder deflates them: 32 filtered rows of 1200 pixels.
std::string plotBand() {
  gzFile file = gzopen(kestor::test::sourcePath("tests/graphics/data/plot-band.gz").c_str(), "rb");
  EXPECT_NE(file, nullptr);
  std::string data;
  if (file == nullptr) return data;
  char buffer[1 << 16];
  for (int got; (got = gzread(file, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<std::size_t>(got));
  gzclose(file);
  return data;
}

struct DeflateJob {
  const std::string* data;
  int level;
  std::string result;
};

void* deflateJob(void* argument) {
  auto& job = *static_cast<DeflateJob*>(argument);
  appendDeflated(reinterpret_cast<const unsigned char*>(job.data->data()), job.data->size(), job.level, false,
                 job.result);
  return nullptr;
}

// Some of igzip's levels choose other matches where their working state lies elsewhere in memory
// (a few windows of about 60 KiB in every few tens of MiB of addresses): other bytes for the same
// picture from one run or thread to the next. The levels the pictures use must not. The state lies
// on the deflating thread's stack; the stacks here step 12 KiB at a time through 48 MiB of
// addresses that the windows seen so far fall into.
TEST(Deflate, TheBytesDoNotDependOnWhereTheDeflateWorks) {
  const std::string band = plotBand();
  ASSERT_EQ(band.size(), 32u * (1 + 3 * 1200));
  constexpr std::size_t stackSize = 256u << 10, step = 12u << 10, span = 48u << 20;
  constexpr std::uintptr_t first = 0x7f0000000000;
  std::vector<int> levels{PngSettings{}.level};
  if (levels.front() != strongestDeflateLevel) levels.push_back(strongestDeflateLevel);  // the PDF's
  for (const int level : levels) {
    std::string reference;
    std::size_t differing = 0, runs = 0;
    for (std::uintptr_t at = first; at < first + span; at += step) {
      void* stack = mmap(reinterpret_cast<void*>(at), stackSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
      if (stack == MAP_FAILED) continue;  // taken by something else
      DeflateJob job{&band, level, {}};
      pthread_attr_t attributes;
      pthread_attr_init(&attributes);
      pthread_attr_setstack(&attributes, stack, stackSize);
      pthread_t thread;
      const int created = pthread_create(&thread, &attributes, deflateJob, &job);
      if (created == 0) pthread_join(thread, nullptr);
      pthread_attr_destroy(&attributes);
      munmap(stack, stackSize);
      ASSERT_EQ(created, 0);
      if (runs++ == 0) reference = job.result;
      differing += job.result != reference ? 1 : 0;
    }
    EXPECT_GT(runs, 1000u);
    EXPECT_EQ(differing, 0u) << "level " << level << ": " << differing << " of " << runs << " differ";
  }
}

}  // namespace
