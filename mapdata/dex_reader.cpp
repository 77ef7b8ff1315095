#include "mapdata/dex_reader.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "mapdata/byte_source.h"
#include "mapdata/little_endian.h"
#include "platform/message_box.h"

namespace mapdata {

DexRecord decodeDexHeader(const std::uint8_t* bytes) {
  DexRecord record;
  record.code = getInt32(bytes);
  record.attribute1 = getInt32(bytes + 4);
  record.attribute2 = getInt32(bytes + 8);
  record.sideA = getInt32(bytes + 12);
  record.sideB = getInt32(bytes + 16);
  record.pointCount = getInt32(bytes + 20);
  return record;
}

RouteNameRecord decodeRouteNameRecord(const std::uint8_t* bytes) {
  RouteNameRecord record;
  record.routeNumber = getInt32(bytes);
  std::memcpy(record.routeName.data(), bytes + 4, ROUTE_NAME_SIZE);
  return record;
}

TownRecord decodeTownRecord(const std::uint8_t* bytes) {
  TownRecord record;
  record.townNumber = getInt32(bytes);
  std::memcpy(record.townName.data(), bytes + 4, TOWN_NAME_SIZE);
  record.population = getInt32(bytes + 4 + TOWN_NAME_SIZE);
  return record;
}

namespace {

// Points are x then y, 32-bit little-endian each. On a little-endian host that is exactly the
// layout of DexPoint, and one block copy decodes a run of points at the speed of the reads.
void decodePoints(const std::uint8_t* in, std::size_t n, DexPoint* out) {
  static_assert(sizeof(DexPoint) == DEX_POINT_SIZE && offsetof(DexPoint, y) == 4);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, in, n * DEX_POINT_SIZE);
  } else {
    for (std::size_t i = 0; i < n; ++i, in += DEX_POINT_SIZE) out[i] = {getInt32(in), getInt32(in + 4)};
  }
}

}  // namespace

void showFailure(std::string_view text, std::string_view title) {
  platform::messageBox(text, title, platform::MB_ERROR_STYLE);
}

std::string namingFile(std::string_view text, std::string_view path) {
  std::string named(text);
  named += '\n';
  named += path;
  return named;
}

DexLineReader::DexLineReader(FailureReport report) : report_(std::move(report)) {}

bool DexLineReader::open(std::string_view dosPath) {
  close();
  path_ = dosPath;
  return start(file_.open(dosPath, platform::OpenMode::ReadOnly));
}

bool DexLineReader::openHost(const std::filesystem::path& hostPath) {
  close();
  path_ = hostPath.string();
  return start(file_.openHost(hostPath, platform::OpenMode::ReadOnly));
}

bool DexLineReader::openMemory(std::span<const std::uint8_t> bytes, std::string_view name) {
  close();
  path_ = name;
  // An empty file is open all the same: its first record is End.
  static const std::uint8_t none = 0;
  memory_ = bytes.empty() ? std::span<const std::uint8_t>(&none, 0) : bytes;
  return start(true);
}

bool DexLineReader::start(bool opened) {
  failed_ = false;
  pointsHeld_ = 0;
  bufferPos_ = bufferEnd_ = 0;
  if (!opened) {
    fail(DEX_OPEN_FAILED_TEXT, DEX_OPEN_FAILED_TITLE);
    return false;
  }
  return true;
}

void DexLineReader::close() {
  file_.close();
  memory_ = {};
  bufferPos_ = bufferEnd_ = 0;
}

DexRecordKind DexLineReader::fail(std::string_view text, std::string_view title) {
  // Leave a closed, failed reader behind before reporting: the report may throw.
  close();
  failed_ = true;
  pointsHeld_ = 0;
  report_(namingFile(text, path_), title);
  return DexRecordKind::End;
}

long DexLineReader::readBytes(std::uint8_t* destination, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (bufferPos_ == bufferEnd_) {
      const long got = refill();
      if (got < 0) return -1;
      if (got == 0) break;
      bufferPos_ = 0;
      bufferEnd_ = static_cast<std::size_t>(got);
    }
    const std::size_t take = std::min(n - done, bufferEnd_ - bufferPos_);
    std::memcpy(destination + done, bufferBytes() + bufferPos_, take);
    bufferPos_ += take;
    done += take;
  }
  return static_cast<long>(done);
}

long DexLineReader::refill() {
  if (!memory_.data()) return file_.read(bufferBytes(), READ_BUFFER_SIZE);
  const std::size_t n = std::min(memory_.size(), READ_BUFFER_SIZE);
  std::memcpy(bufferBytes(), memory_.data(), n);
  memory_ = memory_.subspan(n);
  return static_cast<long>(n);
}

DexRecordKind DexLineReader::next(DexRecord& record) {
  pointsHeld_ = 0;
  if (!isOpen()) return DexRecordKind::End;

  // Records are decoded straight from the read buffer; only a record that straddles a refill
  // goes through a copy.
  if (bufferEnd_ - bufferPos_ >= DEX_HEADER_SIZE) {
    record = decodeDexHeader(bufferBytes() + bufferPos_);
    bufferPos_ += DEX_HEADER_SIZE;
  } else {
    std::uint8_t header[DEX_HEADER_SIZE];
    const long got = readBytes(header, sizeof header);
    if (got == 0) {
      close();
      return DexRecordKind::End;
    }
    // A header cut short by the end of the file is as unreadable as one the read failed on.
    if (got != static_cast<long>(sizeof header)) return fail(DEX_HEADER_READ_TEXT, DEX_HEADER_READ_TITLE);
    record = decodeDexHeader(header);
  }
  if (record.pointCount == 0) return DexRecordKind::Point;

  // A count the point buffer cannot hold can never match the bytes stored for it.
  if (record.pointCount < 0 || record.pointCount > MAX_DEX_POINTS)
    return fail(DEX_POINT_COUNT_TEXT, DEX_POINT_COUNT_TITLE);

  const auto count = static_cast<std::size_t>(record.pointCount);
  if constexpr (std::endian::native == std::endian::little) {
    if (bufferPos_ % DEX_POINT_SIZE == 0 && bufferEnd_ - bufferPos_ >= count * DEX_POINT_SIZE) {
      pointsData_ = buffer_.data() + bufferPos_ / DEX_POINT_SIZE;
      bufferPos_ += count * DEX_POINT_SIZE;
      pointsHeld_ = count;
      return DexRecordKind::Line;
    }
  }
  std::size_t done = 0;
  while (done < count) {
    const std::size_t buffered = (bufferEnd_ - bufferPos_) / DEX_POINT_SIZE;
    if (buffered > 0) {
      const std::size_t n = std::min(count - done, buffered);
      decodePoints(bufferBytes() + bufferPos_, n, points_.data() + done);
      bufferPos_ += n * DEX_POINT_SIZE;
      done += n;
      continue;
    }
    // Less than a point left in the buffer: this point continues after the refill.
    std::uint8_t point[DEX_POINT_SIZE];
    const long got = readBytes(point, sizeof point);
    if (got < 0) return fail(DEX_POINT_READ_TEXT, DEX_POINT_READ_TITLE);
    if (got != static_cast<long>(sizeof point)) return fail(DEX_POINT_COUNT_TEXT, DEX_POINT_COUNT_TITLE);
    points_[done++] = {getInt32(point), getInt32(point + 4)};
  }
  pointsData_ = points_.data();
  pointsHeld_ = count;
  return DexRecordKind::Line;
}

namespace {

// Reads fixed-size records of a table file; a record cut short by the end of the file is
// completed with zeros, as the loaders' record buffer would be.
template <typename Read>
long readTableRecord(Read& read, std::uint8_t* record, std::size_t size) {
  std::memset(record, 0, size);
  return read(record, size);
}

// Copies at most `used` characters of a name field, stopping at a zero byte; the rest of the
// cell becomes zeros.
template <std::size_t N>
void copyName(std::array<char, N>& cell, const std::array<char, N>& field, std::size_t used) {
  cell.fill('\0');
  for (std::size_t i = 0; i < used && field[i] != '\0'; ++i) cell[i] = field[i];
}

template <typename Source>
bool routeNamesFrom(Source source, std::string_view name, int column, RouteNameTable& table,
                    const FailureReport& report) {
  const bool storable = column >= 0 && column < ROUTE_NAME_COLUMNS;
  std::uint8_t bytes[ROUTE_NAME_RECORD_SIZE];
  for (;;) {
    const long got = readTableRecord(source, bytes, sizeof bytes);
    if (got < 0) break;
    const RouteNameRecord record = decodeRouteNameRecord(bytes);
    // Tested before the end of the file, as the table's own check; a negative number would
    // name no row either.
    if (record.routeNumber > HIGHWAY_MAX || record.routeNumber < 0) {
      source.close();
      report(namingFile(ROUTE_NUMBER_TEXT, name), ROUTE_NUMBER_TITLE);
      return false;
    }
    if (got == 0 || record.routeNumber == 0) break;
    if (storable) copyName(table[record.routeNumber][column], record.routeName, ROUTE_NAME_USED);
  }
  return true;
}

template <typename Source>
bool townsFrom(Source source, std::string_view name, TownTable& table, const FailureReport& report) {
  std::uint8_t bytes[TOWN_RECORD_SIZE];
  for (;;) {
    const long got = readTableRecord(source, bytes, sizeof bytes);
    if (got < 0) break;
    const TownRecord record = decodeTownRecord(bytes);
    if (record.townNumber > TOWN_MAX || record.townNumber < 0) {
      source.close();
      report(namingFile(TOWN_NUMBER_TEXT, name), TOWN_NUMBER_TITLE);
      return false;
    }
    if (got == 0 || record.townNumber == 0) break;
    TownEntry& entry = table[record.townNumber];
    copyName(entry.townName, record.townName, TOWN_NAME_USED);
    entry.population = record.population;
  }
  return true;
}

}  // namespace

bool loadRouteNames(std::string_view path, int column, RouteNameTable& table, const FailureReport& report) {
  platform::File file;
  if (!file.open(path, platform::OpenMode::ReadOnly)) {
    report(namingFile(ROUTE_OPEN_FAILED_TEXT, path), ROUTE_OPEN_FAILED_TITLE);
    return false;
  }
  return routeNamesFrom(FileSource{file}, path, column, table, report);
}

bool loadRouteNamesFrom(std::span<const std::uint8_t> bytes, std::string_view name, int column,
                        RouteNameTable& table, const FailureReport& report) {
  return routeNamesFrom(MemorySource{bytes}, name, column, table, report);
}

bool loadTowns(std::string_view path, TownTable& table, const FailureReport& report) {
  platform::File file;
  if (!file.open(path, platform::OpenMode::ReadOnly)) {
    report(namingFile(TOWN_OPEN_FAILED_TEXT, path), TOWN_OPEN_FAILED_TITLE);
    return false;
  }
  return townsFrom(FileSource{file}, path, table, report);
}

bool loadTownsFrom(std::span<const std::uint8_t> bytes, std::string_view name, TownTable& table,
                   const FailureReport& report) {
  return townsFrom(MemorySource{bytes}, name, table, report);
}

}  // namespace mapdata
