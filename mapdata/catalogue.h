#pragma once
// The map catalogue: the four MAP MASTER files that list the 100K maps of each layer, loaded
// into fixed tables, and the drive letter of the 2000K and 100K path templates.
//
// A catalogue file is a plain sequence of records, no header, no count: 176-byte
// WaterCatalogueRecords for HY, 112-byte CatalogueRecords for MT, RD and RR.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace mapdata {

inline constexpr int MAX_WATER = 125;
inline constexpr int MAX_MT = 125;
inline constexpr int MAX_HIGHWAY = 125;
inline constexpr int MAX_RR = 125;

// Kind index: the order of loading and the index into catalogueCount.
enum CatalogueKind : int { CatalogueHy = 0, CatalogueMt = 1, CatalogueRd = 2, CatalogueRr = 3 };
inline constexpr int CATALOGUE_KINDS = 4;       // kinds loaded
inline constexpr int CATALOGUE_COUNT_SLOTS = 6; // 4 and 5 (BD, HP) are never loaded and stay 0

inline constexpr std::size_t CATALOGUE_RECORD_SIZE = 112;
inline constexpr std::size_t WATER_CATALOGUE_RECORD_SIZE = 176;
inline constexpr std::size_t CATALOGUE_PATH_SIZE = 44;
// Longest path kept: the drawing copies a path into a 40-byte slot with its terminating zero.
inline constexpr std::size_t CATALOGUE_PATH_USED = 39;
inline constexpr std::size_t PATH_TEMPLATE_SIZE = 40;

inline constexpr std::string_view CATALOGUE_OPEN_FAILED_TEXT = "Unable to open MAP MASTER file.";
inline constexpr std::string_view CATALOGUE_OPEN_FAILED_TITLE = "Digital Line Graphs 12";

// A catalogue whose length is not a whole number of records was cut or damaged: the maps it
// should list are missing from the drawing, so the user is told which file it is. An empty
// catalogue is no damage: the converters write one for a layer without maps.
inline constexpr std::string_view CATALOGUE_DAMAGED_TEXT =
    "MAP MASTER file is not a whole number of map records; maps of this layer may be missing.";
inline constexpr std::string_view CATALOGUE_DAMAGED_TITLE = "Digital Line Graphs 12";

struct CatalogueMessage {
  std::string_view text;
  std::string_view title;
};
// Shown when a catalogue holds more records than its table, by kind index.
inline constexpr CatalogueMessage TOO_MANY_MAPS[CATALOGUE_KINDS] = {
    {"Number MAPS >= MAX_WATER.", "Digital Line Graphs 13"},
    {"Number MAPS >= MAX_MT.", "Digital Line Graphs 14"},
    {"Number MAPS >= MAX_HIGHWAY.", "Digital Line Graphs 15"},
    {"Number MAPS >= MAX_RR.", "Digital Line Graphs 16"},
};

struct GeoCorner {
  double latitude = 0.0;   // degrees
  double longitude = 0.0;  // degrees, negative west
};

struct UtmCorner {
  double northing = 0.0;  // centimetres, in the map's own zone
  double easting = 0.0;
};

struct CatalogueRecord {
  std::array<char, CATALOGUE_PATH_SIZE> path{};  // zero-terminated; first character the drive letter
  std::int32_t zone = 0;
  GeoCorner sw, nw, ne, se;
};

struct WaterCatalogueRecord : CatalogueRecord {
  UtmCorner swUtm, nwUtm, neUtm, seUtm;
};

using PathBuffer = std::array<char, PATH_TEMPLATE_SIZE>;

constexpr PathBuffer makePathBuffer(std::string_view text) {
  PathBuffer buffer{};
  for (std::size_t i = 0; i < text.size() && i + 1 < buffer.size(); ++i) buffer[i] = text[i];
  return buffer;
}

// The loaded catalogue; a member of the program state, filled at GPS start, read by the drawing.
struct MapCatalogue {
  std::array<std::int32_t, CATALOGUE_COUNT_SLOTS> catalogueCount{};
  std::array<WaterCatalogueRecord, MAX_WATER> waterCatalogue{};
  std::array<CatalogueRecord, MAX_MT> mtCatalogue{};
  std::array<CatalogueRecord, MAX_HIGHWAY> highwayCatalogue{};
  std::array<CatalogueRecord, MAX_RR> railroadCatalogue{};
  // The catalogue files by kind; the loader writes the drive letter over the first character.
  std::array<PathBuffer, CATALOGUE_KINDS> catalogueFileNames{
      makePathBuffer("c:\\100K\\MAPHYXXX.DEX"), makePathBuffer("c:\\100K\\MAPMTXXX.DEX"),
      makePathBuffer("c:\\100K\\MAPRDXXX.DEX"), makePathBuffer("c:\\100K\\MAPRRXXX.DEX")};
  PathBuffer twoMillionPathTemplate = makePathBuffer("c:\\2000K\\xxxxxxxx.xxx");
  PathBuffer hundredKPathTemplate = makePathBuffer("c:\\100K\\NC\\RALEIGHE\\xxxxxxxx.xxx");
};

// Decoders of one record from its bytes (CATALOGUE_RECORD_SIZE, WATER_CATALOGUE_RECORD_SIZE);
// the path is kept as stored.
CatalogueRecord decodeCatalogueRecord(const std::uint8_t* bytes);
WaterCatalogueRecord decodeWaterCatalogueRecord(const std::uint8_t* bytes);

// Loads HY, MT, RD and RR from the catalogue files on the drive (3 for C: ... 19 for S:), where
// "\100k\maphyxxx.dex" was found, and writes the drive's letter over every stored path and both
// templates. Shows "Unable to open MAP MASTER file." and loads no further kind when a file
// cannot be opened; shows the kind's "Number MAPS >= ..." message and keeps the kind's earlier
// count when it holds more than 125 records; a read error keeps the earlier count silently. A
// file whose length is not a whole number of records is loaded and then told, naming the file.
// Every stored path is cut to 39 characters and zero-terminated.
void loadMapCatalogue(MapCatalogue& catalogue, int drive);
// The same from the four files' bytes held in memory (HY, MT, RD, RR; none: the file cannot be
// opened), with the drive letter given.
using CatalogueFileBytes = std::array<std::optional<std::span<const std::uint8_t>>, CATALOGUE_KINDS>;
void loadMapCatalogueFrom(MapCatalogue& catalogue, char letter, const CatalogueFileBytes& files);

}  // namespace mapdata
