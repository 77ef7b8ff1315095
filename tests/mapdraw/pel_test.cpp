#include "mapdraw/pel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "mapdraw/clip.h"

namespace {

using mapdraw::Pel;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

struct Case {
  const char* name;
  double value;
  std::int32_t pel;
};

TEST(ToPel, TruncatesTowardZeroAndHoldsFarValuesFarOff) {
  const Case cases[] = {
      {"zero", 0.0, 0},
      {"a fraction above zero", 0.9, 0},
      {"a fraction below zero goes up to zero", -0.9, 0},
      {"inside the bitmap", 1023.99, 1023},
      {"negative, toward zero", -7.5, -7},
      {"just inside the limit", 99999999.9, 99999999},
      {"just inside the negative limit", -99999999.9, -99999999},
      {"at the limit", 1.0e8, 100000000},
      {"at the negative limit", -1.0e8, -100000000},
      // Copies held these at 5e8 or at the limit, by where they were.
      {"between the old limits", 5.0e8, 100000000},
      {"between the old negative limits", -5.0e8, -100000000},
      // Beyond 32 bits: one copy converted these unchecked.
      {"beyond 32 bits", 3.0e9, 100000000},
      {"beyond 32 bits, negative", -3.0e9, -100000000},
      {"infinity", INF, 100000000},
      {"negative infinity", -INF, -100000000},
      // Copies gave -1e9, -1e8 or an unchecked conversion.
      {"not a number", NaN, -100000000},
      {"negative not a number", -NaN, -100000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapdraw::toPel(c.value), c.pel) << c.name;
  }
}

// A point that could not be placed lands where clipping drops it, and a line running to it is
// cut at the map's edge without overflowing on the way.
TEST(ToPel, FarPelsAreClippedAtTheMapEdge) {
  const Pel lost{mapdraw::toPel(NaN), mapdraw::toPel(NaN)};
  EXPECT_FALSE(mapdraw::drawClipRect.contains(lost));

  struct LineCase {
    const char* name;
    Pel far;
    Pel expectedExit;
  };
  const LineCase lines[] = {
      {"far east", {mapdraw::toPel(1.0e300), 400}, {1018, 400}},
      {"far west", {mapdraw::toPel(-INF), 400}, {6, 400}},
      {"far north", {500, mapdraw::toPel(4.0e9)}, {500, 762}},
  };
  for (const LineCase& c : lines) {
    mapdraw::PolylineClipper clipper(false);
    std::vector<std::vector<Pel>> pieces;
    const std::vector<Pel> line{{500, 400}, c.far};
    clipper.clip(line, [&](std::span<const Pel> piece) { pieces.emplace_back(piece.begin(), piece.end()); });
    ASSERT_EQ(pieces.size(), 1u) << c.name;
    ASSERT_EQ(pieces[0].size(), 2u) << c.name;
    EXPECT_EQ(pieces[0][0], (Pel{500, 400})) << c.name;
    EXPECT_EQ(pieces[0][1], c.expectedExit) << c.name;
  }
}

}  // namespace
