/*
 * Encodes a QImage as an 8-bit RGB PNG in memory with libspng. The picture is brought to one pixel
 * format, the context is given its options and header, and the rows are then fed in from top to
 * bottom. One status value runs through all the steps, so the first failure skips the rest and
 * supplies the error text. png is assigned only on success.
 */
#include "graphics/png_encoder.h"

#include <spng.h>

#include <QImage>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

int filterChoice(PngFilter filter) {
  switch (filter) {
    case PngFilter::None: return SPNG_FILTER_CHOICE_NONE;
    case PngFilter::Sub: return SPNG_FILTER_CHOICE_SUB;
    case PngFilter::Up: return SPNG_FILTER_CHOICE_UP;
    case PngFilter::Adaptive: return SPNG_FILTER_CHOICE_ALL;
  }
  // Reached only by a value outside the named filters.
  return SPNG_FILTER_CHOICE_ALL;
}

struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

}  // namespace

bool encodePng(const QImage& picture, const PngSettings& settings, std::string& png, std::string& error) {
  if (picture.isNull()) {
    error = "empty picture";
    return false;
  }
  // One known layout lets the row loop read 32-bit words directly; a picture already in it is not
  // converted.
  const QImage image = picture.format() == QImage::Format_RGB32 ? picture
                                                                 : picture.convertToFormat(QImage::Format_RGB32);
  // The deleter frees the context on every return below.
  std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) {
    error = "out of memory";
    return false;
  }
  spng_ctx* ctx = context.get();
  spng_ihdr header{};
  header.width = static_cast<uint32_t>(image.width());
  header.height = static_cast<uint32_t>(image.height());
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  // The resolution Qt writes for screen pictures (96 dpi), so viewers show the same size.
  spng_phys resolution{};
  // 96 dots per inch / 0.0254 m is about 3780 dots per metre, used when the image states no
  // resolution.
  resolution.ppu_x = resolution.ppu_y = static_cast<uint32_t>(image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 3780);
  // In PNG, unit 1 means the metre.
  resolution.unit_specifier = 1;
  int status = spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  if (status == 0) status = spng_set_option(ctx, SPNG_FILTER_CHOICE, filterChoice(settings.filter));
  if (status == 0) status = spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, settings.level);
  if (status == 0) status = spng_set_ihdr(ctx, &header);
  if (status == 0) status = spng_set_phys(ctx, &resolution);
  // Progressive mode takes no pixels here, so the image pointer is null; finalizing completes the
  // file after the last row.
  if (status == 0) status = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  // Rows one at a time: Qt keeps 0xffRRGGBB words, the file wants R, G, B bytes.
  std::vector<unsigned char> row(3 * static_cast<size_t>(image.width()));
  for (int y = 0; status == 0 && y < image.height(); ++y) {
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // The word 0xff204060 becomes the bytes 20, 40, 60 in hex; the top byte is dropped.
      row[3 * x] = static_cast<unsigned char>(qRed(pixels[x]));
      row[3 * x + 1] = static_cast<unsigned char>(qGreen(pixels[x]));
      row[3 * x + 2] = static_cast<unsigned char>(qBlue(pixels[x]));
    }
    status = spng_encode_row(ctx, row.data(), row.size());
  }
  // The last row reports end of image rather than 0, and that is success.
  if (status == SPNG_EOI) status = 0;
  if (status != 0) {
    error = spng_strerror(status);
    return false;
  }
  size_t size = 0;
  void* buffer = spng_get_png_buffer(ctx, &size, &status);
  if (buffer == nullptr) {
    error = spng_strerror(status);
    return false;
  }
  png.assign(static_cast<const char*>(buffer), size);
  // The buffer now belongs to the caller and came from malloc, so it is freed once copied.
  std::free(buffer);
  return true;
}
