#pragma once
// The drive side of dlg2dex: the names of a sheet's files, the drive's four catalogue files with
// the sheet's records added or replaced, and putting everything on the drive in one commit.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/catalogue.h"
#include "tools/dexgen/drive_commit.h"
#include "tools/dlg2dex/dlg_convert.h"

namespace dlg {

class DriveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a sheet's files lie: the folder "100K\<state>\<quad>" and 8-character base names of the
// form PPPLLSNN: a 3-character prefix from the quad's name, the layer code, a sheet letter that
// tells apart sheets of the same prefix (the drawing groups road maps by their first six
// characters), and a 2-character suffix. No folder and no prefix contains "HY", since the
// water-area path is the hydrography path with its first "HY" replaced by "WA".
struct SheetNames {
  std::string folder;  // "100K\\MA\\CONCORD"
  std::string prefix;  // "CON"
  char letter = 'A';

  std::string baseName(std::string_view layer, std::string_view suffix) const;
  // Relative to the drive's root: "100K\\MA\\CONCORD\\CONHYA01.DEX".
  std::string relativePath(std::string_view layer, std::string_view suffix) const;
  // As the catalogue stores it, with a drive letter that the program replaces: "c:\\100K\\...".
  std::string cataloguePath(std::string_view layer, std::string_view suffix) const;
};

inline constexpr std::string_view MAP_SUFFIX = "01";
inline constexpr std::string_view ROUTE_SUFFIX = "DM";
inline constexpr std::string_view PLACE_LAYER = "MS";
inline constexpr std::string_view PLACE_SUFFIX = "XX";

// The drive's catalogue, kind by kind (HY, MT, RD, RR), as read from its files.
struct DriveCatalogue {
  std::vector<mapdata::WaterCatalogueRecord> water;
  std::vector<mapdata::CatalogueRecord> mt, rd, rr;
};

// "100K\\MAPHYXXX.DEX" and its siblings, relative to the drive's root.
std::string catalogueRelativePath(std::string_view layer);

// Reads the four catalogue files of the drive (missing ones are empty); a file whose length is
// not a whole number of records is refused.
DriveCatalogue readDriveCatalogue(const std::filesystem::path& driveRoot);

// The names for a sheet: those it already has in the catalogue (same zone and corners), else
// a prefix from its name and the first sheet letter that no other sheet of that prefix uses.
SheetNames chooseSheetNames(const DriveCatalogue& catalogue, const SheetFrame& sheet);

// Adds the sheet's record to the layer's catalogue ("HY", "MT", "RD", "RR"), replacing every
// record of the same sheet; refuses a catalogue that would exceed the program's 125 records.
void putSheetRecord(DriveCatalogue& catalogue, std::string_view layer, const SheetFrame& sheet, const SheetNames& names);

// The bytes of one layer's catalogue file.
std::vector<std::uint8_t> catalogueBytes(const DriveCatalogue& catalogue, std::string_view layer);

// Resolves a relative DOS path under the drive's root, matching existing folders and files
// case-insensitively; missing components keep the case as written.
std::filesystem::path resolveOnDrive(const std::filesystem::path& driveRoot, std::string_view relativePath);

struct PendingFile {
  std::string relativePath;
  std::vector<std::uint8_t> bytes;
};

// Puts the files on the drive through the drive's commit (tools/dexgen/drive_commit.h): all of
// them or, on a failure, none, the drive as it was; in order, so that the catalogues, given last,
// never name a file that is not there.
void commitFiles(dexgen::DriveCommit& drive, const std::filesystem::path& driveRoot, const std::vector<PendingFile>& files);

// The bytes of a line file, a route-name file and a place-name file.
std::vector<std::uint8_t> lineFileBytes(const std::vector<OutputRecord>& records);
std::vector<std::uint8_t> routeFileBytes(const std::vector<RouteEntry>& routes);
struct SheetPlace;
std::vector<std::uint8_t> placeFileBytes(const std::vector<SheetPlace>& places);

}  // namespace dlg
