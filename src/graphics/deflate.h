// Deflate by ISA-L's igzip: a plot's picture deflates several times faster than with zlib at its
// fast levels, to the same size. Levels 1 and 2 choose some matches by the address of their working
// state, so only levels 0 and 3 give bytes that depend on the data alone.
#pragma once

#include <cstddef>
#include <string>

// Compression levels of igzip.
constexpr int fastestDeflateLevel = 0;
constexpr int strongestDeflateLevel = 3;

// Appends a raw deflate stream of `size` bytes at `data` to `out`, at `level` (clamped to the
// levels above), with no dictionary from earlier data. Unless it is the `last` part of a stream it
// ends on a byte boundary with the stream left open, so parts deflated apart can be joined. False
// only if memory runs out.
bool appendDeflated(const unsigned char* data, std::size_t size, int level, bool last, std::string& out);

// `data` as one zlib stream (header, deflate, Adler-32), as PDF's FlateDecode reads it.
std::string zlibStream(const std::string& data, int level);
