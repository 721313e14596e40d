#include "input/memory_estimate.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

namespace kestor {

std::size_t channelValueCapacity() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // Unknown memory: the guard of a machine of 4 GB.
  const std::size_t memory = pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize)
                                                       : std::size_t{4} << 30;
  return std::min(memory / bytesPerChannelValue, static_cast<std::size_t>(INT_MAX));
}

}  // namespace kestor
