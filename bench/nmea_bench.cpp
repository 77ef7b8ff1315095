// Parsing 352-byte blocks of real receiver logs, cut as the serial reader cuts them, against two
// floors of plain searching of the same blocks for "$GPGLL": strstr up to the first one (the
// serial reader's own test), and a memchr scan over every "$" of the block keeping the last one
// (the least a parser that wants the last "$GPGLL" must do).
// Format 3 (any receiver) on the blocks its reader hands over (each begins with the sentence the
// block before cut short) against the input bytes scanned once: a memchr pass over every "$",
// and a pass that reads every byte up to the block's zero.
// The logs are the test data's nmea/ folder: $QUENDREL_TESTDATA, else ../shared/testdata.
// The summary lines at the end set each parse against its memchr floor, from the medians of the
// repetitions; the RatioToFloors benchmarks show the same ratios from the fastest of many
// interleaved rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "gps/nmea_parser.h"
#include "gps/serial_reader.h"

namespace {

using Block = std::array<char, gps::SENTENCE_TEXT_SIZE + 1>;  // the copy and its zero

// A log without its comment lines.
std::string logText(const char* name) {
  const char* testdata = std::getenv("QUENDREL_TESTDATA");
  const std::string folder = testdata && *testdata ? std::string(testdata) + "/nmea" : NMEA_LOG_DIR;
  std::ifstream in(folder + "/" + name, std::ios::binary);
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') text += line + '\n';
  }
  return text;
}

// Calls visit(p, end) for every "$" of the block's text, found by memchr.
template <typename Visit>
void forEachDollar(const Block& block, Visit&& visit) {
  const char* end = block.data() + strnlen(block.data(), gps::SENTENCE_TEXT_SIZE);
  for (const char* p = block.data();
       (p = static_cast<const char*>(std::memchr(p, '$', static_cast<std::size_t>(end - p)))) != nullptr; ++p) {
    visit(p, end);
  }
}

// Times ROUNDS passes of work over every block and keeps the time (seconds) in best when it is
// the fastest yet: other load on the machine then weighs on no side only.
constexpr int ROUNDS = 100;
template <typename Work>
void keepFastest(double& best, const std::vector<Block>& blocks, Work&& work) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (int round = 0; round < ROUNDS; ++round) {
    for (const Block& block : blocks) work(block);
  }
  best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
}

// The blocks of a log that hold "$GPGLL", comment lines dropped first.
std::vector<Block> logBlocks(const char* name) {
  const std::string text = logText(name);
  std::vector<Block> blocks;
  for (std::size_t at = 0; at < text.size(); at += gps::SENTENCE_TEXT_SIZE) {
    Block block{};
    text.copy(block.data(), gps::SENTENCE_TEXT_SIZE, at);
    if (std::strstr(block.data(), "$GPGLL") != nullptr) blocks.push_back(block);
  }
  return blocks;
}

const char* const LOGS[] = {"garmin38.log", "st-teseo-liv3f.log", "navika-100-fix.log"};

void BM_ParseNmea(benchmark::State& state) {
  const auto blocks = logBlocks(LOGS[state.range(0)]);
  const int version = static_cast<int>(state.range(1));
  if (blocks.empty()) state.SkipWithError("no receiver logs: set QUENDREL_TESTDATA to the test-data folder");
  state.SetLabel(std::string(LOGS[state.range(0)]) + (version == 1 ? " 1.5" : " 2.0"));
  double speed = 0.0;
  for (auto _ : state) {
    for (const Block& block : blocks) {
      const gps::NmeaFix fix = gps::parseNmea(
          std::string_view(block.data(), gps::SENTENCE_TEXT_SIZE), version, speed);
      speed = fix.fix.speed;
      benchmark::DoNotOptimize(fix);
    }
  }
  state.counters["blocks_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * blocks.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseNmea)->ArgsProduct({{0, 1, 2}, {1, 2}});

void BM_FloorFirstGll(benchmark::State& state) {
  const auto blocks = logBlocks(LOGS[state.range(0)]);
  if (blocks.empty()) state.SkipWithError("no receiver logs: set QUENDREL_TESTDATA to the test-data folder");
  state.SetLabel(LOGS[state.range(0)]);
  for (auto _ : state) {
    for (const Block& block : blocks) {
      const char* hit = std::strstr(block.data(), "$GPGLL");
      benchmark::DoNotOptimize(hit);
    }
  }
  state.counters["blocks_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * blocks.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloorFirstGll)->DenseRange(0, 2);

void BM_FloorScanEveryGll(benchmark::State& state) {
  const auto blocks = logBlocks(LOGS[state.range(0)]);
  if (blocks.empty()) state.SkipWithError("no receiver logs: set QUENDREL_TESTDATA to the test-data folder");
  state.SetLabel(LOGS[state.range(0)]);
  for (auto _ : state) {
    for (const Block& block : blocks) {
      const char* last = nullptr;
      forEachDollar(block, [&](const char* p, const char* end) {
        if (end - p >= 6 && std::memcmp(p, "$GPGLL", 6) == 0) last = p;
      });
      benchmark::DoNotOptimize(last);
    }
  }
  state.counters["blocks_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * blocks.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloorScanEveryGll)->DenseRange(0, 2);

// The three interleaved on one log, each timed alone and the fastest of many rounds kept, so that
// other load on the machine does not weigh on one side only: the ratios to the floors.
void BM_RatioToFloors(benchmark::State& state) {
  const auto blocks = logBlocks(LOGS[state.range(0)]);
  const int version = static_cast<int>(state.range(1));
  if (blocks.empty()) state.SkipWithError("no receiver logs: set QUENDREL_TESTDATA to the test-data folder");
  state.SetLabel(std::string(LOGS[state.range(0)]) + (version == 1 ? " 1.5" : " 2.0"));
  double parse = 1e30, first = 1e30, every = 1e30;
  auto fastest = [&](double& best, auto&& work) { keepFastest(best, blocks, work); };
  for (auto _ : state) {
    fastest(parse, [&](const Block& block) {
      benchmark::DoNotOptimize(
          gps::parseNmea(std::string_view(block.data(), gps::SENTENCE_TEXT_SIZE), version, 0.0));
    });
    fastest(first, [](const Block& block) {
      benchmark::DoNotOptimize(std::strstr(block.data(), "$GPGLL"));
    });
    fastest(every, [](const Block& block) {
      const char* end = block.data() + strnlen(block.data(), gps::SENTENCE_TEXT_SIZE);
      const char* last = nullptr;
      for (const char* p = block.data();
           (p = static_cast<const char*>(std::memchr(p, '$', static_cast<std::size_t>(end - p)))) !=
           nullptr;
           ++p) {
        if (end - p >= 6 && std::memcmp(p, "$GPGLL", 6) == 0) last = p;
      }
      benchmark::DoNotOptimize(last);
    });
  }
  const double perBlock = 1e9 / (ROUNDS * static_cast<double>(blocks.size()));
  state.counters["parse_ns"] = parse * perBlock;
  state.counters["first_gll_ns"] = first * perBlock;
  state.counters["every_gll_ns"] = every * perBlock;
  state.counters["ratio_to_first"] = parse / first;
  state.counters["ratio_to_every"] = parse / every;
}
BENCHMARK(BM_RatioToFloors)->ArgsProduct({{0, 1, 2}, {1, 2}})->Iterations(200);

// The blocks the reader hands over for any receiver, as the position thread copies them.
std::vector<Block> anyReceiverBlocks(const char* name) {
  const std::string text = logText(name);
  std::vector<Block> blocks;
  std::string carried;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t take = std::min(gps::SERIAL_BLOCK_SIZE - carried.size(), text.size() - at);
    const std::string block = carried + text.substr(at, take);
    at += take;
    if (gps::containsPositionSentence(block, gps::NMEA_ANY_RECEIVER)) {
      gps::SentenceText copy{};
      gps::copySentenceText(block, copy, gps::NMEA_ANY_RECEIVER);
      blocks.push_back(copy);
    }
    carried = block.substr(block.size() - gps::unfinishedTail(block));
  }
  return blocks;
}

// Today's receivers: u-blox M9N and Quectel L76K (talker GN, five and six decimals), ST Teseo
// (GP, five decimals), and the Garmin 38 of the fixed offsets for comparison.
const char* const ANY_RECEIVER_LOGS[] = {"ublox-neo-m9n-nmea.log", "quectel-l76k-nmea.log",
                                         "st-teseo-liv3f.log", "garmin38.log"};

// The floors: every "$" found by memchr, and every byte read once (their sum).
const char* everyDollar(const Block& block) {
  const char* last = nullptr;
  forEachDollar(block, [&](const char* p, const char*) { last = p; });
  return last;
}
unsigned everyByte(const Block& block) {
  unsigned sum = 0;
  for (const char* p = block.data(); *p != '\0'; ++p) sum += static_cast<unsigned char>(*p);
  return sum;
}

void BM_ParseAnyReceiver(benchmark::State& state) {
  const char* log = ANY_RECEIVER_LOGS[state.range(0)];
  const auto blocks = anyReceiverBlocks(log);
  if (blocks.empty()) state.SkipWithError("no receiver logs: set QUENDREL_TESTDATA to the test-data folder");
  state.SetLabel(std::string(log) + " 3");
  double speed = 0.0;
  for (auto _ : state) {
    for (const Block& block : blocks) {
      const gps::NmeaFix fix = gps::parseNmea(
          std::string_view(block.data(), gps::SENTENCE_TEXT_SIZE), gps::NMEA_ANY_RECEIVER, speed);
      speed = fix.fix.speed;
      benchmark::DoNotOptimize(fix);
    }
  }
  state.counters["blocks_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * blocks.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseAnyReceiver)->DenseRange(0, 3);

// Format 3 and the two floors interleaved on one log, timed as BM_RatioToFloors times them.
void BM_AnyReceiverRatioToFloors(benchmark::State& state) {
  const char* log = ANY_RECEIVER_LOGS[state.range(0)];
  const auto blocks = anyReceiverBlocks(log);
  if (blocks.empty()) state.SkipWithError("no receiver logs: set QUENDREL_TESTDATA to the test-data folder");
  state.SetLabel(std::string(log) + " 3");
  double parse = 1e30, dollars = 1e30, bytes = 1e30;
  auto fastest = [&](double& best, auto&& work) { keepFastest(best, blocks, work); };
  for (auto _ : state) {
    fastest(parse, [](const Block& block) {
      benchmark::DoNotOptimize(gps::parseNmea(
          std::string_view(block.data(), gps::SENTENCE_TEXT_SIZE), gps::NMEA_ANY_RECEIVER, 0.0));
    });
    fastest(dollars, [](const Block& block) { benchmark::DoNotOptimize(everyDollar(block)); });
    fastest(bytes, [](const Block& block) { benchmark::DoNotOptimize(everyByte(block)); });
  }
  const double perBlock = 1e9 / (ROUNDS * static_cast<double>(blocks.size()));
  state.counters["blocks"] = static_cast<double>(blocks.size());
  state.counters["parse_ns"] = parse * perBlock;
  state.counters["every_dollar_ns"] = dollars * perBlock;
  state.counters["every_byte_ns"] = bytes * perBlock;
  state.counters["ratio_to_dollars"] = parse / dollars;
  state.counters["ratio_to_bytes"] = parse / bytes;
}
BENCHMARK(BM_AnyReceiverRatioToFloors)->DenseRange(0, 3)->Iterations(200);

void BM_AnyReceiverFloorEveryDollar(benchmark::State& state) {
  const char* log = ANY_RECEIVER_LOGS[state.range(0)];
  const auto blocks = anyReceiverBlocks(log);
  if (blocks.empty()) state.SkipWithError("no receiver logs: set QUENDREL_TESTDATA to the test-data folder");
  state.SetLabel(log);
  for (auto _ : state) {
    for (const Block& block : blocks) benchmark::DoNotOptimize(everyDollar(block));
  }
}
BENCHMARK(BM_AnyReceiverFloorEveryDollar)->DenseRange(0, 3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  using bench::Against;
  for (int log = 0; log < 3; ++log) {
    for (int version : {1, 2}) {
      const std::string args = "/" + std::to_string(log) + "/" + std::to_string(version);
      reporter.printLine(std::string("parse ") + LOGS[log] + (version == 1 ? ", NMEA 1.5" : ", NMEA 2.0"),
                         "BM_ParseNmea" + args, "BM_FloorScanEveryGll/" + std::to_string(log), Against::Floor,
                         "memchr over every $ of the blocks, keeping the last $GPGLL");
    }
  }
  for (int log = 0; log < 4; ++log) {
    const std::string arg = "/" + std::to_string(log);
    reporter.printLine(std::string("parse ") + ANY_RECEIVER_LOGS[log] + ", any receiver", "BM_ParseAnyReceiver" + arg,
                       "BM_AnyReceiverFloorEveryDollar" + arg, Against::Floor, "memchr over every $ of the blocks");
  }
  benchmark::Shutdown();
  return 0;
}
