#pragma once
// Writers of the map data files, one per file kind: DEX line files, route-name files, town
// files, place-name files and catalogue (MAP MASTER) files. Each collects the bytes of its
// records in order; save() writes them out. Used by dexgen, by the test fixtures and by the
// converters that turn source map data into DEX files.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "mapdata/catalogue.h"
#include "mapdata/dex_reader.h"

namespace dexgen {

using Bytes = std::vector<std::uint8_t>;

// Writes the bytes to a host file, creating its folders; false on failure, with errno telling why
// and no file left where a write failed part way.
bool saveBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Names longer than their field throw std::length_error: a fixture or converter that means to
// cut a name cuts it itself. A name as long as its field is stored without a terminating zero.

struct LineFileWriter {
  Bytes bytes;

  // A line record; pointCount is the number of points (1 to 6000 for the reader to accept it).
  void line(std::int32_t code, std::int32_t attribute1, std::int32_t attribute2, std::int32_t sideA,
            std::int32_t sideB, std::span<const mapdata::DexPoint> points);
  // A point record: (x, y) in the code and attribute1 fields, pointCount 0.
  void point(std::int32_t x, std::int32_t y, std::int32_t attribute2 = 0, std::int32_t sideA = 0,
             std::int32_t sideB = 0);
  // The header exactly as given, then the given points, whatever pointCount says: for damaged
  // files (wrong counts, points missing).
  void record(const mapdata::DexRecord& header, std::span<const mapdata::DexPoint> points = {});
  bool save(const std::filesystem::path& path) const { return saveBytes(path, bytes); }
};

struct RouteNameFileWriter {
  Bytes bytes;
  void route(std::int32_t routeNumber, std::string_view routeName);  // name up to 8 bytes
  bool save(const std::filesystem::path& path) const { return saveBytes(path, bytes); }
};

struct TownFileWriter {
  Bytes bytes;
  void town(std::int32_t townNumber, std::string_view townName, std::int32_t population);  // name up to 43 bytes
  bool save(const std::filesystem::path& path) const { return saveBytes(path, bytes); }
};

struct PlaceNameFileWriter {
  Bytes bytes;
  // Northing and easting in UTM metres; name up to 50 bytes.
  void place(std::int32_t category, std::string_view name, double northing, double easting);
  bool save(const std::filesystem::path& path) const { return saveBytes(path, bytes); }
};

// A catalogue file holds records of one size: map() for MT, RD and RR (112 bytes), waterMap()
// for HY (176 bytes).
struct CatalogueFileWriter {
  Bytes bytes;
  void map(const mapdata::CatalogueRecord& record);
  void waterMap(const mapdata::WaterCatalogueRecord& record);
  bool save(const std::filesystem::path& path) const { return saveBytes(path, bytes); }
};

// A catalogue record from its parts; the path is up to 44 bytes.
mapdata::CatalogueRecord catalogueRecord(std::string_view path, std::int32_t zone, mapdata::GeoCorner sw,
                                         mapdata::GeoCorner nw, mapdata::GeoCorner ne, mapdata::GeoCorner se);
mapdata::WaterCatalogueRecord waterCatalogueRecord(const mapdata::CatalogueRecord& map, mapdata::UtmCorner swUtm,
                                                   mapdata::UtmCorner nwUtm, mapdata::UtmCorner neUtm,
                                                   mapdata::UtmCorner seUtm);

// The record encoders behind the writers, for callers that build bytes themselves.
void appendDexHeader(Bytes& out, const mapdata::DexRecord& header);
void appendCatalogueRecord(Bytes& out, const mapdata::CatalogueRecord& record);
void appendWaterCatalogueRecord(Bytes& out, const mapdata::WaterCatalogueRecord& record);

}  // namespace dexgen
