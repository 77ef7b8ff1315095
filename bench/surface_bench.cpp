// The two drawing loads of a map: filling a whole 1024 by 768 surface (the clearing fill and the
// largest water body; the clearing fill also at device scale 2, 2048 by 1536 device pels), and
// many short thick road and track segments.
// - The fills against their floor: every pel read once and written once, a row at a time, 16 at a
//   time: the least a fill that must look at every pel can cost. Bar: 2.
// - The segments against their floor, writing the very pels our segments set (found once, before
//   the timing) into the image, and against a reference, the same segments drawn by a bare QPainter
//   with a 2-pel pen: a different rasterisation, not a bound.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "platform/surface.h"

namespace {

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr int SEGMENTS = 100000;

struct Segment {
  platform::Point from, to;
};

// Short segments (up to 12 pels each way) spread over the bitmap, from a fixed seed.
const std::vector<Segment>& segments() {
  static const std::vector<Segment> all = [] {
    std::vector<Segment> s;
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> x(0, WIDTH - 1), y(0, HEIGHT - 1), step(-12, 12);
    for (int i = 0; i < SEGMENTS; ++i) {
      const platform::Point a{x(random), y(random)};
      s.push_back({a, {a.x + step(random), a.y + step(random)}});
    }
    return s;
  }();
  return all;
}

// Every pel written with the fill colour and read once, a row at a time (so that, like a scanline
// fill, a row is read while it is still in the cache), 16 pels at a time where SSE2 exists.
// The argument is the device scale: the bitmap has scale by scale pels for each of the surface's.
void BM_FillFloor(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const int WIDTH = ::WIDTH * scale, HEIGHT = ::HEIGHT * scale;
  QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
  const std::array<std::uint32_t, 2> colors = {0xFFCCCCCC, 0xFF00FF00};
  int round = 0;
  for (auto _ : state) {
    const std::uint32_t pel = colors[round++ & 1];
    std::uint32_t seen = 0;
    for (int row = 0; row < HEIGHT; ++row) {
      auto* pels = reinterpret_cast<std::uint32_t*>(image.scanLine(row));
      int x = 0;
#if defined(__SSE2__)
      const __m128i v = _mm_set1_epi32(static_cast<int>(pel));
      __m128i any = _mm_setzero_si128();
      for (; x + 16 <= WIDTH; x += 16) {
        auto* p = reinterpret_cast<__m128i*>(pels + x);
        any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                              _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3))));
        _mm_storeu_si128(p, v);
        _mm_storeu_si128(p + 1, v);
        _mm_storeu_si128(p + 2, v);
        _mm_storeu_si128(p + 3, v);
      }
      seen |= static_cast<std::uint32_t>(_mm_cvtsi128_si32(any));
#endif
      for (; x < WIDTH; ++x) {
        seen |= pels[x];
        pels[x] = pel;
      }
    }
    benchmark::DoNotOptimize(seen);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BM_FillFloor)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The clearing fill: pale grey (or green) up to white, which is nowhere: the whole surface, at
// the device scale of the argument.
void BM_BoundaryFillWholeSurface(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  platform::Surface surface(WIDTH, HEIGHT, scale);
  const std::array<int, 2> colors = {platform::CLR_PALEGRAY, platform::CLR_GREEN};
  int round = 0;
  for (auto _ : state) {
    surface.setColor(colors[round++ & 1]);
    surface.move({WIDTH / 2, HEIGHT / 2});
    surface.floodFill(platform::FF_BOUNDARY, platform::CLR_WHITE);
  }
  benchmark::DoNotOptimize(surface.queryPel({0, 0}));
  state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT * scale * scale);
}
BENCHMARK(BM_BoundaryFillWholeSurface)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The water fill: the fill colour is the boundary colour (blue up to blue); the next round
// fills it back in pale grey up to pale grey.
void BM_BoundaryFillInBoundaryColour(benchmark::State& state) {
  platform::Surface surface(WIDTH, HEIGHT);
  const std::array<int, 2> colors = {platform::CLR_BLUE, platform::CLR_PALEGRAY};
  int round = 0;
  for (auto _ : state) {
    const int color = colors[round++ & 1];
    surface.setColor(color);
    surface.move({WIDTH / 2, HEIGHT / 2});
    surface.floodFill(platform::FF_BOUNDARY, color);
  }
  benchmark::DoNotOptimize(surface.queryPel({0, 0}));
  state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BM_BoundaryFillInBoundaryColour)->Unit(benchmark::kMicrosecond);

void BM_ThickSegmentsQPainterReference(benchmark::State& state) {
  QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
  image.fill(0xFFCCCCCC);
  const auto& s = segments();
  for (auto _ : state) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(0, 128, 128), 2));
    for (const Segment& g : s) painter.drawLine(g.from.x, HEIGHT - 1 - g.from.y, g.to.x, HEIGHT - 1 - g.to.y);
  }
  benchmark::DoNotOptimize(image.pixel(0, 0));
  state.SetItemsProcessed(state.iterations() * SEGMENTS);
}
BENCHMARK(BM_ThickSegmentsQPainterReference)->Unit(benchmark::kMillisecond);

// The pels each segment sets, as runs of one row (offset of the first pel in the image, length):
// each segment drawn alone on a small scratch surface, what changed there moved to its place.
struct PelRun {
  std::uint32_t offset;
  std::uint32_t length;
};

const std::vector<PelRun>& segmentPelRuns() {
  static const std::vector<PelRun> all = [] {
    constexpr int SCRATCH = 40, ORIGIN = 20;  // segments reach 12 pels, thick lines 1 more
    std::vector<PelRun> runs;
    platform::Surface scratch(SCRATCH, SCRATCH);
    scratch.setLineWidth(platform::LINEWIDTH_THICK);
    for (const Segment& g : segments()) {
      const platform::Point shift{ORIGIN - g.from.x, ORIGIN - g.from.y};
      scratch.setColor(platform::CLR_DARKCYAN);
      scratch.move({g.from.x + shift.x, g.from.y + shift.y});
      scratch.line({g.to.x + shift.x, g.to.y + shift.y});
      for (int y = 0; y < SCRATCH; ++y) {
        const int imageY = y - shift.y;
        if (imageY < 0 || imageY >= HEIGHT) continue;
        for (int x = 0; x < SCRATCH;) {
          const int imageX = x - shift.x;
          if (scratch.queryPel({x, y}) != platform::CLR_DARKCYAN || imageX < 0 || imageX >= WIDTH) {
            ++x;
            continue;
          }
          int end = x;
          while (end < SCRATCH && end - shift.x < WIDTH && scratch.queryPel({end, y}) == platform::CLR_DARKCYAN) ++end;
          runs.push_back({static_cast<std::uint32_t>((HEIGHT - 1 - imageY) * WIDTH + imageX),
                          static_cast<std::uint32_t>(end - x)});
          x = end;
        }
      }
      // The same segment in black takes it off again.
      scratch.setColor(platform::CLR_BLACK);
      scratch.move({g.from.x + shift.x, g.from.y + shift.y});
      scratch.line({g.to.x + shift.x, g.to.y + shift.y});
    }
    return runs;
  }();
  return all;
}

void BM_ThickSegmentsPelFloor(benchmark::State& state) {
  QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
  image.fill(0xFFCCCCCC);
  const auto& runs = segmentPelRuns();
  auto* pels = reinterpret_cast<std::uint32_t*>(image.bits());
  for (auto _ : state) {
    for (const PelRun& r : runs) std::fill_n(pels + r.offset, r.length, 0xFF008080u);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(image.pixel(0, 0));
  state.SetItemsProcessed(state.iterations() * SEGMENTS);
}
BENCHMARK(BM_ThickSegmentsPelFloor)->Unit(benchmark::kMillisecond);

void BM_ThickSegments(benchmark::State& state) {
  platform::Surface surface(WIDTH, HEIGHT);
  surface.setColor(platform::CLR_DARKCYAN);
  surface.setLineWidth(platform::LINEWIDTH_THICK);
  const auto& s = segments();
  for (auto _ : state) {
    for (const Segment& g : s) {
      surface.move(g.from);
      surface.line(g.to);
    }
  }
  benchmark::DoNotOptimize(surface.queryPel({0, 0}));
  state.SetItemsProcessed(state.iterations() * SEGMENTS);
}
BENCHMARK(BM_ThickSegments)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  using bench::Against;
  const std::string fillFloor = "every pel read and written once, row by row";
  reporter.printLine("boundary fill of the whole surface", "BM_BoundaryFillWholeSurface/1", "BM_FillFloor/1",
                     Against::Floor, fillFloor, 2);
  reporter.printLine("boundary fill of the whole surface at device scale 2", "BM_BoundaryFillWholeSurface/2",
                     "BM_FillFloor/2", Against::Floor, fillFloor, 2);
  reporter.printLine("boundary fill in the boundary colour", "BM_BoundaryFillInBoundaryColour", "BM_FillFloor/1",
                     Against::Floor, fillFloor, 2);
  reporter.printLine("100,000 short thick segments", "BM_ThickSegments", "BM_ThickSegmentsPelFloor", Against::Floor,
                     "the same pels written from a list");
  reporter.printLine("100,000 short thick segments", "BM_ThickSegments", "BM_ThickSegmentsQPainterReference",
                     Against::Reference, "QPainter, 2-pel pen");
  benchmark::Shutdown();
  return 0;
}
