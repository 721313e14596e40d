// Deflate streams made of parts deflated apart, as a PNG's bands are, and the zlib streams of PDF pages.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/deflate.h"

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

}  // namespace
