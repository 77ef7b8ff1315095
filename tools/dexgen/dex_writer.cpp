/*
 * Builds the byte images of map data files in memory, as line, route-name, town, place-name and
 * catalogue records, and saves a finished image to disk. Records are built from 32-bit
 * little-endian integers, 8-byte doubles and zero-padded fixed-width names, appended to the
 * `bytes` buffer of the writer that owns them. Every name length is checked before a record's
 * first byte, so a thrown length_error leaves the buffer ending on a record boundary. saveBytes
 * creates missing folders and, when a write comes up short, deletes the partial file while keeping
 * errno for the caller.
 */
#include "tools/dexgen/dex_writer.h"

#include <cerrno>
#include <stdexcept>
#include <string>

#include "mapdata/little_endian.h"
#include "mapdata/place_names.h"
#include "platform/files.h"

namespace dexgen {

namespace {

void appendInt32(Bytes& out, std::int32_t value) {
  std::uint8_t bytes[4];
  mapdata::putInt32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

void appendDouble(Bytes& out, double value) {
  std::uint8_t bytes[8];
  mapdata::putDouble(bytes, value);
  out.insert(out.end(), bytes, bytes + 8);
}

// Checked before a record's first byte is written, so that a refused record leaves nothing.
void checkName(std::string_view name, std::size_t size, const char* what) {
  if (name.size() > size) {
    throw std::length_error(std::string(what) + " \"" + std::string(name) + "\" is longer than " +
                            std::to_string(size) + " bytes");
  }
}

// A name field of `size` bytes: the name, then zeros.
void appendName(Bytes& out, std::string_view name, std::size_t size) {
  out.insert(out.end(), name.begin(), name.end());
  // The subtraction is sound only because checkName has run first; a name of exactly `size` bytes
  // gets no trailing zero.
  out.insert(out.end(), size - name.size(), 0);
}

}  // namespace

bool saveBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  // A folder that cannot be made (a read-only drive) is the cause, not the open that follows.
  if (path.has_parent_path() && !std::filesystem::create_directories(path.parent_path(), ec) && ec) {
    errno = ec.value();
    return false;
  }
  platform::File file;
  if (!file.openHost(path, platform::OpenMode::CreateTruncate)) return false;
  // An empty image skips the write and leaves an empty file, since the open has already created
  // and truncated it.
  if (bytes.empty() || file.write(bytes.data(), bytes.size()) == static_cast<long>(bytes.size())) return true;
  // A file cut short by a full drive is not left to pass for a whole one.
  const int error = errno;
  file.close();
  std::filesystem::remove(path, ec);
  errno = error;
  return false;
}

// Six 32-bit fields, 24 bytes, in the order the line reader expects.
void appendDexHeader(Bytes& out, const mapdata::DexRecord& header) {
  appendInt32(out, header.code);
  appendInt32(out, header.attribute1);
  appendInt32(out, header.attribute2);
  appendInt32(out, header.sideA);
  appendInt32(out, header.sideB);
  appendInt32(out, header.pointCount);
}

void LineFileWriter::record(const mapdata::DexRecord& header, std::span<const mapdata::DexPoint> points) {
  appendDexHeader(bytes, header);
  // Each point takes 8 bytes, x then y; record writes header.pointCount as given, so callers must
  // make it match points.size(), as line does.
  for (const auto& p : points) {
    appendInt32(bytes, p.x);
    appendInt32(bytes, p.y);
  }
}

void LineFileWriter::line(std::int32_t code, std::int32_t attribute1, std::int32_t attribute2, std::int32_t sideA,
                          std::int32_t sideB, std::span<const mapdata::DexPoint> points) {
  record({code, attribute1, attribute2, sideA, sideB, static_cast<std::int32_t>(points.size())}, points);
}

void LineFileWriter::point(std::int32_t x, std::int32_t y, std::int32_t attribute2, std::int32_t sideA,
                           std::int32_t sideB) {
  // A point record carries its x and y in the code and attribute1 slots, with a point count of 0
  // and no points following.
  record({x, y, attribute2, sideA, sideB, 0});
}

void RouteNameFileWriter::route(std::int32_t routeNumber, std::string_view routeName) {
  checkName(routeName, mapdata::ROUTE_NAME_SIZE, "route name");
  appendInt32(bytes, routeNumber);
  appendName(bytes, routeName, mapdata::ROUTE_NAME_SIZE);
}

void TownFileWriter::town(std::int32_t townNumber, std::string_view townName, std::int32_t population) {
  checkName(townName, mapdata::TOWN_NAME_SIZE, "town name");
  // A town record is the number, the padded name, then the population.
  appendInt32(bytes, townNumber);
  appendName(bytes, townName, mapdata::TOWN_NAME_SIZE);
  appendInt32(bytes, population);
}

void PlaceNameFileWriter::place(std::int32_t category, std::string_view name, double northing, double easting) {
  checkName(name, mapdata::PLACE_NAME_SIZE, "place name");
  appendInt32(bytes, category);
  appendName(bytes, name, mapdata::PLACE_NAME_SIZE);
  appendDouble(bytes, northing);
  appendDouble(bytes, easting);
}

void appendCatalogueRecord(Bytes& out, const mapdata::CatalogueRecord& record) {
  // The whole fixed-size path array is written, padding included, so every catalogue record has
  // the same length.
  out.insert(out.end(), record.path.begin(), record.path.end());
  appendInt32(out, record.zone);
  // Corners are written in the order sw, nw, ne, se, each with latitude before longitude.
  for (const auto& corner : {record.sw, record.nw, record.ne, record.se}) {
    appendDouble(out, corner.latitude);
    appendDouble(out, corner.longitude);
  }
}

void appendWaterCatalogueRecord(Bytes& out, const mapdata::WaterCatalogueRecord& record) {
  appendCatalogueRecord(out, record);
  // The UTM corners follow in the same corner order, each with northing before easting.
  for (const auto& corner : {record.swUtm, record.nwUtm, record.neUtm, record.seUtm}) {
    appendDouble(out, corner.northing);
    appendDouble(out, corner.easting);
  }
}

void CatalogueFileWriter::map(const mapdata::CatalogueRecord& record) { appendCatalogueRecord(bytes, record); }

void CatalogueFileWriter::waterMap(const mapdata::WaterCatalogueRecord& record) {
  appendWaterCatalogueRecord(bytes, record);
}

mapdata::CatalogueRecord catalogueRecord(std::string_view path, std::int32_t zone, mapdata::GeoCorner sw,
                                         mapdata::GeoCorner nw, mapdata::GeoCorner ne, mapdata::GeoCorner se) {
  // Checked before the copy, so a path longer than CATALOGUE_PATH_SIZE can never overrun
  // record.path.
  checkName(path, mapdata::CATALOGUE_PATH_SIZE, "map path");
  mapdata::CatalogueRecord record;
  std::copy(path.begin(), path.end(), record.path.begin());
  record.zone = zone;
  record.sw = sw;
  record.nw = nw;
  record.ne = ne;
  record.se = se;
  return record;
}

mapdata::WaterCatalogueRecord waterCatalogueRecord(const mapdata::CatalogueRecord& map, mapdata::UtmCorner swUtm,
                                                   mapdata::UtmCorner nwUtm, mapdata::UtmCorner neUtm,
                                                   mapdata::UtmCorner seUtm) {
  mapdata::WaterCatalogueRecord record;
  // Assigning through the base reference copies the catalogue part of `map` into the water record.
  static_cast<mapdata::CatalogueRecord&>(record) = map;
  record.swUtm = swUtm;
  record.nwUtm = nwUtm;
  record.neUtm = neUtm;
  record.seUtm = seUtm;
  return record;
}

}  // namespace dexgen
