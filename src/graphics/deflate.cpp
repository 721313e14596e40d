#include "graphics/deflate.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// The working memory a level wants, zeroed for every stream: what an earlier stream left in the
// hash tables must not choose this stream's matches, or the bytes would depend on which thread
// deflated what before. Made afresh rather than kept per thread: this file lives in a library the
// program opens at run time, where thread-local storage is dynamic and costs more than it saves.
std::vector<unsigned char> levelBuffer(int level) {
  static constexpr std::size_t sizes[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                          ISAL_DEF_LVL3_DEFAULT};
  return std::vector<unsigned char>(sizes[level], 0);
}

// One whole deflate, raw or zlib-wrapped, appended to `out`.
bool deflateInto(const unsigned char* data, std::size_t size, int level, bool last, std::uint16_t wrapper,
                 std::string& out) {
  level = std::clamp(level, fastestDeflateLevel, strongestDeflateLevel);
  std::vector<unsigned char> work = levelBuffer(level);
  // Incompressible data grows by a stored block's header per 64 KiB at most.
  std::size_t room = size + size / 16 + ISAL_DEF_MAX_HDR_SIZE + 64;
  for (int attempt = 0; attempt < 2; ++attempt, room *= 2) {
    const std::size_t start = out.size();
    out.resize(start + room);
    isal_zstream stream{};  // the stateless init leaves fields (hist_bits) unset
    isal_deflate_stateless_init(&stream);
    stream.level = static_cast<std::uint32_t>(level);
    stream.level_buf = work.data();
    stream.level_buf_size = static_cast<std::uint32_t>(work.size());
    stream.gzip_flag = wrapper;
    stream.end_of_stream = last ? 1 : 0;
    stream.flush = last ? NO_FLUSH : FULL_FLUSH;
    stream.next_in = const_cast<std::uint8_t*>(data);
    stream.avail_in = static_cast<std::uint32_t>(size);
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data() + start);
    stream.avail_out = static_cast<std::uint32_t>(room);
    const int status = isal_deflate_stateless(&stream);
    if (status == COMP_OK) {
      out.resize(start + stream.total_out);
      return true;
    }
    out.resize(start);
    if (status != STATELESS_OVERFLOW) return false;
  }
  return false;
}

}  // namespace

bool appendDeflated(const unsigned char* data, std::size_t size, int level, bool last, std::string& out) {
  return deflateInto(data, size, level, last, IGZIP_DEFLATE, out);
}

std::string zlibStream(const std::string& data, int level) {
  std::string out;
  if (!deflateInto(reinterpret_cast<const unsigned char*>(data.data()), data.size(), level, true, IGZIP_ZLIB, out)) {
    throw std::bad_alloc();
  }
  return out;
}
