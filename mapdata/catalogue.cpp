#include "mapdata/catalogue.h"

#include <cstring>
#include <span>
#include <string>

#include "mapdata/byte_source.h"
#include "mapdata/dex_reader.h"
#include "mapdata/little_endian.h"
#include "platform/files.h"
#include "platform/message_box.h"

namespace mapdata {

namespace {

GeoCorner decodeGeoCorner(const std::uint8_t* bytes) { return {getDouble(bytes), getDouble(bytes + 8)}; }
UtmCorner decodeUtmCorner(const std::uint8_t* bytes) { return {getDouble(bytes), getDouble(bytes + 8)}; }

// The drive's letter over the first character; a path longer than its slot in the drawing is
// cut there, so every stored path is a terminated string the drawing can copy.
void fixPath(std::array<char, CATALOGUE_PATH_SIZE>& path, char letter) {
  path[0] = letter;
  path[CATALOGUE_PATH_USED] = '\0';
}

// Reads one catalogue file into its table. The count changes only when the file is read to its
// end with room to spare.
template <typename Source, typename Record, std::size_t N>
void loadKind(Source& file, std::array<Record, N>& table, std::int32_t& count, int kind, char letter,
              Record (*decode)(const std::uint8_t*), std::size_t recordSize, std::string_view fileName) {
  std::uint8_t bytes[WATER_CATALOGUE_RECORD_SIZE];
  std::size_t stored = 0;
  bool cut = false;
  for (;;) {
    // A short last record counts as a record; its missing bytes read as zeros.
    std::memset(bytes, 0, recordSize);
    const long got = file(bytes, recordSize);
    if (got < 0) return;
    if (got == 0) {
      count = static_cast<std::int32_t>(stored);
      if (cut) {
        platform::messageBox(namingFile(CATALOGUE_DAMAGED_TEXT, fileName), CATALOGUE_DAMAGED_TITLE,
                             platform::MB_ERROR_STYLE);
      }
      return;
    }
    cut = static_cast<std::size_t>(got) < recordSize;
    if (stored == N) {
      platform::messageBox(TOO_MANY_MAPS[kind].text, TOO_MANY_MAPS[kind].title, platform::MB_ERROR_STYLE);
      return;
    }
    table[stored] = decode(bytes);
    fixPath(table[stored].path, letter);
    ++stored;
  }
}

}  // namespace

CatalogueRecord decodeCatalogueRecord(const std::uint8_t* bytes) {
  CatalogueRecord record;
  std::memcpy(record.path.data(), bytes, CATALOGUE_PATH_SIZE);
  record.zone = getInt32(bytes + 44);
  record.sw = decodeGeoCorner(bytes + 48);
  record.nw = decodeGeoCorner(bytes + 64);
  record.ne = decodeGeoCorner(bytes + 80);
  record.se = decodeGeoCorner(bytes + 96);
  return record;
}

WaterCatalogueRecord decodeWaterCatalogueRecord(const std::uint8_t* bytes) {
  WaterCatalogueRecord record;
  static_cast<CatalogueRecord&>(record) = decodeCatalogueRecord(bytes);
  record.swUtm = decodeUtmCorner(bytes + 112);
  record.nwUtm = decodeUtmCorner(bytes + 128);
  record.neUtm = decodeUtmCorner(bytes + 144);
  record.seUtm = decodeUtmCorner(bytes + 160);
  return record;
}

namespace {

template <typename Source>
void loadKindFrom(Source& source, MapCatalogue& catalogue, int kind, char letter) {
  const std::string_view fileName = catalogue.catalogueFileNames[kind].data();
  std::int32_t& count = catalogue.catalogueCount[kind];
  switch (kind) {
    case CatalogueHy:
      loadKind(source, catalogue.waterCatalogue, count, kind, letter, decodeWaterCatalogueRecord,
               WATER_CATALOGUE_RECORD_SIZE, fileName);
      break;
    case CatalogueMt:
      loadKind(source, catalogue.mtCatalogue, count, kind, letter, decodeCatalogueRecord, CATALOGUE_RECORD_SIZE,
               fileName);
      break;
    case CatalogueRd:
      loadKind(source, catalogue.highwayCatalogue, count, kind, letter, decodeCatalogueRecord,
               CATALOGUE_RECORD_SIZE, fileName);
      break;
    default:
      loadKind(source, catalogue.railroadCatalogue, count, kind, letter, decodeCatalogueRecord,
               CATALOGUE_RECORD_SIZE, fileName);
      break;
  }
}

// Loads the kinds in order; open(kind, load) gives false for a file that cannot be opened, which
// ends the loading, or calls load(source) with the file's bytes.
template <typename Open>
void loadKinds(MapCatalogue& catalogue, char letter, Open open) {
  for (int kind = 0; kind < CATALOGUE_KINDS; ++kind) {
    catalogue.catalogueFileNames[kind][0] = letter;
    const bool opened = open(kind, [&](auto& source) { loadKindFrom(source, catalogue, kind, letter); });
    if (!opened) {
      platform::messageBox(CATALOGUE_OPEN_FAILED_TEXT, CATALOGUE_OPEN_FAILED_TITLE, platform::MB_ERROR_STYLE);
      break;
    }
  }
  catalogue.twoMillionPathTemplate[0] = letter;
  catalogue.hundredKPathTemplate[0] = letter;
}

}  // namespace

void loadMapCatalogue(MapCatalogue& catalogue, int drive) {
  loadKinds(catalogue, platform::driveLetter(drive), [&](int kind, auto load) {
    platform::File file;
    if (!file.open(catalogue.catalogueFileNames[kind].data(), platform::OpenMode::ReadOnly)) return false;
    FileSource source{file};
    load(source);
    return true;
  });
}

void loadMapCatalogueFrom(MapCatalogue& catalogue, char letter, const CatalogueFileBytes& files) {
  loadKinds(catalogue, letter, [&](int kind, auto load) {
    if (!files[kind]) return false;
    MemorySource source{*files[kind]};
    load(source);
    return true;
  });
}

}  // namespace mapdata
