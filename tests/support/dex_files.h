#pragma once
// Line files as the drawing reads them, for the tests of the tools that write map drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/dex_reader.h"

namespace test_support {

struct ReadRecord {
  mapdata::DexRecord header;
  std::vector<mapdata::DexPoint> points;
};

// Every record of a line file, read by the program's own reader; a reader's complaint fails the test.
inline std::vector<ReadRecord> readLineFile(const std::filesystem::path& path) {
  std::string failure;
  auto reader = std::make_unique<mapdata::DexLineReader>([&](std::string_view text, std::string_view) { failure = text; });
  std::vector<ReadRecord> records;
  if (!reader->openHost(path)) {
    ADD_FAILURE() << "cannot open " << path;
    return records;
  }
  mapdata::DexRecord header;
  for (auto kind = reader->next(header); kind != mapdata::DexRecordKind::End; kind = reader->next(header)) {
    const auto points = reader->points();
    records.push_back(ReadRecord{header, {points.begin(), points.end()}});
  }
  EXPECT_EQ(failure, "") << path;
  return records;
}

// Even-odd count of the outline edges that a ray from p crosses, east, west, north or south. A
// water area bordering another keeps their shared line once, so a ray that runs on through the
// neighbour counts an even number: the seed is in the water when a ray in some direction says so.
inline bool insideOutlines(const mapdata::DexPoint& p, const std::vector<ReadRecord>& outlines) {
  for (int direction = 0; direction < 4; ++direction) {
    const bool vertical = direction >= 2;
    const bool forward = direction % 2 == 0;
    bool inside = false;
    for (const auto& r : outlines)
      for (std::size_t i = 1; i < r.points.size(); ++i) {
        const auto& a = r.points[i - 1];
        const auto& b = r.points[i];
        const double pa = vertical ? p.x : p.y, pb = vertical ? p.y : p.x;
        const double a1 = vertical ? a.x : a.y, b1 = vertical ? b.x : b.y;
        const double a2 = vertical ? a.y : a.x, b2 = vertical ? b.y : b.x;
        if ((a1 <= pa) != (b1 <= pa)) {
          const double at = a2 + (pa - a1) * (b2 - a2) / (b1 - a1);
          if (forward ? at > pb : at < pb) inside = !inside;
        }
      }
    if (inside) return true;
  }
  return false;
}

}  // namespace test_support
