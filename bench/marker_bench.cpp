// One move of the position marker on a 1024 by 768 map, as every fix costs: the old marker's
// pels restored, the track segment, the 40 by 40 save-under taken, the two circles and the cross.
// The marker walks a closed loop over the map so that each move has a segment of a few pels,
// as a traveller's does; a second run moves it across the map edges, where the save-under and
// the cross are cut. The floor is the part no move can skip: the 40 by 40 pels put back at the old
// place and the 40 by 40 pels saved at the new one, copied row by row with memcpy.
#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/bench_summary.h"
#include "gps/position_display.h"
#include "platform/surface.h"

namespace {

std::vector<platform::Point> loop(int count, int margin) {
  std::vector<platform::Point> points;
  for (int i = 0; i < count; ++i) {
    const double a = 2 * std::numbers::pi * i / count;
    points.push_back({static_cast<int>(512 + (512 - margin) * std::cos(a)),
                      static_cast<int>(384 + (384 - margin) * std::sin(a))});
  }
  return points;
}

void moveMarker(benchmark::State& state, int margin) {
  platform::Surface map(1024, 768);
  map.setColor(platform::CLR_PALEGRAY);
  map.move({0, 0});
  map.floodFill(platform::FF_BOUNDARY, platform::CLR_WHITE);
  gps::SaveUnder saveUnder;
  const std::vector<platform::Point> points = loop(1000, margin);
  map.setCurrentPosition(points[0]);
  gps::takeSaveUnder(map, saveUnder, points[0]);
  std::size_t next = 0;
  for (auto _ : state) {
    gps::moveMarker(map, saveUnder, points[next], gps::MarkerLimits{});
    next = (next + 1) % points.size();
  }
  benchmark::DoNotOptimize(map.queryPel(points[next]));
  state.SetItemsProcessed(state.iterations());
}

void BM_MarkerMove(benchmark::State& state) { moveMarker(state, 100); }
void BM_MarkerMoveAtTheEdges(benchmark::State& state) { moveMarker(state, 0); }

void BM_SaveUnderCopiesFloor(benchmark::State& state) {
  constexpr int SIZE = gps::SAVE_UNDER_SIZE;
  QImage map(1024, 768, QImage::Format_RGB32);
  map.fill(0xFFCCCCCC);
  std::vector<std::uint32_t> saved(static_cast<std::size_t>(SIZE * SIZE));
  const std::vector<platform::Point> points = loop(1000, 100);
  // The corner of the square around a point, kept inside the map.
  const auto corner = [](platform::Point p) {
    return platform::Point{std::clamp(p.x - SIZE / 2, 0, 1024 - SIZE), std::clamp(767 - p.y - SIZE / 2, 0, 768 - SIZE)};
  };
  std::size_t next = 1;
  platform::Point old = corner(points[0]);
  for (auto _ : state) {
    for (int row = 0; row < SIZE; ++row) {
      std::memcpy(map.scanLine(old.y + row) + old.x * 4, saved.data() + row * SIZE, SIZE * 4);
    }
    const platform::Point now = corner(points[next]);
    for (int row = 0; row < SIZE; ++row) {
      std::memcpy(saved.data() + row * SIZE, map.constScanLine(now.y + row) + now.x * 4, SIZE * 4);
    }
    old = now;
    next = (next + 1) % points.size();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_MarkerMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkerMoveAtTheEdges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveUnderCopiesFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string floor = "the two 40 by 40 save-under copies alone";
  reporter.printLine("marker move", "BM_MarkerMove", "BM_SaveUnderCopiesFloor", bench::Against::Floor, floor);
  // At the edges the save-under is cut, so whole squares bound nothing there: no line for it.
  benchmark::Shutdown();
  return 0;
}
