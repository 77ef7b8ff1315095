// Any bytes as a DEX line file, a route-name file and a town file, read from memory: the readers
// must end with a record, End or a failure report naming the file, never crash, overrun a table
// or loop.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "mapdata/dex_reader.h"
#include "mapdata/little_endian.h"

namespace {

constexpr std::string_view NAME = "c:\\2000K\\FUZZLE01.DEX";

struct Ended {};

int failures = 0;
bool namedTheFile = true;
void note(std::string_view text) {
  ++failures;
  namedTheFile = namedTheFile && text.ends_with(std::string("\n") + std::string(NAME));
}
void countFailure(std::string_view text, std::string_view) { note(text); }
// The drawing thread's report ends the drawing by throwing.
void throwFailure(std::string_view text, std::string_view) {
  note(text);
  throw Ended{};
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto routes = std::make_unique<mapdata::RouteNameTable>();
  static auto towns = std::make_unique<mapdata::TownTable>();
  static auto countingReader = std::make_unique<mapdata::DexLineReader>(countFailure);
  static auto throwingReader = std::make_unique<mapdata::DexLineReader>(throwFailure);
  const std::span<const std::uint8_t> bytes(data, size);
  const bool throwing = (size / 53) % 2 == 1;
  const mapdata::FailureReport report = throwing ? throwFailure : countFailure;
  failures = 0;
  namedTheFile = true;

  mapdata::DexLineReader* reader = throwing ? throwingReader.get() : countingReader.get();
  try {
    check(reader->openMemory(bytes, NAME));
    mapdata::DexRecord record;
    std::size_t records = 0;
    for (;;) {
      const auto kind = reader->next(record);
      if (kind == mapdata::DexRecordKind::End) break;
      check(++records <= size / mapdata::DEX_HEADER_SIZE);
      if (kind == mapdata::DexRecordKind::Point) {
        check(record.pointCount == 0 && reader->points().empty());
      } else {
        check(record.pointCount >= 1 && record.pointCount <= mapdata::MAX_DEX_POINTS);
        check(reader->points().size() == static_cast<std::size_t>(record.pointCount));
      }
    }
    check(!reader->isOpen());
    check(reader->failed() == (failures == 1));
  } catch (const Ended&) {
    check(!reader->isOpen() && reader->failed() && failures == 1);
  }

  const int column = static_cast<int>(size % 53) - 1;  // -1 and 50, 51 lie outside the table
  try {
    mapdata::loadRouteNamesFrom(bytes, NAME, column, *routes, report);
  } catch (const Ended&) {
  }
  try {
    mapdata::loadTownsFrom(bytes, NAME, *towns, report);
  } catch (const Ended&) {
  }
  check(namedTheFile);
  // Only the rows that the records name can have changed: the whole tables are too large to
  // walk at every run.
  if (column >= 0 && column < mapdata::ROUTE_NAME_COLUMNS) {
    for (std::size_t at = 0; at < size; at += mapdata::ROUTE_NAME_RECORD_SIZE) {
      const std::int32_t number = size - at >= 4 ? mapdata::getInt32(data + at) : 0;
      if (number >= 0 && number <= mapdata::HIGHWAY_MAX) check((*routes)[number][column][mapdata::ROUTE_NAME_USED] == '\0');
    }
  }
  for (std::size_t at = 0; at < size; at += mapdata::TOWN_RECORD_SIZE) {
    const std::int32_t number = size - at >= 4 ? mapdata::getInt32(data + at) : 0;
    if (number >= 0 && number <= mapdata::TOWN_MAX) check((*towns)[number].townName[mapdata::TOWN_NAME_USED] == '\0');
  }
  return 0;
}
