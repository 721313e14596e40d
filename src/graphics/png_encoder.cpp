/*
 * Turns a picture into a complete PNG file in memory. The image is brought to 32-bit RGB words and
 * split into bands of rows, and each band is filtered, checksummed and deflated into its own Band.
 * Since a task writes to its own Band only, the bands need no lock. Afterwards they are joined
 * strictly from top to bottom behind one zlib header, their checksums are combined into the
 * trailer, and the result is cut into chunks. The output string is first touched once every band
 * has succeeded, so a failure leaves it as it was.
 */
#include "graphics/png_encoder.h"

#include <zlib.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/deflate.h"

namespace {

constexpr int bytesPerPixel = 3;

// Filter types of the PNG format.
enum RowFilter : unsigned char { FilterNone = 0, FilterSub = 1, FilterUp = 2, FilterAverage = 3, FilterPaeth = 4 };

// Most significant byte first, whatever the machine's own order: a width of 800 (0x320) becomes 00
// 00 03 20.
void appendBigEndian(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value >> 24));
  out.push_back(static_cast<char>(value >> 16));
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value));
}

void appendChunk(std::string& out, const char type[4], const unsigned char* data, std::size_t size) {
  appendBigEndian(out, static_cast<std::uint32_t>(size));
  // The CRC covers the type and the data but not the length, so the start is taken after the
  // length is written. It is kept as an offset because the appends below may move the string's
  // buffer.
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(out.data() + start), size + 4);
  appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

// Qt keeps 0xffRRGGBB words; the file wants R, G, B bytes.
void rgbRow(const QRgb* pixels, int width, unsigned char* row) {
  for (int x = 0; x < width; ++x) {
    row[3 * x] = static_cast<unsigned char>(qRed(pixels[x]));
    row[3 * x + 1] = static_cast<unsigned char>(qGreen(pixels[x]));
    row[3 * x + 2] = static_cast<unsigned char>(qBlue(pixels[x]));
  }
}

// Picks the neighbour closest to left + up - upLeft. With 10, 20 and 15 the estimate is 15, so
// upLeft wins. Ties go to left, then up; decoders repeat this choice, so the order of the tests
// must stay.
unsigned char paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up), toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<unsigned char>(left);
  return static_cast<unsigned char>(toUp <= toUpLeft ? up : upLeft);
}

// One row filtered: `out` gets the filter type and the filtered bytes. `prior` is the row above
// (zeros above the first row).
void filterRow(RowFilter filter, const unsigned char* row, const unsigned char* prior, std::size_t size,
               unsigned char* out) {
  out[0] = filter;
  unsigned char* filtered = out + 1;
  for (std::size_t i = 0; i < size; ++i) {
    // Left means the same colour channel one pixel back, three bytes earlier; the first pixel of a
    // row has no such neighbour and uses 0.
    const int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
    const int upLeft = i >= bytesPerPixel ? prior[i - bytesPerPixel] : 0;
    int predicted = 0;
    switch (filter) {
      case FilterNone: break;
      case FilterSub: predicted = left; break;
      case FilterUp: predicted = prior[i]; break;
      case FilterAverage: predicted = (left + prior[i]) / 2; break;
      case FilterPaeth: predicted = paeth(left, prior[i], upLeft); break;
    }
    // The difference wraps modulo 256, which the decoder's addition undoes: 5 predicted as 10 is
    // stored as 251.
    filtered[i] = static_cast<unsigned char>(row[i] - predicted);
  }
}

// The usual heuristic for a filter per row: the one whose bytes, read as signed, sum smallest.
void filterRowAdaptively(const unsigned char* row, const unsigned char* prior, std::size_t size, unsigned char* out,
                         std::vector<unsigned char>& trial) {
  trial.resize(size + 1);
  long best = -1;
  for (RowFilter filter : {FilterNone, FilterSub, FilterUp, FilterAverage, FilterPaeth}) {
    filterRow(filter, row, prior, size, trial.data());
    long sum = 0;
    for (std::size_t i = 1; i <= size; ++i) sum += std::abs(static_cast<signed char>(trial[i]));
    // A negative best means that nothing has been tried yet. The strict comparison keeps the
    // earlier filter on a tie, so equal sums give the same choice every time.
    if (best < 0 || sum < best) {
      best = sum;
      std::copy(trial.begin(), trial.end(), out);
    }
  }
}

RowFilter rowFilter(PngFilter filter) {
  switch (filter) {
    case PngFilter::None: return FilterNone;
    case PngFilter::Sub: return FilterSub;
    case PngFilter::Up: return FilterUp;
    // Adaptive has no single row filter; filterBand handles it before it would call this function.
    case PngFilter::Adaptive: break;
  }
  return FilterNone;
}

// A band of rows filtered and deflated on its own: a raw deflate stream that ends on a byte
// boundary (the last band ends the stream), with the Adler-32 of its filtered bytes.
struct Band {
  std::string bytes;
  // 1 is the Adler-32 of no bytes, the value every such checksum starts from.
  uLong adler = 1;
  // Count of filtered bytes before deflating, which adler32_combine needs to join two checksums.
  uLong length = 0;
  bool deflated = false;
};

// Up or None straight from Qt's words: each byte less the one above it (none above: as it is).
void filterRowUp(RowFilter filter, const QRgb* pixels, const QRgb* above, int width, unsigned char* out) {
  out[0] = filter;
  unsigned char* filtered = out + 1;
  // With zeros above, Up leaves the bytes unchanged, so both filters can share this plain copy.
  if (above == nullptr) {
    rgbRow(pixels, width, filtered);
    return;
  }
  for (int x = 0; x < width; ++x) {
    // The shifted words still carry the higher channels, but the cast keeps the low byte alone,
    // and borrows only travel upwards. So each channel comes out as its own difference modulo 256.
    filtered[3 * x] = static_cast<unsigned char>((pixels[x] >> 16) - (above[x] >> 16));
    filtered[3 * x + 1] = static_cast<unsigned char>((pixels[x] >> 8) - (above[x] >> 8));
    filtered[3 * x + 2] = static_cast<unsigned char>(pixels[x] - above[x]);
  }
}

// The band's rows filtered, each after its filter type byte.
std::vector<unsigned char> filterBand(const QImage& image, const PngSettings& settings, int firstRow, int endRow) {
  const int width = image.width();
  const std::size_t rowSize = bytesPerPixel * static_cast<std::size_t>(width);
  std::vector<unsigned char> filtered((rowSize + 1) * static_cast<std::size_t>(endRow - firstRow));
  const auto pixelsOf = [&image](int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };
  const auto outputOf = [&](int y) { return filtered.data() + (rowSize + 1) * static_cast<std::size_t>(y - firstRow); };
  if (settings.filter == PngFilter::Up || settings.filter == PngFilter::None) {
    const RowFilter filter = rowFilter(settings.filter);
    for (int y = firstRow; y < endRow; ++y) {
      // The test is y > 0 and not y > firstRow: a decoder sees one continuous picture, so the
      // first row of a later band must be predicted from the last row of the band before it.
      filterRowUp(filter, pixelsOf(y), filter == FilterUp && y > 0 ? pixelsOf(y - 1) : nullptr, width, outputOf(y));
    }
    return filtered;
  }
  std::vector<unsigned char> prior(rowSize, 0), row(rowSize), trial;
  // Same rule for the byte-wise filters: a band further down starts from the unfiltered row just
  // above it, not from zeros.
  if (firstRow > 0) rgbRow(pixelsOf(firstRow - 1), width, prior.data());
  for (int y = firstRow; y < endRow; ++y) {
    rgbRow(pixelsOf(y), width, row.data());
    if (settings.filter == PngFilter::Adaptive) {
      filterRowAdaptively(row.data(), prior.data(), rowSize, outputOf(y), trial);
    } else {
      filterRow(rowFilter(settings.filter), row.data(), prior.data(), rowSize, outputOf(y));
    }
    // The unfiltered row becomes the next one's prior; the old buffer is overwritten on the next
    // pass.
    std::swap(prior, row);
  }
  return filtered;
}

void encodeBand(const QImage& image, const PngSettings& settings, int firstRow, int endRow, Band& band) {
  const std::vector<unsigned char> filtered = filterBand(image, settings, firstRow, endRow);
  band.length = static_cast<uLong>(filtered.size());
  // Taken over the filtered bytes, not the deflated ones, because a zlib trailer describes the
  // decompressed data.
  band.adler = adler32_z(1, filtered.data(), filtered.size());
  band.deflated = appendDeflated(filtered.data(), filtered.size(), settings.level, endRow == image.height(),
                                 band.bytes);
}

// The zlib header's level field (fastest, fast, default, best) for an igzip level.
unsigned char zlibHeaderFlags(int level) {
  // Levels 0 and 1 share field 0. The low bits then make the two header bytes, read as one number,
  // a multiple of 31. For level 3 the flags are 128, 30848 leaves 3, so 28 is added and the byte
  // is 0x9C. The outer remainder turns an addition of 31 into 0.
  const int field = level <= 1 ? 0 : level - 1;
  const int flags = field << 6;
  return static_cast<unsigned char>(flags + (31 - (0x78 * 256 + flags) % 31) % 31);
}

}  // namespace

bool encodePng(const QImage& picture, const PngSettings& settings, std::string& png, std::string& error) {
  if (picture.isNull()) {
    error = "empty picture";
    return false;
  }
  // The row functions read scan lines as QRgb words, so any other pixel format has to be converted
  // first.
  const QImage image = picture.format() == QImage::Format_RGB32 ? picture
                                                                 : picture.convertToFormat(QImage::Format_RGB32);
  // Rounded up so that a shorter last band is counted: 100 rows give 131 / 32 = 4 bands, the last
  // one holding rows 96 to 99.
  const int bandCount = (image.height() + pngRowsPerBand - 1) / pngRowsPerBand;
  std::vector<Band> bands(static_cast<std::size_t>(bandCount));
  const auto encodeOne = [&](int b) {
    encodeBand(image, settings, b * pngRowsPerBand, std::min((b + 1) * pngRowsPerBand, image.height()),
               bands[static_cast<std::size_t>(b)]);
  };
  // The vector has its final size before this call, so references to its elements stay valid while
  // the bands run. All of them must be done when it returns, as the loop below reads them.
  settings.threads.forEach(bandCount, encodeOne);

  std::string stream;
  stream.push_back(0x78);  // deflate, 32 KiB window
  stream.push_back(static_cast<char>(zlibHeaderFlags(std::clamp(settings.level, fastestDeflateLevel,
                                                                 strongestDeflateLevel))));
  uLong adler = 1;
  for (const Band& band : bands) {
    if (!band.deflated) {
      error = "out of memory";
      return false;
    }
    stream += band.bytes;
    // The order matters: the combined value is that of the earlier bytes followed by this band's,
    // exactly as they lie in the stream.
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
  }
  appendBigEndian(stream, static_cast<std::uint32_t>(adler));

  png.assign("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  appendBigEndian(header, static_cast<std::uint32_t>(image.width()));
  appendBigEndian(header, static_cast<std::uint32_t>(image.height()));
  header += std::string{8, 2, 0, 0, 0};  // 8-bit RGB, deflate, adaptive filtering, not interlaced
  appendChunk(png, "IHDR", reinterpret_cast<const unsigned char*>(header.data()), header.size());
  // The resolution Qt writes for screen pictures (96 dpi), so viewers show the same size.
  const auto perMetre = static_cast<std::uint32_t>(image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 3780);
  std::string resolution;
  appendBigEndian(resolution, perMetre);
  appendBigEndian(resolution, perMetre);
  resolution.push_back(1);  // per metre
  appendChunk(png, "pHYs", reinterpret_cast<const unsigned char*>(resolution.data()), resolution.size());
  constexpr std::size_t chunkSize = 1 << 18;
  // Chunk borders need not match band borders, because a decoder joins the data of consecutive
  // IDAT chunks. A stream of 300000 bytes gives chunks of 262144 and 37856.
  for (std::size_t at = 0; at < stream.size(); at += chunkSize) {
    appendChunk(png, "IDAT", reinterpret_cast<const unsigned char*>(stream.data()) + at,
                std::min(chunkSize, stream.size() - at));
  }
  appendChunk(png, "IEND", nullptr, 0);
  return true;
}
