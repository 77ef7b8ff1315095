#pragma once
// A drive with one 100K sheet of each layer around a place: a cross of roads through it, a small
// lake just north-east of it, and the catalogue that finds them (link quendrel_dexgen and
// quendrel_geodesy). Used where the real program must draw a map around a traveller.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "geodesy/utm.h"
#include "tests/support/dex_fixtures.h"

namespace test_support {

inline void writeCrossroadsDrive(const std::filesystem::path& root, double latitude, double longitude) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "100K" / "zodizudo");
  const geodesy::UtmPosition centre = geodesy::utmFromGeographic(latitude, longitude).entry[0];
  const auto cx = static_cast<std::int32_t>(centre.easting * 100.0);
  const auto cy = static_cast<std::int32_t>(centre.northing * 100.0);
  // The sheet is the whole degree square the place lies in.
  const double south = std::floor(latitude), west = std::floor(longitude);
  const mapdata::GeoCorner sw{south, west}, nw{south + 1, west}, ne{south + 1, west + 1}, se{south, west + 1};

  auto record = [&](const char* path) { return dexgen::catalogueRecord(path, centre.zone, sw, nw, ne, se); };
  // The water sheet's UTM corners (northing, easting in centimetres) lie 50 km around the place.
  const double n0 = cy - 5000000.0, n1 = cy + 5000000.0, e0 = cx - 5000000.0, e1 = cx + 5000000.0;
  dexgen::CatalogueFileWriter hy, rd, rr, mt;
  hy.waterMap(dexgen::waterCatalogueRecord(record("c:\\100K\\CONHYA01.DEX"), {n0, e0}, {n1, e0}, {n1, e1}, {n0, e1}));
  rd.map(record("c:\\100K\\CONRDA01.DEX"));
  rr.map(record("c:\\100K\\CONRRA01.DEX"));
  mt.map(record("c:\\100K\\CONMTA01.DEX"));
  hy.save(root / "100K" / "MAPHYXXX.DEX");
  rd.save(root / "100K" / "MAPRDXXX.DEX");
  rr.save(root / "100K" / "MAPRRXXX.DEX");
  mt.save(root / "100K" / "MAPMTXXX.DEX");

  dexgen::LineFileWriter roads;
  roads.line(1700201, 0, 0, 1, 1, points({{cx - 800000, cy}, {cx + 800000, cy}}));
  roads.line(1700209, 0, 0, 1, 1, points({{cx, cy - 600000}, {cx, cy + 600000}}));
  roads.save(root / "100K" / "CONRDA01.DEX");
  dexgen::LineFileWriter water;
  water.line(500200, 0, 0, 1, 1,
             points({{cx + 100000, cy + 100000},
                     {cx + 200000, cy + 100000},
                     {cx + 200000, cy + 180000},
                     {cx + 100000, cy + 180000},
                     {cx + 100000, cy + 100000}}));
  water.save(root / "100K" / "CONHYA01.DEX");
  for (const char* empty : {"CONWAA01.DEX", "CONRRA01.DEX", "CONMTA01.DEX", "CONRDADM.DEX", "CONMSAXX.DEX"})
    std::ofstream(root / "100K" / empty, std::ios::binary);
}

}  // namespace test_support
