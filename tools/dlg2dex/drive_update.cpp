/*
 * Builds the drive side of one converted sheet: it reads the four catalogue files into a
 * DriveCatalogue, picks the folder, prefix and sheet letter for the sheet's files, puts the
 * sheet's record into a layer's catalogue list, and turns line, route, place and catalogue data
 * into bytes through the dexgen writers. The calls are meant to run in this order:
 * readDriveCatalogue, chooseSheetNames, putSheetRecord for each layer, the byte builders, then
 * commitFiles. A sheet is recognised throughout by its zone and four geographic corners, never by
 * its name. Relative DOS paths are matched against the real drive case-insensitively, both when
 * catalogues are read and when files are committed.
 */
#include "tools/dlg2dex/drive_update.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <string>
#include <system_error>

#include "tools/dexgen/dex_writer.h"
#include "tools/dlg2dex/places.h"

namespace dlg {
namespace {

constexpr std::string_view DRIVE_LETTER_PREFIX = "c:\\";
constexpr std::string_view HUNDRED_K_FOLDER = "100K";
// The quad part of the folder is cut to 8 characters, the length of a DOS base name.
constexpr std::size_t FOLDER_NAME_MAX = 8;
// Sheet letters in the order they are tried; the first one that no other sheet of the same prefix
// uses is taken, so one prefix can name at most 36 sheets.
constexpr std::string_view SHEET_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Keeps only letters and digits and upper-cases them, e.g. "Mount Hope" gives "MOUNTHOPE".
std::string lettersAndDigits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The water-area path replaces the first "HY" of the hydrography path, so none may come earlier.
std::string withoutHy(std::string text) {
  // Each "HY" has its 'Y' replaced by '_', e.g. "SHYX" becomes "SH_X".
  for (std::size_t at = text.find("HY"); at != std::string::npos; at = text.find("HY", at + 1)) text[at + 1] = '_';
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The catalogue's path field has a fixed size and is NUL-padded; the text ends at the first NUL,
// or at the field's end when there is none.
std::string pathText(const mapdata::CatalogueRecord& record) {
  const auto end = std::find(record.path.begin(), record.path.end(), '\0');
  return std::string(record.path.begin(), end);
}

// The 8-character base name of a catalogue path, or empty.
std::string baseNameOf(const mapdata::CatalogueRecord& record) {
  const std::string path = pathText(record);
  const auto slash = path.find_last_of("\\/");
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = file.find('.');
  const std::string base = file.substr(0, dot);
  std::string upperBase;
  for (char c : base) upperBase += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upperBase.size() == 8 ? upperBase : std::string();
}

// The record's corners are listed SW, NW, NE, SE, the same order as SheetFrame's, so they compare
// index by index. The 1e-9 tolerance only absorbs floating-point noise; sheetFrame snaps corners
// to whole arc seconds, so the same sheet converted twice gives equal corners.
bool sameSheet(const mapdata::CatalogueRecord& record, const SheetFrame& sheet) {
  if (record.zone != sheet.zone) return false;
  const mapdata::GeoCorner corners[4] = {record.sw, record.nw, record.ne, record.se};
  for (int i = 0; i < 4; ++i)
    if (std::fabs(corners[i].latitude - sheet.geographic[i].latitude) > 1e-9 ||
        std::fabs(corners[i].longitude - sheet.geographic[i].longitude) > 1e-9)
      return false;
  return true;
}

// Visits every record of every layer as a plain CatalogueRecord: water records first, through
// their CatalogueRecord base, then MT, RD and RR.
template <typename F>
void forEachRecord(const DriveCatalogue& catalogue, F&& f) {
  for (const auto& r : catalogue.water) f(static_cast<const mapdata::CatalogueRecord&>(r));
  for (const auto* list : {&catalogue.mt, &catalogue.rd, &catalogue.rr})
    for (const auto& r : *list) f(r);
}

// Decodes one layer's catalogue file in fixed-size records. A file that does not exist, or whose
// existence cannot be checked, gives an empty list, so a fresh drive starts with empty catalogues.
template <typename Record>
std::vector<Record> readRecords(const std::filesystem::path& driveRoot, std::string_view layer, std::size_t size,
                                Record (*decode)(const std::uint8_t*)) {
  const auto path = resolveOnDrive(driveRoot, catalogueRelativePath(layer));
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DriveError(path.string() + ": the catalogue cannot be opened");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw DriveError(path.string() + ": the catalogue cannot be read");
  // A trailing partial record is refused rather than dropped, so a damaged catalogue is never
  // silently rewritten shorter.
  if (bytes.size() % size != 0)
    throw DriveError(path.string() + ": the catalogue ends with a partial record (" + std::to_string(bytes.size()) +
                     " bytes, records of " + std::to_string(size) + ")");
  std::vector<Record> records;
  for (std::size_t at = 0; at < bytes.size(); at += size) records.push_back(decode(bytes.data() + at));
  return records;
}

// The first record of the same sheet is overwritten in place, so the sheet keeps its position in
// the list, and any later records of that sheet are removed; a new sheet goes at the end. The
// capacity is checked on the resulting list.
template <typename Record>
void replaceOrAppend(std::vector<Record>& records, const Record& record, const SheetFrame& sheet, int capacity,
                     std::string_view layer) {
  auto first = std::find_if(records.begin(), records.end(), [&](const Record& r) { return sameSheet(r, sheet); });
  if (first != records.end()) {
    *first = record;
    const auto index = first - records.begin();
    records.erase(std::remove_if(records.begin() + index + 1, records.end(), [&](const Record& r) { return sameSheet(r, sheet); }),
                  records.end());
  } else {
    records.push_back(record);
  }
  if (static_cast<int>(records.size()) > capacity)
    throw DriveError(catalogueRelativePath(layer) + ": the catalogue would list " + std::to_string(records.size()) +
                     " maps; the program reads at most " + std::to_string(capacity));
}

mapdata::GeoCorner geoCorner(const GeoPoint& p) { return mapdata::GeoCorner{p.latitude, p.longitude}; }
// Catalogue UTM corners are northing then easting, in centimetres.
mapdata::UtmCorner utmCorner(const UtmPoint& p) {
  // E.g. easting 312345.678 m and northing 4712345.674 m give {471234567, 31234568}.
  return mapdata::UtmCorner{std::round(p.northing * 100.0), std::round(p.easting * 100.0)};
}

}  // namespace

// E.g. prefix "CON", layer "HY", letter 'A' and suffix "01" give "CONHYA01".
std::string SheetNames::baseName(std::string_view layer, std::string_view suffix) const {
  return prefix + std::string(layer) + letter + std::string(suffix);
}

std::string SheetNames::relativePath(std::string_view layer, std::string_view suffix) const {
  return folder + "\\" + baseName(layer, suffix) + ".DEX";
}

std::string SheetNames::cataloguePath(std::string_view layer, std::string_view suffix) const {
  return std::string(DRIVE_LETTER_PREFIX) + relativePath(layer, suffix);
}

// E.g. "MT" gives "100K\MAPMTXXX.DEX".
std::string catalogueRelativePath(std::string_view layer) {
  return std::string(HUNDRED_K_FOLDER) + "\\MAP" + std::string(layer) + "XXX.DEX";
}

DriveCatalogue readDriveCatalogue(const std::filesystem::path& driveRoot) {
  DriveCatalogue catalogue;
  // The water catalogue is stored under the HY layer's name and uses its own, larger record size.
  catalogue.water = readRecords(driveRoot, "HY", mapdata::WATER_CATALOGUE_RECORD_SIZE, &mapdata::decodeWaterCatalogueRecord);
  catalogue.mt = readRecords(driveRoot, "MT", mapdata::CATALOGUE_RECORD_SIZE, &mapdata::decodeCatalogueRecord);
  catalogue.rd = readRecords(driveRoot, "RD", mapdata::CATALOGUE_RECORD_SIZE, &mapdata::decodeCatalogueRecord);
  catalogue.rr = readRecords(driveRoot, "RR", mapdata::CATALOGUE_RECORD_SIZE, &mapdata::decodeCatalogueRecord);
  return catalogue;
}

SheetNames chooseSheetNames(const DriveCatalogue& catalogue, const SheetFrame& sheet) {
  SheetNames names;
  std::string quad = lettersAndDigits(sheet.quadName);
  // A name with no letters or digits still yields a folder and a prefix ("SHE").
  if (quad.empty()) quad = "SHEET";
  std::string state = lettersAndDigits(sheet.state).substr(0, 2);
  if (state.empty()) state = "XX";
  // E.g. state "MA" and quad "CONCORD" give "100K\MA\CONCORD".
  names.folder = std::string(HUNDRED_K_FOLDER) + "\\" + withoutHy(state) + "\\" + withoutHy(quad.substr(0, FOLDER_NAME_MAX));
  // Names shorter than three characters are padded with X: "OX" gives the prefix "OXX".
  std::string prefix = quad.substr(0, 3);
  while (prefix.size() < 3) prefix += 'X';
  names.prefix = withoutHy(prefix);

  // Letters used by other sheets with the same prefix; repeats do no harm to the searches below.
  std::string taken;
  bool known = false;
  forEachRecord(catalogue, [&](const mapdata::CatalogueRecord& record) {
    const std::string base = baseNameOf(record);
    if (base.size() != 8 || base.substr(0, 3) != names.prefix) return;
    if (sameSheet(record, sheet)) {
      // Only the first record of this sheet sets the letter; later records of the same sheet are
      // not read.
      if (!known) names.letter = base[5];
      known = true;
    } else {
      taken += base[5];
    }
  });
  // A known letter is kept only when it is one of SHEET_LETTERS and no other sheet of the prefix
  // holds it; otherwise the sheet moves to the first free letter.
  if (known && SHEET_LETTERS.find(names.letter) != std::string_view::npos && taken.find(names.letter) == std::string::npos)
    return names;
  for (char letter : SHEET_LETTERS)
    if (taken.find(letter) == std::string::npos) {
      names.letter = letter;
      return names;
    }
  throw DriveError("the drive already holds " + std::to_string(SHEET_LETTERS.size()) + " sheets whose names begin with " +
                   names.prefix);
}

void putSheetRecord(DriveCatalogue& catalogue, std::string_view layer, const SheetFrame& sheet, const SheetNames& names) {
  // The catalogue names the layer's map file (suffix "01"); the path is checked against the
  // catalogue field's used length before any record is built.
  const std::string path = names.cataloguePath(layer, MAP_SUFFIX);
  if (path.size() > mapdata::CATALOGUE_PATH_USED)
    throw DriveError("the map path " + path + " is longer than " + std::to_string(mapdata::CATALOGUE_PATH_USED) + " characters");
  const auto& g = sheet.geographic;
  const auto record =
      dexgen::catalogueRecord(path, sheet.zone, geoCorner(g[SW]), geoCorner(g[NW]), geoCorner(g[NE]), geoCorner(g[SE]));
  // Only HY records carry UTM corners as well; MT, RD and RR take the plain geographic record.
  if (layer == "HY") {
    const auto& u = sheet.utm;
    const auto water = dexgen::waterCatalogueRecord(record, utmCorner(u[SW]), utmCorner(u[NW]), utmCorner(u[NE]), utmCorner(u[SE]));
    replaceOrAppend(catalogue.water, water, sheet, mapdata::MAX_WATER, layer);
  } else if (layer == "MT") {
    replaceOrAppend(catalogue.mt, record, sheet, mapdata::MAX_MT, layer);
  } else if (layer == "RD") {
    replaceOrAppend(catalogue.rd, record, sheet, mapdata::MAX_HIGHWAY, layer);
  } else if (layer == "RR") {
    replaceOrAppend(catalogue.rr, record, sheet, mapdata::MAX_RR, layer);
  } else {
    throw DriveError("no catalogue for layer " + std::string(layer));
  }
}

// Writes the list in its stored order; any layer other than HY, MT or RD writes the RR list.
std::vector<std::uint8_t> catalogueBytes(const DriveCatalogue& catalogue, std::string_view layer) {
  dexgen::CatalogueFileWriter writer;
  if (layer == "HY") {
    for (const auto& r : catalogue.water) writer.waterMap(r);
  } else {
    const auto& list = layer == "MT" ? catalogue.mt : layer == "RD" ? catalogue.rd : catalogue.rr;
    for (const auto& r : list) writer.map(r);
  }
  return writer.bytes;
}

// Walks the path one component at a time. While every component so far exists, the folder is
// listed and the first entry whose name matches, ignoring case, is used with its real spelling.
// After the first miss the matching stops, since nothing under a missing folder can be listed, and
// the rest is appended as written.
std::filesystem::path resolveOnDrive(const std::filesystem::path& driveRoot, std::string_view relativePath) {
  std::filesystem::path path = driveRoot;
  bool matching = true;
  std::size_t start = 0;
  while (start <= relativePath.size()) {
    const auto slash = relativePath.find('\\', start);
    const auto part = relativePath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Moving start past the end stops the loop after the last component; empty components from
    // doubled or trailing backslashes are skipped.
    start = slash == std::string_view::npos ? relativePath.size() + 1 : slash + 1;
    if (part.empty()) continue;
    std::filesystem::path next = path / std::string(part);
    if (matching) {
      std::error_code error;
      bool found = false;
      // A folder that cannot be listed counts as no match.
      for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        if (lower(it->path().filename().string()) == lower(part)) {
          next = it->path();
          found = true;
          break;
        }
      matching = found;
    }
    path = next;
  }
  return path;
}

// Reserves the exact output size first: one header per record plus DEX_POINT_SIZE per point.
// Records without points go out as point records, the others as lines; the points buffer is reused
// from record to record.
std::vector<std::uint8_t> lineFileBytes(const std::vector<OutputRecord>& records) {
  dexgen::LineFileWriter writer;
  std::size_t size = 0;
  for (const auto& r : records) size += mapdata::DEX_HEADER_SIZE + r.points.size() * mapdata::DEX_POINT_SIZE;
  writer.bytes.reserve(size);
  std::vector<mapdata::DexPoint> points;
  for (const auto& r : records) {
    if (r.points.empty()) {
      writer.point(r.code, r.attribute1, r.attribute2, r.sideA, r.sideB);
    } else {
      points.clear();
      for (const auto& p : r.points) points.push_back(mapdata::DexPoint{p.x, p.y});
      writer.line(r.code, r.attribute1, r.attribute2, r.sideA, r.sideB, points);
    }
  }
  return writer.bytes;
}

std::vector<std::uint8_t> routeFileBytes(const std::vector<RouteEntry>& routes) {
  dexgen::RouteNameFileWriter writer;
  for (const auto& route : routes) writer.route(route.number, route.name);
  return writer.bytes;
}

std::vector<std::uint8_t> placeFileBytes(const std::vector<SheetPlace>& places) {
  dexgen::PlaceNameFileWriter writer;
  for (const auto& place : places) writer.place(place.category, place.name, place.northing, place.easting);
  return writer.bytes;
}

// Paths are resolved before the commit, so existing folders and files are written under their real
// case; the files keep the caller's order.
void commitFiles(dexgen::DriveCommit& drive, const std::filesystem::path& driveRoot, const std::vector<PendingFile>& files) {
  std::vector<dexgen::StagedFile> staged;
  staged.reserve(files.size());
  for (const auto& file : files) staged.push_back(dexgen::StagedFile{resolveOnDrive(driveRoot, file.relativePath), file.bytes});
  drive.commit(staged);
}

}  // namespace dlg
