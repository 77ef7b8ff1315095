#include "gps/tour_config.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/message_box.h"

namespace gps {

namespace {

// Longest text field of either record (a map's title).
constexpr std::size_t TITLE_WIDTH = 25;
constexpr std::size_t FILE_NAME_WIDTH = 14;
constexpr std::size_t SITE_NAME_WIDTH = 12;
// A configuration file larger than this is no configuration file; only its start is read.
constexpr long long MAX_CONFIG_FILE_BYTES = 4 * 1024 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads fields the way the program's scan formats do: each conversion skips blanks first; a
// number ends at the first character that cannot continue it, and a text conversion takes at
// most its width of non-blank characters, so the rest of a longer word goes to the next field.
// The record ends at its last byte or at a zero byte.
class FieldScanner {
 public:
  explicit FieldScanner(std::string_view record) : text_(record.substr(0, record.find('\0'))) {}

  bool integer(std::int32_t& out) {
    skipBlanks();
    std::size_t at = pos_;
    if (at < text_.size() && text_[at] == '+') ++at;
    if (at >= text_.size() || !(text_[at] == '-' || isDigit(text_[at])) || (at > pos_ && text_[at] == '-')) {
      return false;
    }
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text_.data() + at, text_.data() + text_.size(), value);
    if (ec != std::errc()) return false;
    out = value;
    pos_ = static_cast<std::size_t>(end - text_.data());
    return true;
  }

  bool real(double& out) {
    skipBlanks();
    std::size_t at = pos_;
    if (at < text_.size() && text_[at] == '+') {
      ++at;
      if (at < text_.size() && text_[at] == '-') return false;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text_.data() + at, text_.data() + text_.size(), value);
    // Infinities and NaNs scan, but no position or pel can be one: such a record is unusable.
    if (ec != std::errc() || !std::isfinite(value)) return false;
    out = value;
    pos_ = static_cast<std::size_t>(end - text_.data());
    return true;
  }

  template <std::size_t N>
  bool text(std::size_t width, std::array<char, N>& out) {
    static_assert(N > 0);
    skipBlanks();
    const std::size_t limit = std::min({width, N - 1, text_.size() - pos_});
    std::size_t n = 0;
    while (n < limit && !isBlank(text_[pos_ + n])) ++n;
    if (n == 0) return false;
    out.fill('\0');
    std::copy_n(text_.data() + pos_, n, out.data());
    pos_ += n;
    return true;
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  void skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

template <std::size_t N>
void underscoresToBlanks(std::array<char, N>& field, std::size_t span) {
  for (std::size_t i = 0; i < std::min(span, N) && field[i] != '\0'; ++i) {
    if (field[i] == '_') field[i] = ' ';
  }
}

// The site numbers 1..count, each inserted before the first one already placed whose value is
// strictly greater, so that equal values keep the table order.
template <typename Value>
void insertionOrder(int count, std::array<int, MAX_SITES>& order, Value value) {
  for (int placed = 0; placed < count; ++placed) {
    const int number = placed + 1;
    int at = 0;
    while (at < placed && !(value(order[static_cast<std::size_t>(at)]) > value(number))) ++at;
    for (int i = placed; i > at; --i) order[static_cast<std::size_t>(i)] = order[static_cast<std::size_t>(i - 1)];
    order[static_cast<std::size_t>(at)] = number;
  }
}

// Walks the records of one file, handing each record's bytes and number (from 1) to keep(). A
// last record cut short by the end of the file is still scanned. A count field that does not
// read, and records beyond the count, go to skipped.
template <typename Keep>
void forEachRecord(std::string_view bytes, std::size_t countField, std::size_t recordLength, SkippedRecords& skipped,
                   Keep keep) {
  if (bytes.empty()) return;
  FieldScanner scan(bytes.substr(0, countField));
  std::int32_t count = 0;
  if (bytes.size() < countField || !scan.integer(count) || count < 0) {
    skipped.badCountField = true;
    return;
  }
  std::size_t at = countField;
  for (int i = 0; i < count && at < bytes.size(); ++i) {
    keep(bytes.substr(at, recordLength), i + 1);
    at += recordLength;
  }
  if (at >= bytes.size()) return;
  std::string_view rest = bytes.substr(at);
  while (!rest.empty() && (isBlank(rest.back()) || rest.back() == '\0' || rest.back() == '\x1a')) rest.remove_suffix(1);
  skipped.uncounted = static_cast<int>((rest.size() + recordLength - 1) / recordLength);
}

void skip(SkippedRecords& skipped, int record, SkipReason reason) {
  switch (reason) {
    case SkipReason::Unreadable: ++skipped.unreadable; break;
    case SkipReason::BadMediaCount: ++skipped.badMediaCount; break;
    case SkipReason::TableFull: ++skipped.tableFull; break;
  }
  skipped.records.push_back({record, reason});
}

// The file's bytes (its start, for a file too large to be a configuration file); nothing when
// it cannot be opened or read, with the error in error (ENOENT for a file that is not there).
std::optional<std::string> readWholeFile(std::string_view dosPath, int* error = nullptr) {
  platform::File file;
  if (!file.open(dosPath, platform::OpenMode::ReadOnly)) {
    if (error) *error = errno;
    return std::nullopt;
  }
  std::string bytes;
  char chunk[4096];
  while (static_cast<long long>(bytes.size()) < MAX_CONFIG_FILE_BYTES) {
    const long n = file.read(chunk, sizeof chunk);
    if (n < 0) {
      if (error) *error = errno;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

// The file's name on the host, for the user; the program's own name where it does not resolve.
std::string shownFileName(std::string_view dosPath) {
  const std::optional<std::filesystem::path> path = platform::resolveDosPath(dosPath);
  return path ? path->string() : std::string(dosPath);
}

// Reads one tour file; one that is there but cannot be read is told.
std::string readTourFile(std::string_view dosPath) {
  int error = 0;
  std::optional<std::string> bytes = readWholeFile(dosPath, &error);
  if (bytes) return std::move(*bytes);
  // A file that is not there is no fault: a collection may have no sites.
  const std::optional<std::filesystem::path> path = platform::resolveDosPath(dosPath);
  std::error_code ec;
  if (!path || !std::filesystem::exists(*path, ec)) return {};
  if (std::filesystem::is_directory(*path, ec)) error = EISDIR;
  platform::messageBox(std::string(TOUR_FILE_UNREADABLE_TEXT) + path->string() + ": " + std::strerror(error != 0 ? error : EIO),
                       TOUR_FILES_TITLE, platform::MB_ERROR_STYLE);
  return {};
}

void tellSkipped(std::string_view dosPath, const SkippedRecords& skipped) {
  const std::string text = skippedRecordsText(shownFileName(dosPath), skipped);
  if (!text.empty()) platform::messageBox(text, TOUR_FILES_TITLE, platform::MB_ERROR_STYLE);
}

TourFileLook lookForTour(int drive, int collection) {
  TourFileLook look;
  look.drive = drive;
  const std::string dosPath = std::string(1, platform::driveLetter(drive)) + ":" + MAPS_FILE_ON_DRIVE;
  const std::optional<std::filesystem::path> path = platform::resolveDosPath(dosPath);
  if (path) look.path = path->string();
  std::error_code ec;
  if (!path || !std::filesystem::exists(*path, ec)) return look;
  const std::optional<std::string> maps = readWholeFile(dosPath);
  if (!maps) {
    look.finding = TourFileFinding::Unreadable;
    return look;
  }
  // Only the maps decide; the sites are read when the tour starts.
  auto config = std::make_unique<TourConfiguration>();
  loadConfigurationFrom(collection, *maps, {}, *config);
  look.finding = config->pictureMapCount > 0 ? TourFileFinding::HoldsTheTour : TourFileFinding::NoMapsOfCollection;
  return look;
}

void deriveSiteArea(TourConfiguration& c) {
  c.latitudeOrder.fill(0);
  c.longitudeOrder.fill(0);
  c.siteArea = SiteArea{};
  c.siteLatMargin = 0.0;
  c.siteLonMargin = 0.0;
  if (c.siteCount == 0) return;

  insertionOrder(c.siteCount, c.latitudeOrder, [&c](int n) { return c.site(n).latitude; });
  insertionOrder(c.siteCount, c.longitudeOrder, [&c](int n) { return c.site(n).longitude; });

  c.siteLatMargin = SITE_LAT_MARGIN;
  const SiteRecord& southmost = c.site(c.latitudeOrder[0]);
  const SiteRecord& northmost = c.site(c.latitudeOrder[static_cast<std::size_t>(c.siteCount - 1)]);
  const SiteRecord& westmost = c.site(c.longitudeOrder[0]);
  const SiteRecord& eastmost = c.site(c.longitudeOrder[static_cast<std::size_t>(c.siteCount - 1)]);
  const double westMargin = longitudeMargin(westmost.latitude, c.siteLatMargin);
  const double eastMargin = longitudeMargin(eastmost.latitude, c.siteLatMargin);
  c.siteArea.south = southmost.effectiveLatitude() - c.siteLatMargin;
  c.siteArea.north = northmost.effectiveLatitude() + c.siteLatMargin;
  c.siteArea.west = westmost.effectiveLongitude() - westMargin;
  c.siteArea.east = eastmost.effectiveLongitude() + eastMargin;
  c.siteLonMargin = (westMargin + eastMargin) / 2;
}

}  // namespace

bool PictureMapRecord::contains(double latitude, double longitude) const {
  return effectiveSouth() <= latitude && latitude <= effectiveNorth() && effectiveWest() <= longitude &&
         longitude <= effectiveEast();
}

std::string fieldText(std::string_view field) { return std::string(field.substr(0, field.find('\0'))); }

int scanRecordCount(std::string_view field) {
  FieldScanner scan(field);
  std::int32_t count = 0;
  return scan.integer(count) ? count : 0;
}

bool scanPictureMapRecord(std::string_view record, PictureMapRecord& map) {
  FieldScanner scan(record);
  PictureMapRecord m;
  const bool whole = scan.integer(m.number) && scan.text(FILE_NAME_WIDTH, m.fileName) &&
                     scan.text(TITLE_WIDTH, m.title) && scan.integer(m.collection) && scan.integer(m.scaleCode) &&
                     scan.real(m.north) && scan.real(m.south) && scan.real(m.east) && scan.real(m.west) &&
                     scan.real(m.latitudeOffset) && scan.real(m.longitudeOffset) && scan.real(m.pelLeft) &&
                     scan.real(m.pelBottom) && scan.real(m.pelRight) && scan.real(m.pelTop);
  if (whole) map = m;
  return whole;
}

bool scanSiteRecord(std::string_view record, SiteRecord& site) {
  FieldScanner scan(record);
  SiteRecord r;
  bool whole = scan.integer(r.number) && scan.text(SITE_NAME_WIDTH, r.name) && scan.integer(r.visited) &&
               scan.integer(r.collection) && scan.real(r.latitude) && scan.real(r.longitude) &&
               scan.real(r.latitudeOffset) && scan.real(r.longitudeOffset) && scan.integer(r.mediaCount);
  for (std::int32_t& item : r.mediaItems) whole = whole && scan.integer(item);
  if (whole) site = r;
  return whole;
}

void loadConfigurationFrom(int collection, std::string_view mapsFileBytes, std::string_view sitesFileBytes,
                           TourConfiguration& c) {
  c = TourConfiguration{};

  forEachRecord(mapsFileBytes, MAPS_COUNT_FIELD, MAPS_RECORD_LENGTH, c.skippedMaps, [&](std::string_view record, int number) {
    PictureMapRecord m;
    if (!scanPictureMapRecord(record, m)) return skip(c.skippedMaps, number, SkipReason::Unreadable);
    if (m.collection != collection) return;
    if (c.pictureMapCount == MAX_PICTURE_MAPS) return skip(c.skippedMaps, number, SkipReason::TableFull);
    underscoresToBlanks(m.title, UNDERSCORE_SPAN);
    c.pictureMaps[static_cast<std::size_t>(c.pictureMapCount++)] = m;
  });

  forEachRecord(sitesFileBytes, SITES_COUNT_FIELD, SITES_RECORD_LENGTH, c.skippedSites, [&](std::string_view record, int number) {
    SiteRecord r;
    if (!scanSiteRecord(record, r)) return skip(c.skippedSites, number, SkipReason::Unreadable);
    if (r.collection != collection) return;
    if (r.mediaCount < 0 || r.mediaCount > MAX_MEDIA_ITEMS) return skip(c.skippedSites, number, SkipReason::BadMediaCount);
    if (c.siteCount == MAX_SITES) return skip(c.skippedSites, number, SkipReason::TableFull);
    underscoresToBlanks(r.name, UNDERSCORE_SPAN);
    c.sites[static_cast<std::size_t>(c.siteCount++)] = r;
  });

  deriveSiteArea(c);
}

void LoadConfiguration(int collection, TourConfiguration& config) {
  const std::string maps = readTourFile(MAPS_FILE);
  const std::string sites = readTourFile(SITES_FILE);
  loadConfigurationFrom(collection, maps, sites, config);
  tellSkipped(MAPS_FILE, config.skippedMaps);
  tellSkipped(SITES_FILE, config.skippedSites);
}

std::string skippedRecordsText(std::string_view file, const SkippedRecords& skipped) {
  if (!skipped.any()) return {};
  std::string text = std::string(TOUR_RECORDS_SKIPPED_TEXT) + std::string(file) + ": ";
  std::string parts;
  auto add = [&parts](const std::string& part) { parts += (parts.empty() ? "" : "; ") + part; };
  if (skipped.badCountField) add(BAD_COUNT_FIELD_TEXT);
  const int listed = std::min<int>(static_cast<int>(skipped.records.size()), SKIPPED_RECORDS_LISTED);
  for (int i = 0; i < listed; ++i) {
    const SkippedRecord& r = skipped.records[static_cast<std::size_t>(i)];
    const char* why = r.reason == SkipReason::Unreadable      ? SKIPPED_UNREADABLE_TEXT
                      : r.reason == SkipReason::BadMediaCount ? SKIPPED_MEDIA_COUNT_TEXT
                                                              : SKIPPED_TABLE_FULL_TEXT;
    add("record " + std::to_string(r.record) + " (" + why + ")");
  }
  if (static_cast<int>(skipped.records.size()) > listed)
    add("and " + std::to_string(skipped.records.size() - static_cast<std::size_t>(listed)) + " more records");
  if (skipped.uncounted > 0)
    add(std::to_string(skipped.uncounted) + (skipped.uncounted == 1 ? " record" : " records") + UNCOUNTED_TEXT);
  return text + parts;
}

TourSearch findTour(int collection) {
  TourSearch search;
  const int current = platform::currentDrive();
  std::vector<int> order = {current};
  for (int drive = platform::FIRST_DRIVE; drive <= platform::LAST_DRIVE; ++drive)
    if (drive != current) order.push_back(drive);
  for (const int drive : order) {
    if (!platform::driveRoot(drive)) continue;
    search.looks.push_back(lookForTour(drive, collection));
    if (search.looks.back().finding == TourFileFinding::HoldsTheTour) {
      search.drive = drive;
      break;
    }
  }
  return search;
}

double longitudeMargin(double latitude, double latMargin) {
  const double k = SITE_PI / 180.0;
  const double a = (90.0 - latitude) * k;
  const double m = latMargin * k;
  const double sinSquared = std::sin(a) * std::sin(a);
  // At a pole every longitude is within the margin.
  if (sinSquared == 0.0) return 180.0;
  const double cosDelta = (std::cos(m) - std::cos(a) * std::cos(a)) / sinSquared;
  return std::acos(std::clamp(cosDelta, -1.0, 1.0)) / k;
}

int LookupPictureMap(const TourConfiguration& config, const std::array<int, 3>& scaleOrder, double latitude,
                     double longitude) {
  for (const int code : scaleOrder) {
    for (int j = 1; j <= config.pictureMapCount; ++j) {
      const PictureMapRecord& m = config.pictureMap(j);
      if (m.scaleCode == code && m.contains(latitude, longitude)) return j;
    }
  }
  return 0;
}

}  // namespace gps
