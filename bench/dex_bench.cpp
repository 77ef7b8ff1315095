// Reading a 50 MB DEX line file record by record, against the floor of plain 64 KiB reads of the
// same file, and against the unbuffered way of one read per header and one per point block.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "bench/scratch_folder.h"
#include "mapdata/dex_reader.h"
#include "mapdata/little_endian.h"
#include "platform/files.h"
#include "tools/dexgen/dex_writer.h"

namespace {

constexpr std::size_t FILE_BYTES = 50u * 1000 * 1000;

// The file the benchmarks read, in main's scratch folder, which removes it when main returns.
std::filesystem::path benchFilePath;

const std::filesystem::path& benchFile() { return benchFilePath; }

// Road-like data: mostly short lines of 2 to 50 points, one record in ten a point record, one
// in a hundred a long line of up to 6000 points. Written once per run, before any timing.
void writeBenchFile(const std::filesystem::path& file) {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> shortLine(2, 50), longLine(100, mapdata::MAX_DEX_POINTS);
  std::uniform_int_distribution<int> coordinate(-1000000, 1000000);
  dexgen::LineFileWriter dex;
  dex.bytes.reserve(FILE_BYTES + 64 * 1024);
  std::vector<mapdata::DexPoint> points;
  for (int i = 0; dex.bytes.size() < FILE_BYTES; ++i) {
    if (i % 10 == 9) {
      dex.point(coordinate(random), coordinate(random), 0, 1, 0);
      continue;
    }
    points.resize(i % 100 == 0 ? longLine(random) : shortLine(random));
    for (auto& p : points) p = {coordinate(random), coordinate(random)};
    dex.line(1700201 + i % 10, i % 7000, 0, 0, 0, points);
  }
  if (!dex.save(file)) std::abort();
}

std::int64_t fileSize() { return static_cast<std::int64_t>(std::filesystem::file_size(benchFile())); }

void BM_DexReader(benchmark::State& state) {
  auto reader = std::make_unique<mapdata::DexLineReader>();
  std::int64_t records = 0;
  for (auto _ : state) {
    if (!reader->openHost(benchFile())) state.SkipWithError("open failed");
    mapdata::DexRecord record;
    std::int64_t sum = 0;
    while (reader->next(record) != mapdata::DexRecordKind::End) {
      sum += record.code + static_cast<std::int64_t>(reader->points().size());
      ++records;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * fileSize());
  state.counters["records"] = benchmark::Counter(static_cast<double>(records) / static_cast<double>(state.iterations()));
}

// The floor: the same bytes with plain 64 KiB reads and nothing else.
void BM_PlainReadFloor(benchmark::State& state) {
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    const int fd = ::open(benchFile().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) state.SkipWithError("open failed");
    while (::read(fd, buffer.data(), buffer.size()) > 0) benchmark::DoNotOptimize(buffer.data());
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * fileSize());
}

// For comparison: one read call for each header and one for each record's points.
void BM_UnbufferedRecordReads(benchmark::State& state) {
  std::vector<std::uint8_t> points(mapdata::MAX_DEX_POINTS * mapdata::DEX_POINT_SIZE);
  for (auto _ : state) {
    platform::File file;
    if (!file.openHost(benchFile(), platform::OpenMode::ReadOnly)) state.SkipWithError("open failed");
    std::uint8_t header[mapdata::DEX_HEADER_SIZE];
    while (file.read(header, sizeof header) == static_cast<long>(sizeof header)) {
      const auto count = mapdata::getInt32(header + 20);
      if (count > 0) file.read(points.data(), static_cast<std::size_t>(count) * mapdata::DEX_POINT_SIZE);
      benchmark::DoNotOptimize(points.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * fileSize());
}

}  // namespace

BENCHMARK(BM_PlainReadFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DexReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnbufferedRecordReads)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bench::ScratchFolder scratch("quendrel_dex_bench_");
  benchFilePath = scratch.path() / "BENCH.DEX";
  writeBenchFile(benchFilePath);
  bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printLine("DEX reader, 50 MB", "BM_DexReader", "BM_PlainReadFloor", bench::Against::Floor,
                     "plain 64 KiB reads of the file");
  reporter.printLine("one read call per header and per point block", "BM_UnbufferedRecordReads", "BM_PlainReadFloor",
                     bench::Against::Floor, "plain 64 KiB reads of the file");
  benchmark::Shutdown();
  return 0;
}
