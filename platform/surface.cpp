// Drawing surfaces on a QImage of Format_RGB32. Cosmetic lines, arcs, markers, fills, pel queries
// and block copies work on the pels directly (exact, and far cheaper than a QPainter per line);
// stroked paths and text go through a short-lived QPainter with antialiasing off.
#include "platform/surface.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

constexpr std::uint32_t OPAQUE = 0xff000000u;
constexpr int FIRST_COLOR = CLR_WHITE;
constexpr int LAST_COLOR = CLR_PALEGRAY;

// 0xRRGGBB by colour index, from CLR_WHITE (-2) to CLR_PALEGRAY (15).
constexpr std::array<std::uint32_t, LAST_COLOR - FIRST_COLOR + 1> COLOR_TABLE = {
    0xFFFFFF, 0x000000, 0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00,
    0x000000, 0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xCCCCCC,
};

// Coordinates beyond this are clipped before rasterising, so that the arithmetic stays exact in
// 64 bits and a far-away end costs nothing.
constexpr std::int64_t COORDINATE_LIMIT = 1 << 20;

// The default font: a medium "Helv", as a system font would be.
constexpr const char* DEFAULT_FACE = "Helv";
constexpr int DEFAULT_AVERAGE_WIDTH = 6;

// Line types as on/off patterns along the line, one bit per pel step (bit 0 first).
struct LinePattern {
  std::uint32_t bits;
  int length;
  bool on(std::int64_t step) const { return (bits >> (step % length)) & 1u; }
};

LinePattern patternOf(int lineType) {
  switch (lineType) {
    case LINETYPE_DOT: return {0b001, 3};
    case LINETYPE_SHORTDASH: return {0b00001111, 8};
    case LINETYPE_DASHDOT: return {0b00100111111, 11};
    case LINETYPE_DOUBLEDOT: return {0b0000101, 7};
    case LINETYPE_LONGDASH: return {0b000111111111, 12};
    case LINETYPE_DASHDOUBLEDOT: return {0b0010100111111, 13};
    case LINETYPE_INVISIBLE: return {0, 1};
    case LINETYPE_ALTERNATE: return {0b01, 2};
    default: return {1, 1};
  }
}

int cosmeticPels(std::int32_t fixedWidth) { return std::max(1, static_cast<int>((fixedWidth + 0x8000) >> 16)); }

// The pels of a surface in its own coordinates: y upward, row = height - 1 - y.
struct PelGrid {
  std::uint32_t* bits = nullptr;
  std::ptrdiff_t stride = 0;  // in pels
  int width = 0;
  int height = 0;

  explicit PelGrid(QImage& image) {
    if (image.isNull()) return;
    bits = reinterpret_cast<std::uint32_t*>(image.bits());
    stride = image.bytesPerLine() / 4;
    width = image.width();
    height = image.height();
  }
  std::uint32_t* row(std::int64_t y) const { return bits + static_cast<std::ptrdiff_t>(height - 1 - y) * stride; }
  bool contains(std::int64_t x, std::int64_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  void plot(std::int64_t x, std::int64_t y, std::uint32_t pel) const {
    if (contains(x, y)) row(y)[x] = pel;
  }
  // Pels x0..x1 of row y, limited to the bitmap.
  void span(std::int64_t y, std::int64_t x0, std::int64_t x1, std::uint32_t pel) const {
    if (y < 0 || y >= height) return;
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, width - 1);
    if (x0 > x1) return;
    std::uint32_t* r = row(y);
    std::fill(r + x0, r + x1 + 1, pel);
  }
};

// Clips the segment to the rectangle (Liang-Barsky); false when nothing of it is inside.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, double xmin, double ymin, double xmax, double ymax) {
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const double ox = x0, oy = y0;
  x0 = ox + t0 * dx;
  y0 = oy + t0 * dy;
  x1 = ox + t1 * dx;
  y1 = oy + t1 * dy;
  return true;
}

// A Bresenham line from a to b, both end pels included: pel i along the major axis lies
// round(i * minor / major) off it (halves away from a). thickness pels are set across the major
// axis (upward for flat lines, rightward for steep ones). Step i of the line is pattern step
// firstStep + i. Only the part of the line inside the bitmap is walked. Returns the step count.
std::int64_t rasterLine(const PelGrid& g, Point a, Point b, LinePattern pattern, std::int64_t firstStep, int thickness,
                        std::uint32_t pel) {
  std::int64_t x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
  const std::int64_t fullSteps = std::max(std::llabs(x1 - x0), std::llabs(y1 - y0));
  if (std::llabs(x0) > COORDINATE_LIMIT || std::llabs(y0) > COORDINATE_LIMIT || std::llabs(x1) > COORDINATE_LIMIT ||
      std::llabs(y1) > COORDINATE_LIMIT) {
    double fx0 = static_cast<double>(x0), fy0 = static_cast<double>(y0);
    double fx1 = static_cast<double>(x1), fy1 = static_cast<double>(y1);
    const double margin = 2.0 + thickness;
    if (!clipSegment(fx0, fy0, fx1, fy1, -margin, -margin, g.width + margin, g.height + margin)) return fullSteps;
    const double skipped = std::max(std::fabs(fx0 - static_cast<double>(x0)), std::fabs(fy0 - static_cast<double>(y0)));
    firstStep += static_cast<std::int64_t>(skipped);
    x0 = std::llround(fx0);
    y0 = std::llround(fy0);
    x1 = std::llround(fx1);
    y1 = std::llround(fy1);
  }
  if (g.bits == nullptr || pattern.bits == 0) return fullSteps;

  const std::int64_t dx = x1 - x0, dy = y1 - y0;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const std::int64_t steps = xMajor ? std::llabs(dx) : std::llabs(dy);
  const std::int64_t minorDelta = xMajor ? std::llabs(dy) : std::llabs(dx);
  const std::int64_t majorStart = xMajor ? x0 : y0;
  const std::int64_t minorStart = xMajor ? y0 : x0;
  const std::int64_t majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const std::int64_t minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const std::int64_t majorLimit = xMajor ? g.width : g.height;

  std::int64_t iFirst, iLast;
  if (majorSign > 0) {
    iFirst = std::max<std::int64_t>(0, -majorStart);
    iLast = std::min<std::int64_t>(steps, majorLimit - 1 - majorStart);
  } else {
    iFirst = std::max<std::int64_t>(0, majorStart - (majorLimit - 1));
    iLast = std::min<std::int64_t>(steps, majorStart);
  }
  if (iFirst > iLast) return fullSteps;

  // Minor offset q = floor((2 i minor + major) / (2 major)), kept with its remainder e.
  const std::int64_t twoSteps = 2 * steps;
  std::int64_t q = 0, e = 0;
  if (steps > 0) {
    const std::int64_t numerator = 2 * iFirst * minorDelta + steps;
    q = numerator / twoSteps;
    e = numerator % twoSteps;
  }
  for (std::int64_t i = iFirst; i <= iLast; ++i) {
    if (pattern.on(firstStep + i)) {
      const std::int64_t major = majorStart + majorSign * i;
      const std::int64_t minor = minorStart + minorSign * q;
      for (int k = 0; k < thickness; ++k) {
        if (xMajor) g.plot(major, minor + k, pel);
        else g.plot(minor + k, major, pel);
      }
    }
    if (steps > 0) {
      e += 2 * minorDelta;
      if (e >= twoSteps) {
        e -= twoSteps;
        ++q;
      }
    }
  }
  return fullSteps;
}

void solidLine(const PelGrid& g, Point a, Point b, std::uint32_t pel) { rasterLine(g, a, b, {1, 1}, 0, 1, pel); }

// Pels whose distance d from the centre has inner <= d < outer; one run per row, two for a ring.
void rasterRing(const PelGrid& g, Point centre, double inner, double outer, std::uint32_t pel) {
  if (g.bits == nullptr || outer <= 0) return;
  const double outer2 = outer * outer;
  const double inner2 = inner > 0 ? inner * inner : -1.0;
  const std::int64_t reach = static_cast<std::int64_t>(std::ceil(outer));
  const std::int64_t yFirst = std::max<std::int64_t>(std::int64_t{centre.y} - reach, 0);
  const std::int64_t yLast = std::min<std::int64_t>(std::int64_t{centre.y} + reach, g.height - 1);
  for (std::int64_t y = yFirst; y <= yLast; ++y) {
    const double dy = static_cast<double>(y - centre.y);
    const double a = outer2 - dy * dy;  // dx * dx < a
    if (a <= 0) continue;
    std::int64_t xo = static_cast<std::int64_t>(std::sqrt(a));
    while (xo > 0 && static_cast<double>(xo * xo) >= a) --xo;
    while (static_cast<double>((xo + 1) * (xo + 1)) < a) ++xo;
    if (static_cast<double>(xo * xo) >= a) continue;
    const double b = inner2 - dy * dy;  // dx * dx >= b
    if (b <= 0) {
      g.span(y, centre.x - xo, centre.x + xo, pel);
      continue;
    }
    std::int64_t xi = static_cast<std::int64_t>(std::ceil(std::sqrt(b)));
    while (xi > 0 && static_cast<double>((xi - 1) * (xi - 1)) >= b) --xi;
    while (static_cast<double>(xi * xi) < b) ++xi;
    if (xi > xo) continue;
    g.span(y, centre.x - xo, centre.x - xi, pel);
    g.span(y, centre.x + xi, centre.x + xo, pel);
  }
}

void rasterMarker(const PelGrid& g, int symbol, Point p, std::uint32_t pel) {
  auto at = [&](int dx, int dy) { return Point{p.x + dx, p.y + dy}; };
  auto polygon = [&](std::initializer_list<Point> offsets) {
    const Point* prev = nullptr;
    for (const Point& o : offsets) {
      if (prev) solidLine(g, at(prev->x, prev->y), at(o.x, o.y), pel);
      prev = &o;
    }
  };
  switch (symbol) {
    case MARKER_DEFAULT:
    case MARKER_CROSS:
      polygon({{-3, -3}, {3, 3}});
      polygon({{-3, 3}, {3, -3}});
      break;
    case MARKER_PLUS:
      polygon({{-3, 0}, {3, 0}});
      polygon({{0, -3}, {0, 3}});
      break;
    case MARKER_DIAMOND: polygon({{-3, 0}, {0, 3}, {3, 0}, {0, -3}, {-3, 0}}); break;
    case MARKER_SQUARE: polygon({{-3, -3}, {3, -3}, {3, 3}, {-3, 3}, {-3, -3}}); break;
    case MARKER_SIXPOINTSTAR:
      polygon({{0, 4}, {-4, -2}, {4, -2}, {0, 4}});
      polygon({{0, -4}, {-4, 2}, {4, 2}, {0, -4}});
      break;
    case MARKER_EIGHTPOINTSTAR:
      polygon({{-3, -3}, {3, 3}});
      polygon({{-3, 3}, {3, -3}});
      polygon({{-4, 0}, {4, 0}});
      polygon({{0, -4}, {0, 4}});
      break;
    case MARKER_SOLIDDIAMOND:
      for (int dy = -3; dy <= 3; ++dy) {
        const int half = 3 - std::abs(dy);
        g.span(std::int64_t{p.y} + dy, std::int64_t{p.x} - half, std::int64_t{p.x} + half, pel);
      }
      break;
    case MARKER_SOLIDSQUARE:
      for (int dy = -3; dy <= 3; ++dy) g.span(std::int64_t{p.y} + dy, std::int64_t{p.x} - 3, std::int64_t{p.x} + 3, pel);
      break;
    case MARKER_DOT: g.plot(p.x, p.y, pel); break;
    case MARKER_SMALLCIRCLE: rasterRing(g, p, 2.5, 3.5, pel); break;
    default: break;  // MARKER_BLANK
  }
}

// The pel test of a fill: a pel is inside when (pel == value) == equal.
struct PelTest {
  std::uint32_t value;
  bool equal;
  bool operator()(std::uint32_t pel) const { return (pel == value) == equal; }
};

// The first x in [x, limit) whose pel's test differs from wanted, or limit. Long runs are the
// common case (a clearing fill, a lake), so pels are compared 16 at a time where SSE2 exists.
std::int32_t scanPelsForward(const std::uint32_t* r, std::int32_t x, std::int32_t limit, PelTest test, bool wanted) {
  const bool keepEqual = test.equal == wanted;  // go on while (pel == value) == keepEqual
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(test.value));
  while (x + 16 <= limit) {
    const auto* p = reinterpret_cast<const __m128i*>(r + x);
    const __m128i e0 = _mm_cmpeq_epi32(_mm_loadu_si128(p), v), e1 = _mm_cmpeq_epi32(_mm_loadu_si128(p + 1), v);
    const __m128i e2 = _mm_cmpeq_epi32(_mm_loadu_si128(p + 2), v), e3 = _mm_cmpeq_epi32(_mm_loadu_si128(p + 3), v);
    const int mask = keepEqual ? _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3)))
                               : _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3)));
    if (mask != (keepEqual ? 0xFFFF : 0)) break;
    x += 16;
  }
#endif
  while (x < limit && (r[x] == test.value) == keepEqual) ++x;
  return x;
}

// The smallest x' >= low such that the pels x'..x-1 all pass the test; x itself if pel x-1 fails.
std::int32_t scanPelsBackward(const std::uint32_t* r, std::int32_t x, std::int32_t low, PelTest test) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(test.value));
  while (x - 16 >= low) {
    const auto* p = reinterpret_cast<const __m128i*>(r + x - 16);
    const __m128i e0 = _mm_cmpeq_epi32(_mm_loadu_si128(p), v), e1 = _mm_cmpeq_epi32(_mm_loadu_si128(p + 1), v);
    const __m128i e2 = _mm_cmpeq_epi32(_mm_loadu_si128(p + 2), v), e3 = _mm_cmpeq_epi32(_mm_loadu_si128(p + 3), v);
    const int mask = test.equal ? _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3)))
                                : _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3)));
    if (mask != (test.equal ? 0xFFFF : 0)) break;
    x -= 16;
  }
#endif
  while (x > low && test(r[x - 1])) --x;
  return x;
}

// Fills the run of pels that pass the test from x (which passes) up to limit, and returns its end
// (exclusive). Reading and filling in one pass over the row, 16 pels at a time where SSE2 exists,
// halves the work of a scan followed by a fill: most fills are whole rows.
std::int32_t fillRunForward(std::uint32_t* r, std::int32_t x, std::int32_t limit, PelTest test, std::uint32_t pel) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(test.value));
  const __m128i f = _mm_set1_epi32(static_cast<int>(pel));
  while (x + 16 <= limit) {
    auto* p = reinterpret_cast<__m128i*>(r + x);
    const __m128i e0 = _mm_cmpeq_epi32(_mm_loadu_si128(p), v), e1 = _mm_cmpeq_epi32(_mm_loadu_si128(p + 1), v);
    const __m128i e2 = _mm_cmpeq_epi32(_mm_loadu_si128(p + 2), v), e3 = _mm_cmpeq_epi32(_mm_loadu_si128(p + 3), v);
    const int mask = test.equal ? _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3)))
                                : _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3)));
    if (mask != (test.equal ? 0xFFFF : 0)) break;
    _mm_storeu_si128(p, f);
    _mm_storeu_si128(p + 1, f);
    _mm_storeu_si128(p + 2, f);
    _mm_storeu_si128(p + 3, f);
    x += 16;
  }
#endif
  while (x < limit && test(r[x])) r[x++] = pel;
  return x;
}

// One bit per pel of a row: the pels this fill has already filled, where the fill colour would
// still pass the pel test. A row's words are followed by one word that says whether this fill has
// touched the row yet: an untouched row has no bits set, whatever its words hold, and its words
// are cleared when it is first touched, so a fill clears only the rows it reaches.
class FilledBits {
 public:
  FilledBits(std::uint64_t* words, std::size_t wordCount)
      : words_(words), touched_(words ? words + wordCount : nullptr), wordCount_(wordCount) {}
  bool any() const { return words_ != nullptr; }
  bool test(std::int32_t x) const { return *touched_ && ((words_[x >> 6] >> (x & 63)) & 1u); }
  void set(std::int32_t left, std::int32_t right) {
    if (!*touched_) {
      std::fill_n(words_, wordCount_, 0);
      *touched_ = 1;
    }
    for (std::int32_t x = left; x <= right;) {
      const int bit = x & 63;
      const int count = std::min(64 - bit, right - x + 1);
      const std::uint64_t mask = count == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1) << bit;
      words_[x >> 6] |= mask;
      x += count;
    }
  }
  // The first x in [from, limit) whose bit is set (or clear, for set == false), or limit.
  std::int32_t next(std::int32_t from, std::int32_t limit, bool set) const {
    if (!*touched_) return set ? limit : std::min(from, limit);
    std::int32_t x = from;
    while (x < limit) {
      std::uint64_t word = words_[x >> 6];
      if (!set) word = ~word;
      word >>= (x & 63);
      if (word != 0) return std::min(limit, x + std::countr_zero(word));
      x = (x | 63) + 1;
    }
    return limit;
  }
  // The largest x < from whose bit is set, or -1.
  std::int32_t previousSet(std::int32_t from) const {
    if (!*touched_) return -1;
    std::int32_t x = from - 1;
    while (x >= 0) {
      const int bit = x & 63;
      const std::uint64_t word = bit == 63 ? words_[x >> 6] : words_[x >> 6] & ((std::uint64_t{2} << bit) - 1);
      if (word != 0) return (x & ~63) + 63 - std::countl_zero(word);
      x = (x & ~63) - 1;
    }
    return -1;
  }

 private:
  std::uint64_t* words_;
  std::uint64_t* touched_;
  std::size_t wordCount_;
};

// Scanline fill of the 4-connected region of pels that pass the test, from (x, y), in pel. With
// filled bits (wordsPerRow words a row, then the row's touched word; every touched word clear at
// the start) the pels filled are also marked there and no longer
// count as inside; without, the fill colour must fail the test. Each stack entry is a run
// [left, right] of the row y - dy that was filled: its row y is searched over that extent, and
// back towards y - dy where a run found reaches beyond it.
void spanFill(const PelGrid& g, std::int32_t seedX, std::int32_t seedY, PelTest test, std::uint32_t pel,
              std::vector<detail::FillSpan>& stack, std::uint64_t* filledWords, std::size_t wordsPerRow) {
  stack.clear();
  const std::int32_t width = g.width;
  auto bitsOf = [&](std::int32_t y) {
    return FilledBits(filledWords ? filledWords + static_cast<std::size_t>(y) * (wordsPerRow + 1) : nullptr,
                      wordsPerRow);
  };
  auto inside = [&](const std::uint32_t* r, const FilledBits& bits, std::int32_t x) {
    return test(r[x]) && !(bits.any() && bits.test(x));
  };
  // Fills the inside run starting at x, which is inside, and returns its last pel.
  auto fillRunFrom = [&](std::uint32_t* r, FilledBits& bits, std::int32_t x) {
    const std::int32_t limit = bits.any() ? bits.next(x, width, true) : width;
    const std::int32_t end = fillRunForward(r, x, limit, test, pel) - 1;
    if (bits.any()) bits.set(x, end);
    return end;
  };
  // Start of the inside run ending at x, which is inside.
  auto runStart = [&](const std::uint32_t* r, const FilledBits& bits, std::int32_t x) {
    const std::int32_t low = bits.any() ? bits.previousSet(x) + 1 : 0;
    return scanPelsBackward(r, x, low, test);
  };
  // The first inside pel in [x, limit), or limit.
  auto nextInside = [&](const std::uint32_t* r, const FilledBits& bits, std::int32_t x, std::int32_t limit) {
    while (x < limit) {
      if (bits.any() && bits.test(x)) {
        x = bits.next(x, limit, false);
        continue;
      }
      if (test(r[x])) return x;
      x = scanPelsForward(r, x, limit, test, false);
    }
    return limit;
  };
  {
    std::uint32_t* r = g.row(seedY);
    FilledBits bits = bitsOf(seedY);
    if (!inside(r, bits, seedX)) return;
    const std::int32_t left = runStart(r, bits, seedX);
    const std::int32_t right = fillRunFrom(r, bits, left);
    stack.push_back({seedY + 1, left, right, 1});
    stack.push_back({seedY - 1, left, right, -1});
  }
  while (!stack.empty()) {
    const detail::FillSpan s = stack.back();
    stack.pop_back();
    if (s.y < 0 || s.y >= g.height) continue;
    std::uint32_t* r = g.row(s.y);
    FilledBits bits = bitsOf(s.y);
    std::int32_t x = s.left;
    if (inside(r, bits, x)) {
      x = runStart(r, bits, x);
    } else {
      x = nextInside(r, bits, x + 1, s.right + 1);
      if (x > s.right) continue;
    }
    for (;;) {
      const std::int32_t start = x;
      const std::int32_t end = fillRunFrom(r, bits, x);
      stack.push_back({s.y + s.dy, start, end, s.dy});
      // The run may reach past its parent: look back there too (the pels next to the parent's
      // ends are known not to be inside).
      if (start < s.left - 1) stack.push_back({s.y - s.dy, start, s.left - 2, -s.dy});
      if (end > s.right + 1) stack.push_back({s.y - s.dy, s.right + 2, end, -s.dy});
      if (end + 2 > s.right) break;
      x = nextInside(r, bits, end + 2, s.right + 1);
      if (x > s.right) break;
    }
  }
}

QPointF pathPoint(Point p, int height) {
  const auto clampCoordinate = [](std::int32_t v) {
    return static_cast<double>(std::clamp<std::int64_t>(v, -COORDINATE_LIMIT, COORDINATE_LIMIT));
  };
  // Through the pel's centre, so that a stroke of odd width is symmetric about its pels.
  return {clampCoordinate(p.x) + 0.5, height - 1 - clampCoordinate(p.y) + 0.5};
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int defaultFontIndex(std::span<const FontMetrics> fonts) {
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    if (fonts[i].szFacename == DEFAULT_FACE && fonts[i].lAveCharWidth == DEFAULT_AVERAGE_WIDTH) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

std::optional<std::uint32_t> colorRgb(int colorIndex) {
  if (colorIndex < FIRST_COLOR || colorIndex > LAST_COLOR) return std::nullopt;
  return COLOR_TABLE[colorIndex - FIRST_COLOR];
}

int colorIndexOf(std::uint32_t rgb) {
  rgb &= 0xFFFFFF;
  int best = CLR_BLACK;
  std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
  for (int index = FIRST_COLOR; index <= LAST_COLOR; ++index) {
    // The background and neutral entries repeat white and black, which answer as -2 and -1.
    if (index == CLR_BACKGROUND || index == CLR_NEUTRAL) continue;
    const std::uint32_t c = COLOR_TABLE[index - FIRST_COLOR];
    std::int64_t distance = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const std::int64_t d = static_cast<std::int64_t>((rgb >> shift) & 0xFF) - static_cast<std::int64_t>((c >> shift) & 0xFF);
      distance += d * d;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = index;
    }
  }
  return best;
}

Surface::Surface(int width, int height) : path_(std::make_unique<QPainterPath>()) {
  if (width > 0 && height > 0) image_ = QImage(width, height, QImage::Format_RGB32);
  if (!image_.isNull()) image_.fill(OPAQUE);
  pel_ = OPAQUE | *colorRgb(CLR_NEUTRAL);
}

Surface::~Surface() = default;

int Surface::width() const {
  std::lock_guard lock(mutex_);
  return image_.width();
}

int Surface::height() const {
  std::lock_guard lock(mutex_);
  return image_.height();
}

SurfaceState Surface::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool Surface::setColor(int colorIndex) {
  std::lock_guard lock(mutex_);
  const auto rgb = colorRgb(colorIndex == CLR_DEFAULT ? CLR_NEUTRAL : colorIndex);
  if (!rgb) return false;
  state_.color = colorIndex;
  pel_ = OPAQUE | *rgb;
  return true;
}

bool Surface::setBackColor(int colorIndex) {
  std::lock_guard lock(mutex_);
  if (!colorRgb(colorIndex == CLR_DEFAULT ? CLR_BACKGROUND : colorIndex)) return false;
  state_.backColor = colorIndex;
  return true;
}

std::uint32_t Surface::backPel() const {
  return OPAQUE | *colorRgb(state_.backColor == CLR_DEFAULT ? CLR_BACKGROUND : state_.backColor);
}

bool Surface::setMix(int mix) {
  if (mix != FM_DEFAULT && mix != FM_OVERPAINT && mix != FM_LEAVEALONE) return false;
  std::lock_guard lock(mutex_);
  state_.mix = mix == FM_DEFAULT ? FM_OVERPAINT : mix;
  return true;
}

bool Surface::setBackMix(int backMix) {
  if (backMix != BM_DEFAULT && backMix != BM_OVERPAINT && backMix != BM_LEAVEALONE) return false;
  std::lock_guard lock(mutex_);
  state_.backMix = backMix == BM_DEFAULT ? BM_LEAVEALONE : backMix;
  return true;
}

bool Surface::setLineWidth(std::int32_t fixedWidth) {
  if (fixedWidth < 0) return false;
  std::lock_guard lock(mutex_);
  state_.lineWidth = fixedWidth == LINEWIDTH_DEFAULT ? LINEWIDTH_NORMAL : fixedWidth;
  return true;
}

bool Surface::setLineType(int lineType) {
  if (lineType < LINETYPE_DEFAULT || lineType > LINETYPE_ALTERNATE) return false;
  std::lock_guard lock(mutex_);
  state_.lineType = lineType;
  return true;
}

bool Surface::setLineWidthGeom(int pels) {
  if (pels < 0) return false;
  std::lock_guard lock(mutex_);
  state_.lineWidthGeom = pels;
  return true;
}

bool Surface::setLineEnd(int lineEnd) {
  if (lineEnd < LINEEND_DEFAULT || lineEnd > LINEEND_ROUND) return false;
  std::lock_guard lock(mutex_);
  state_.lineEnd = lineEnd;
  return true;
}

bool Surface::setLineJoin(int lineJoin) {
  if (lineJoin < LINEJOIN_DEFAULT || lineJoin > LINEJOIN_MITRE) return false;
  std::lock_guard lock(mutex_);
  state_.lineJoin = lineJoin;
  return true;
}

bool Surface::setMarker(int symbol) {
  if ((symbol < MARKER_DEFAULT || symbol > MARKER_SMALLCIRCLE) && symbol != MARKER_BLANK) return false;
  std::lock_guard lock(mutex_);
  state_.marker = symbol;
  return true;
}

void Surface::setArcParams(std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t s) {
  std::lock_guard lock(mutex_);
  state_.arcParams = {p, q, r, s};
}

void Surface::move(Point p) {
  std::lock_guard lock(mutex_);
  state_.currentPosition = p;
  dashStep_ = 0;
  if (inPath_) path_->moveTo(pathPoint(p, image_.height()));
}

void Surface::setCurrentPosition(Point p) { move(p); }

Point Surface::currentPosition() const {
  std::lock_guard lock(mutex_);
  return state_.currentPosition;
}

void Surface::line(Point to) { polyLine(std::span<const Point>(&to, 1)); }

void Surface::polyLine(std::span<const Point> points) {
  std::lock_guard lock(mutex_);
  if (points.empty()) return;
  if (inPath_) {
    if (path_->elementCount() == 0) path_->moveTo(pathPoint(state_.currentPosition, image_.height()));
    for (const Point& p : points) path_->lineTo(pathPoint(p, image_.height()));
    state_.currentPosition = points.back();
    return;
  }
  const PelGrid g(image_);
  const LinePattern pattern = patternOf(state_.lineType);
  const int thickness = cosmeticPels(state_.lineWidth);
  const bool draws = state_.mix != FM_LEAVEALONE;
  for (const Point& p : points) {
    if (draws) dashStep_ += rasterLine(g, state_.currentPosition, p, pattern, dashStep_, thickness, pel_);
    state_.currentPosition = p;
  }
}

void Surface::beginPath() {
  std::lock_guard lock(mutex_);
  inPath_ = true;
  path_->clear();
}

void Surface::endPath() {
  std::lock_guard lock(mutex_);
  inPath_ = false;
}

void Surface::strokePath() {
  std::lock_guard lock(mutex_);
  if (inPath_ || path_->isEmpty()) return;
  if (state_.mix != FM_LEAVEALONE && !image_.isNull()) {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen{QColor::fromRgb(pel_)};
    pen.setWidth(state_.lineWidthGeom);
    pen.setCapStyle(state_.lineEnd == LINEEND_ROUND    ? Qt::RoundCap
                    : state_.lineEnd == LINEEND_SQUARE ? Qt::SquareCap
                                                       : Qt::FlatCap);
    pen.setJoinStyle(state_.lineJoin == LINEJOIN_ROUND   ? Qt::RoundJoin
                     : state_.lineJoin == LINEJOIN_MITRE ? Qt::MiterJoin
                                                         : Qt::BevelJoin);
    painter.strokePath(*path_, pen);
  }
  path_->clear();
}

void Surface::fullArc(int control, std::int32_t multiplier) {
  if (control != DRO_FILL && control != DRO_OUTLINE && control != DRO_OUTLINEFILL) return;
  std::lock_guard lock(mutex_);
  if (state_.mix == FM_LEAVEALONE || multiplier <= 0) return;
  const PelGrid g(image_);
  const Point c = state_.currentPosition;
  const double scale = multiplier / 65536.0;
  const auto [p, q, r, s] = state_.arcParams;
  const bool fill = control != DRO_OUTLINE;
  if (std::abs(std::int64_t{p}) == std::abs(std::int64_t{q}) && r == 0 && s == 0) {
    // A circle: the pels within half a pel of the radius (thicker inward for wider lines).
    const double radius = std::fabs(static_cast<double>(p)) * scale;
    const double inner = fill ? -1.0 : radius - cosmeticPels(state_.lineWidth) + 0.5;
    rasterRing(g, c, inner, radius + 0.5, pel_);
    return;
  }
  // An ellipse: x = P cos t + R sin t, y = S cos t + Q sin t around the position, scaled.
  const double mp = p * scale, mq = q * scale, mr = r * scale, ms = s * scale;
  if (fill) {
    const double det = mp * mq - mr * ms;
    if (det != 0 && g.bits != nullptr) {
      const double halfX = std::hypot(mp, mr) + 0.5, halfY = std::hypot(ms, mq) + 0.5;
      const std::int64_t y0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(c.y - halfY)));
      const std::int64_t y1 = std::min<std::int64_t>(g.height - 1, static_cast<std::int64_t>(std::ceil(c.y + halfY)));
      const std::int64_t x0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(c.x - halfX)));
      const std::int64_t x1 = std::min<std::int64_t>(g.width - 1, static_cast<std::int64_t>(std::ceil(c.x + halfX)));
      for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t x = x0; x <= x1; ++x) {
          const double dx = static_cast<double>(x - c.x), dy = static_cast<double>(y - c.y);
          const double u = (mq * dx - mr * dy) / det, v = (-ms * dx + mp * dy) / det;
          if (u * u + v * v <= 1.0) g.row(y)[x] = pel_;
        }
      }
    }
  }
  constexpr int SIDES = 72;
  const LinePattern pattern = patternOf(state_.lineType);
  const int thickness = cosmeticPels(state_.lineWidth);
  auto ellipsePoint = [&](int i) {
    const double t = 2.0 * std::numbers::pi * i / SIDES;
    return Point{static_cast<std::int32_t>(std::lround(c.x + mp * std::cos(t) + mr * std::sin(t))),
                 static_cast<std::int32_t>(std::lround(c.y + ms * std::cos(t) + mq * std::sin(t)))};
  };
  std::int64_t step = 0;
  for (int i = 0; i < SIDES; ++i) step += rasterLine(g, ellipsePoint(i), ellipsePoint(i + 1), pattern, step, thickness, pel_);
}

void Surface::marker(Point p) {
  std::lock_guard lock(mutex_);
  state_.currentPosition = p;
  dashStep_ = 0;
  if (state_.mix == FM_LEAVEALONE) return;
  rasterMarker(PelGrid(image_), state_.marker, p, pel_);
}

bool Surface::floodFill(int options, int boundaryColor) {
  if (options != FF_BOUNDARY && options != FF_SURFACE) return false;
  std::lock_guard lock(mutex_);
  const PelGrid g(image_);
  const Point start = state_.currentPosition;
  if (!g.contains(start.x, start.y)) return false;
  if (state_.mix == FM_LEAVEALONE) return true;
  const std::uint32_t fill = pel_;
  PelTest test{};
  if (options == FF_SURFACE) {
    test = {g.row(start.y)[start.x], true};
  } else {
    const auto boundaryRgb = colorRgb(boundaryColor == CLR_DEFAULT ? CLR_NEUTRAL : boundaryColor);
    if (!boundaryRgb) return false;
    test = {OPAQUE | *boundaryRgb, false};
  }
  if (!test(fill)) {
    // Filled pels fail the test by themselves (a lake filled in its shore colour).
    spanFill(g, start.x, start.y, test, fill, fillStack_, nullptr, 0);
    return true;
  }
  if (options == FF_SURFACE) return true;  // the region already has the fill colour
  // Filled pels would still be inside (a clearing fill): mark them as filled as they are.
  const std::size_t wordsPerRow = (static_cast<std::size_t>(g.width) + 63) / 64;
  filledBits_.resize((wordsPerRow + 1) * static_cast<std::size_t>(g.height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(g.height); ++y) filledBits_[y * (wordsPerRow + 1) + wordsPerRow] = 0;
  spanFill(g, start.x, start.y, test, fill, fillStack_, filledBits_.data(), wordsPerRow);
  return true;
}

int Surface::queryPel(Point p) const {
  std::lock_guard lock(mutex_);
  if (image_.isNull() || p.x < 0 || p.y < 0 || p.x >= image_.width() || p.y >= image_.height()) return -1;
  const auto* r = reinterpret_cast<const std::uint32_t*>(image_.constScanLine(image_.height() - 1 - p.y));
  return colorIndexOf(r[p.x]);
}

int Surface::queryFonts(std::span<FontMetrics> out) const {
  const std::span<const FontMetrics> fonts = publicFonts();
  if (out.empty()) return static_cast<int>(fonts.size());
  const std::size_t n = std::min(out.size(), fonts.size());
  std::copy_n(fonts.begin(), n, out.begin());
  return static_cast<int>(n);
}

int Surface::createLogFont(std::string_view /*name*/, int lcid, const FontAttrs& attrs) {
  if (lcid < 1 || lcid > MAX_LCID) return GPI_ERROR;
  const std::span<const FontMetrics> fonts = publicFonts();
  if (fonts.empty()) return GPI_ERROR;
  int chosen = -1;
  int result = FONT_MATCH;
  if (attrs.lMatch > 0 && static_cast<std::size_t>(attrs.lMatch) <= fonts.size() &&
      equalsIgnoreCase(fonts[attrs.lMatch - 1].szFacename, attrs.szFacename)) {
    chosen = attrs.lMatch - 1;
  } else {
    // The size of the face nearest in average width, then in baseline extent; the largest when
    // no size is asked for.
    std::int64_t bestWidth = std::numeric_limits<std::int64_t>::max(), bestExtent = bestWidth;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      if (!equalsIgnoreCase(fonts[i].szFacename, attrs.szFacename)) continue;
      const std::int64_t width = attrs.lAveCharWidth > 0 ? std::llabs(std::int64_t{fonts[i].lAveCharWidth} - attrs.lAveCharWidth) : 0;
      const std::int64_t extent =
          attrs.lMaxBaselineExt > 0 ? std::llabs(std::int64_t{fonts[i].lMaxBaselineExt} - attrs.lMaxBaselineExt) : 0;
      if (width < bestWidth || (width == bestWidth && extent < bestExtent)) {
        bestWidth = width;
        bestExtent = extent;
        chosen = static_cast<int>(i);
      }
    }
    if (chosen < 0) {
      chosen = defaultFontIndex(fonts);
      result = FONT_DEFAULT;
    }
  }
  std::lock_guard lock(mutex_);
  logicalFonts_[lcid] = static_cast<std::int16_t>(chosen + 1);
  return result;
}

bool Surface::setCharSet(int lcid) {
  std::lock_guard lock(mutex_);
  if (lcid != LCID_DEFAULT && (lcid < 1 || lcid > MAX_LCID || logicalFonts_[lcid] == 0)) return false;
  state_.charSet = lcid;
  return true;
}

int Surface::currentFontIndex() const {
  if (state_.charSet == LCID_DEFAULT) return defaultFontIndex(publicFonts());
  return logicalFonts_[state_.charSet] - 1;
}

const QFont& Surface::currentQtFont() {
  const int index = currentFontIndex();
  if (!font_ || fontIndex_ != index) {
    font_ = std::make_unique<QFont>(qtFontOf(publicFonts()[index]));
    fontIndex_ = index;
  }
  return *font_;
}

FontMetrics Surface::currentFontMetrics() const {
  std::lock_guard lock(mutex_);
  const std::span<const FontMetrics> fonts = publicFonts();
  if (fonts.empty()) return {};
  return fonts[currentFontIndex()];
}

int Surface::textWidth(std::string_view text) const {
  std::lock_guard lock(mutex_);
  if (publicFonts().empty()) return 0;
  const QFont font = qtFontOf(publicFonts()[currentFontIndex()]);
  return QFontMetrics(font).horizontalAdvance(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void Surface::charStringAt(Point p, std::string_view text) {
  std::lock_guard lock(mutex_);
  const std::span<const FontMetrics> fonts = publicFonts();
  if (fonts.empty()) {
    state_.currentPosition = p;
    return;
  }
  const FontMetrics& metrics = fonts[currentFontIndex()];
  const QFont& font = currentQtFont();
  const QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  const int advance = QFontMetrics(font).horizontalAdvance(s);
  if (state_.mix != FM_LEAVEALONE && !image_.isNull() && !s.isEmpty()) {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    // Qt's baseline is the boundary under the glyphs: the row below our baseline row.
    const int baseline = image_.height() - p.y;
    if (state_.backMix == BM_OVERPAINT) {
      painter.fillRect(QRect(p.x, baseline - metrics.lMaxAscender, advance, metrics.lMaxBaselineExt), QColor::fromRgb(backPel()));
    }
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(pel_));
    painter.drawText(QPoint(p.x, baseline), s);
  }
  state_.currentPosition = {p.x + advance, p.y};
}

bool Surface::bitBlt(const Surface& source, std::span<const Point> points) {
  if (points.size() != 3 && points.size() != 4) return false;
  std::unique_lock<std::recursive_mutex> ownLock(mutex_, std::defer_lock);
  std::unique_lock<std::recursive_mutex> sourceLock(source.mutex_, std::defer_lock);
  if (&source == this) ownLock.lock();
  else std::lock(ownLock, sourceLock);

  const PelGrid target(image_);
  if (target.bits == nullptr || source.image_.isNull()) return true;
  const auto* sourceBits = reinterpret_cast<const std::uint32_t*>(source.image_.constBits());
  const std::ptrdiff_t sourceStride = source.image_.bytesPerLine() / 4;
  const std::int64_t sourceWidth = source.image_.width(), sourceHeight = source.image_.height();
  auto sourceRow = [&](std::int64_t y) { return sourceBits + (sourceHeight - 1 - y) * sourceStride; };

  const std::int64_t tx0 = points[0].x, ty0 = points[0].y, tx1 = points[1].x, ty1 = points[1].y;
  const std::int64_t sx0 = points[2].x, sy0 = points[2].y;
  if (tx1 <= tx0 || ty1 <= ty0) return true;

  if (points.size() == 3) {
    // Target pel (x, y) takes source pel (x - dx, y - dy).
    const std::int64_t dx = tx0 - sx0, dy = ty0 - sy0;
    const std::int64_t xa = std::max({tx0, std::int64_t{0}, dx}), xb = std::min({tx1, std::int64_t{target.width}, dx + sourceWidth});
    const std::int64_t ya = std::max({ty0, std::int64_t{0}, dy}), yb = std::min({ty1, std::int64_t{target.height}, dy + sourceHeight});
    if (xa >= xb || ya >= yb) return true;
    const std::size_t bytes = static_cast<std::size_t>(xb - xa) * 4;
    // Within one bitmap, copy rows away from the direction of the move so that no source row is
    // overwritten before it is read.
    const bool upward = &source == this && dy > 0;
    for (std::int64_t i = 0; i < yb - ya; ++i) {
      const std::int64_t y = upward ? yb - 1 - i : ya + i;
      std::memmove(target.row(y) + xa, sourceRow(y - dy) + (xa - dx), bytes);
    }
    return true;
  }

  const std::int64_t sx1 = points[3].x, sy1 = points[3].y;
  const std::int64_t sw = sx1 - sx0, sh = sy1 - sy0, tw = tx1 - tx0, th = ty1 - ty0;
  if (sw <= 0 || sh <= 0) return true;
  const std::int64_t xa = std::max<std::int64_t>(tx0, 0), xb = std::min<std::int64_t>(tx1, target.width);
  const std::int64_t ya = std::max<std::int64_t>(ty0, 0), yb = std::min<std::int64_t>(ty1, target.height);
  if (xa >= xb || ya >= yb) return true;
  // Nearest pel: target pel i of the rectangle samples source pel floor((i + 1/2) * sw / tw).
  auto sample = [](std::int64_t i, std::int64_t sourceSize, std::int64_t targetSize) {
    return ((2 * i + 1) * sourceSize) / (2 * targetSize);
  };
  stretchColumns_.resize(static_cast<std::size_t>(xb - xa));
  for (std::int64_t x = xa; x < xb; ++x) {
    const std::int64_t sx = sx0 + sample(x - tx0, sw, tw);
    stretchColumns_[static_cast<std::size_t>(x - xa)] = sx >= 0 && sx < sourceWidth ? static_cast<std::int32_t>(sx) : -1;
  }
  // A stretch within one bitmap reads from a copy of it.
  QImage copy;
  if (&source == this) {
    copy = image_.copy();
    sourceBits = reinterpret_cast<const std::uint32_t*>(copy.constBits());
  }
  for (std::int64_t y = ya; y < yb; ++y) {
    const std::int64_t sy = sy0 + sample(y - ty0, sh, th);
    if (sy < 0 || sy >= sourceHeight) continue;
    const std::uint32_t* from = sourceRow(sy);
    std::uint32_t* to = target.row(y);
    for (std::int64_t x = xa; x < xb; ++x) {
      const std::int32_t sx = stretchColumns_[static_cast<std::size_t>(x - xa)];
      if (sx >= 0) to[x] = from[sx];
    }
  }
  return true;
}

void Surface::setRow(int y, std::span<const std::uint32_t> rgb) {
  std::lock_guard lock(mutex_);
  const PelGrid g(image_);
  if (!g.contains(0, y)) return;
  const std::size_t n = std::min(rgb.size(), static_cast<std::size_t>(g.width));
  std::uint32_t* r = g.row(y);
  for (std::size_t x = 0; x < n; ++x) r[x] = OPAQUE | (rgb[x] & 0xFFFFFF);
}

Surface::Box fittedBox(int sourceWidth, int sourceHeight, Point targetLowerLeft, Point targetUpperRight) {
  const std::int64_t tw = std::int64_t{targetUpperRight.x} - targetLowerLeft.x;
  const std::int64_t th = std::int64_t{targetUpperRight.y} - targetLowerLeft.y;
  if (sourceWidth <= 0 || sourceHeight <= 0 || tw <= 0 || th <= 0) return {targetLowerLeft, targetLowerLeft};
  // Width-limited when the source is relatively wider than the target; rounded to the nearest pel.
  std::int64_t w = tw, h = th;
  if (tw * sourceHeight <= th * sourceWidth) {
    h = std::max<std::int64_t>(1, (tw * sourceHeight * 2 + sourceWidth) / (2 * sourceWidth));
  } else {
    w = std::max<std::int64_t>(1, (th * sourceWidth * 2 + sourceHeight) / (2 * sourceHeight));
  }
  const Point lowerLeft{static_cast<std::int32_t>(targetLowerLeft.x + (tw - w) / 2),
                        static_cast<std::int32_t>(targetLowerLeft.y + (th - h) / 2)};
  return {lowerLeft, {static_cast<std::int32_t>(lowerLeft.x + w), static_cast<std::int32_t>(lowerLeft.y + h)}};
}

Surface::Box Surface::drawPictureFitted(const Surface& source, Point targetLowerLeft, Point targetUpperRight) {
  std::unique_lock<std::recursive_mutex> ownLock(mutex_, std::defer_lock);
  std::unique_lock<std::recursive_mutex> sourceLock(source.mutex_, std::defer_lock);
  if (&source == this) return {targetLowerLeft, targetLowerLeft};
  std::lock(ownLock, sourceLock);
  const Box box = fittedBox(source.width(), source.height(), targetLowerLeft, targetUpperRight);
  if (image_.isNull() || source.image_.isNull() || box.lowerLeft == box.upperRight) return box;
  const int w = box.upperRight.x - box.lowerLeft.x;
  const int h = box.upperRight.y - box.lowerLeft.y;
  // Scaled on its own first: Qt's smooth scaling averages every source pel when it shrinks,
  // where a painter's filtered draw would sample only some of them.
  const qreal ratio = image_.devicePixelRatio();
  QImage scaled = source.image_.scaled(std::max(1, qRound(w * ratio)), std::max(1, qRound(h * ratio)),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(ratio);
  QPainter painter(&image_);
  // Rows count down from the top in the image.
  painter.drawImage(QPointF(box.lowerLeft.x, height() - box.upperRight.y), scaled);
  return box;
}

std::shared_ptr<Surface> filledSurface(int width, int height, int color) {
  auto surface = std::make_shared<Surface>(width, height);
  surface->setColor(color);
  surface->setLineWidth(LINEWIDTH_NORMAL);
  surface->move({0, 0});
  surface->floodFill(FF_BOUNDARY, CLR_WHITE);
  surface->setMix(FM_OVERPAINT);
  return surface;
}

void selectFont(Surface& surface, const FontMetrics& font, std::string_view name, int lcid) {
  FontAttrs attrs;
  attrs.usRecordLength = 56;
  attrs.fsSelection = font.fsSelection;
  attrs.lMatch = font.lMatch;
  attrs.szFacename = font.szFacename;
  attrs.idRegistry = font.idRegistry;
  attrs.usCodePage = font.usCodePage;
  attrs.lMaxBaselineExt = font.lMaxBaselineExt;
  attrs.lAveCharWidth = font.lAveCharWidth;
  attrs.fsType = font.fsType;
  attrs.fsFontUse = 0;
  surface.createLogFont(name, lcid, attrs);
  surface.setCharSet(lcid);
}

}  // namespace platform
