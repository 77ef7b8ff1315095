#pragma once
// The picture maps and historic sites of a tour collection, read from the maps and sites
// configuration files when GPS mode starts: the records of the current collection, the sites'
// orders by latitude and longitude, the box around all sites and the margins of the site states.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gps {

inline constexpr int MAX_PICTURE_MAPS = 100;
inline constexpr int MAX_SITES = 100;
inline constexpr int MAX_MEDIA_ITEMS = 20;

inline constexpr const char* MAPS_FILE = "..zodizudo\\mapsfile.cfg";
inline constexpr const char* SITES_FILE = "..zodizudo\\sitefile.cfg";
// The maps file on a given drive, written after its drive letter ("c:\100k\zodizudo\mapsfile.cfg").
inline constexpr const char* MAPS_FILE_ON_DRIVE = "\\100k\\zodizudo\\mapsfile.cfg";
// Each file is a count field and then records of a fixed length, line end included.
inline constexpr int MAPS_COUNT_FIELD = 10;
inline constexpr int MAPS_RECORD_LENGTH = 145;
inline constexpr int SITES_COUNT_FIELD = 8;
inline constexpr int SITES_RECORD_LENGTH = 169;
// Text fields may not hold blanks; an underscore among the first characters stands for one.
inline constexpr int UNDERSCORE_SPAN = 12;

// Half the side of a site's square, in degrees of latitude (about 93 m).
inline constexpr double SITE_LAT_MARGIN = 0.000833;
// The value of pi that the site margins were worked out with.
inline constexpr double SITE_PI = 3.142857;

struct PictureMapRecord {
  std::int32_t number = 0;
  std::array<char, 16> fileName{};  // given to the picture loader as it stands
  std::array<char, 26> title{};     // the main window's title while the map is shown
  std::int32_t scaleCode = 0;       // 1, 2 or 3, matched against mapScaleOrder
  std::int32_t collection = 0;
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;  // degrees, west longitudes negative
  double latitudeOffset = 0.0, longitudeOffset = 0.0;       // added to the edges
  double pelLeft = 0.0, pelBottom = 0.0, pelRight = 0.0, pelTop = 0.0;  // the edges in the picture

  double effectiveNorth() const { return north + latitudeOffset; }
  double effectiveSouth() const { return south + latitudeOffset; }
  double effectiveEast() const { return east + longitudeOffset; }
  double effectiveWest() const { return west + longitudeOffset; }
  // Bounds included.
  bool contains(double latitude, double longitude) const;
};

struct SiteRecord {
  std::int32_t number = 0;
  std::array<char, 13> name{};
  std::int32_t visited = 0;  // 1: skipped by the site search, drawn dark red
  std::int32_t collection = 0;
  double latitude = 0.0, longitude = 0.0;
  double latitudeOffset = 0.0, longitudeOffset = 0.0;
  std::int32_t mediaCount = 0;  // 0..MAX_MEDIA_ITEMS
  std::array<std::int32_t, MAX_MEDIA_ITEMS> mediaItems{};

  double effectiveLatitude() const { return latitude + latitudeOffset; }
  double effectiveLongitude() const { return longitude + longitudeOffset; }
};

// The box around all sites, degrees; all 0.0 when no site is kept.
struct SiteArea {
  double south = 0.0, north = 0.0, west = 0.0, east = 0.0;
  // Bounds included.
  bool contains(double latitude, double longitude) const {
    return south <= latitude && latitude <= north && west <= longitude && longitude <= east;
  }
};

enum class SkipReason { Unreadable, BadMediaCount, TableFull };
struct SkippedRecord {
  int record = 0;  // counted from 1 in its file
  SkipReason reason = SkipReason::Unreadable;
};

// Why records were left out; a kept record always scanned whole.
struct SkippedRecords {
  int unreadable = 0;     // fields missing or not numbers where numbers belong
  int badMediaCount = 0;  // a media count outside 0..MAX_MEDIA_ITEMS
  int tableFull = 0;      // records of the collection beyond the table's room
  std::vector<SkippedRecord> records;  // each of the above, in file order
  bool badCountField = false;  // the count field does not read as a number of records, or is below 0
  int uncounted = 0;           // records after the number the count field gives, never read
  bool any() const { return !records.empty() || badCountField || uncounted > 0; }
};

// What is told about a tour file that was read in part: the title, then the text, the file and
// what was left out, each record by its number.
inline constexpr const char* TOUR_FILES_TITLE = "Tour files";
inline constexpr const char* TOUR_RECORDS_SKIPPED_TEXT = "Records of a tour file could not be read and were left out: ";
inline constexpr const char* TOUR_FILE_UNREADABLE_TEXT = "A tour file could not be read; the tour goes on without it: ";
inline constexpr const char* SKIPPED_UNREADABLE_TEXT = "a field missing, too long or not a number";
inline constexpr const char* SKIPPED_MEDIA_COUNT_TEXT = "a media count outside 0 to 20";
inline constexpr const char* SKIPPED_TABLE_FULL_TEXT = "more than 100 records of the collection";
inline constexpr const char* BAD_COUNT_FIELD_TEXT = "the count field at its start gives no number of records";
// Preceded by the number of records.
inline constexpr const char* UNCOUNTED_TEXT = " more than its count field gives, not read";
// Records listed by number before the rest are only counted.
inline constexpr int SKIPPED_RECORDS_LISTED = 10;

// The text told for a file (its name as the user knows it) read in part; empty when nothing was
// left out.
std::string skippedRecordsText(std::string_view file, const SkippedRecords& skipped);

// What LoadConfiguration builds for one collection. Maps and sites are referred to by their
// position in the tables, counted from 1.
struct TourConfiguration {
  std::array<PictureMapRecord, MAX_PICTURE_MAPS> pictureMaps{};
  int pictureMapCount = 0;
  std::array<SiteRecord, MAX_SITES> sites{};
  int siteCount = 0;
  // Site numbers (1..siteCount) by stored latitude and by stored longitude; equal values keep
  // the table order.
  std::array<int, MAX_SITES> latitudeOrder{};
  std::array<int, MAX_SITES> longitudeOrder{};
  SiteArea siteArea;
  double siteLatMargin = 0.0;
  double siteLonMargin = 0.0;
  SkippedRecords skippedMaps;
  SkippedRecords skippedSites;

  const SiteRecord& site(int number) const { return sites[static_cast<std::size_t>(number - 1)]; }
  SiteRecord& site(int number) { return sites[static_cast<std::size_t>(number - 1)]; }
  const PictureMapRecord& pictureMap(int number) const {
    return pictureMaps[static_cast<std::size_t>(number - 1)];
  }
};

// The texts of fixed fields, up to their terminating zero.
std::string fieldText(std::string_view field);
template <std::size_t N>
std::string fieldText(const std::array<char, N>& field) {
  return fieldText(std::string_view(field.data(), N));
}

// One record scanned as the program's formats read it: blank-separated fields, a text field
// taking at most its width of characters. False when a field is missing or does not read.
bool scanPictureMapRecord(std::string_view record, PictureMapRecord& map);
bool scanSiteRecord(std::string_view record, SiteRecord& site);
// The count field: a decimal number after optional blanks; 0 when it does not read.
int scanRecordCount(std::string_view field);

// Reads both files of the current drive's tour folder and keeps the records of the collection;
// a file that cannot be opened or read gives no records. Fills the orders, SiteArea and margins.
// A file that is there but cannot be read, and records left out, are told in a message box (one
// for each file) naming the file and the records.
void LoadConfiguration(int collection, TourConfiguration& config);
// The same from the files' contents, for callers that hold them.
void loadConfigurationFrom(int collection, std::string_view mapsFileBytes, std::string_view sitesFileBytes,
                           TourConfiguration& config);

// What a look for a collection's tour found on one drive.
enum class TourFileFinding {
  HoldsTheTour,        // a maps file with picture maps of the collection
  NotThere,            // no maps file
  Unreadable,          // a maps file that cannot be read
  NoMapsOfCollection,  // a maps file without a picture map of the collection
};
struct TourFileLook {
  int drive = 0;     // 3 (C:) .. 19 (S:)
  std::string path;  // the maps file's host path, for the user
  TourFileFinding finding = TourFileFinding::NotThere;
};
struct TourSearch {
  int drive = 0;                    // the drive that holds the tour; 0 when none does
  std::vector<TourFileLook> looks;  // the drives looked at, in order, up to the one that holds it
};
// Looks for the tour of a collection: a maps file in the tour folder of a drive that lists at
// least one picture map of the collection (without one the collection's display has nothing to
// show). The current drive is looked at first, then C: to S:; absent drives are left out. The
// current drive is not changed.
TourSearch findTour(int collection);

// The longitude difference that spans the latitude margin on the parallel at latitude.
double longitudeMargin(double latitude, double latMargin = SITE_LAT_MARGIN);

// The picture map (1..count) for a fix: the first map of the first scale code in scaleOrder whose
// effective bounds hold it; 0 when none does.
int LookupPictureMap(const TourConfiguration& config, const std::array<int, 3>& scaleOrder, double latitude,
                     double longitude);

}  // namespace gps
