// Conversions per second both ways, against a floor loop that evaluates sin, cos and sqrt once
// each per point: the least any conversion of a position could cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/bench_summary.h"
#include "geodesy/utm.h"

namespace {

struct Point {
  double latitude, longitude;
};

// Positions over the mapped area and beyond (25 to 49 N, 125 to 67 W), spread so that about
// one in twelve falls within an edge band and takes the neighbour-zone conversion too.
const std::vector<Point>& points() {
  static const std::vector<Point> all = [] {
    std::vector<Point> p;
    constexpr int COUNT = 4096;
    for (int i = 0; i < COUNT; ++i) {
      const double u = std::fmod(i * 0.6180339887498949, 1.0);
      const double v = std::fmod(i * 0.7548776662466927, 1.0);
      p.push_back({25.0 + 24.0 * u, -125.0 + 58.0 * v});
    }
    return p;
  }();
  return all;
}

const std::vector<geodesy::UtmPosition>& gridPositions() {
  static const std::vector<geodesy::UtmPosition> all = [] {
    std::vector<geodesy::UtmPosition> g;
    for (const Point& p : points())
      g.push_back(geodesy::utmFromGeographic(p.latitude, p.longitude).entry[0]);
    return g;
  }();
  return all;
}

void BM_FloorSinCosSqrt(benchmark::State& state) {
  const auto& p = points();
  constexpr double RADIANS = std::numbers::pi / 180.0;
  for (auto _ : state) {
    double sum = 0.0;
    for (const Point& q : p) {
      const double phi = q.latitude * RADIANS;
      sum += std::sin(phi) * std::cos(q.longitude * RADIANS) + std::sqrt(1.0 + phi * phi);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.size()));
}
BENCHMARK(BM_FloorSinCosSqrt);

void BM_UtmFromGeographic(benchmark::State& state) {
  const auto& p = points();
  for (auto _ : state) {
    for (const Point& q : p) {
      geodesy::UtmResult r = geodesy::utmFromGeographic(q.latitude, q.longitude);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.size()));
}
BENCHMARK(BM_UtmFromGeographic);

void BM_GeographicFromUtm(benchmark::State& state) {
  const auto& g = gridPositions();
  for (auto _ : state) {
    for (const geodesy::UtmPosition& u : g) {
      geodesy::GeographicPosition r = geodesy::geographicFromUtm(u);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g.size()));
}
BENCHMARK(BM_GeographicFromUtm);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string floor = "sin, cos and sqrt once per point";
  reporter.printLine("4096 positions to UTM", "BM_UtmFromGeographic", "BM_FloorSinCosSqrt", bench::Against::Floor, floor);
  reporter.printLine("4096 UTM positions to latitude and longitude", "BM_GeographicFromUtm", "BM_FloorSinCosSqrt",
                     bench::Against::Floor, floor);
  benchmark::Shutdown();
  return 0;
}
