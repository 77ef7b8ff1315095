#pragma once
// Where the table readers take a file's bytes from: an open file, or the bytes held in memory
// (the fuzz targets and tools that hold a whole file). Each is called as read(destination, n) and
// gives the count read, 0 at the end, -1 on an error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/files.h"

namespace mapdata {

struct FileSource {
  platform::File& file;
  long operator()(std::uint8_t* destination, std::size_t n) { return file.read(destination, n); }
  void close() { file.close(); }
};

struct MemorySource {
  std::span<const std::uint8_t> rest;
  long operator()(std::uint8_t* destination, std::size_t n) {
    n = std::min(n, rest.size());
    if (n > 0) std::memcpy(destination, rest.data(), n);
    rest = rest.subspan(n);
    return static_cast<long>(n);
  }
  void close() { rest = {}; }
};

}  // namespace mapdata
