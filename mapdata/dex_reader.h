#pragma once
// DEX files: the line reader, the route-name and town loaders, and the tables they fill.
//
// A line file is a plain sequence of records: a 24-byte header (six little-endian int32) and,
// for a line, pointCount points of 8 bytes (x, y). A header with pointCount 0 is a point record
// whose point is (code, attribute1). Route-name files hold 12-byte records, town files 51-byte
// records; a number 0 ends their table.
//
// Failures go to a FailureReport supplied by the caller, their texts naming the file. A report
// may not return (it may throw to end a thread), so every routine here leaves its objects in a
// state that is safe to destroy at the point of the report. A report that does return (the
// drawing thread's, tools, tests) sees the routine give up: the file is closed and the routine
// returns its failure value, what was read before the failure already handed out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace mapdata {

inline constexpr int HIGHWAY_MAX = 7000;        // highest route number
inline constexpr int TOWN_MAX = 5000;           // highest town number
inline constexpr int ROUTE_NAME_COLUMNS = 50;   // map columns of routeNameTable
inline constexpr int MAX_DEX_POINTS = 6000;     // points of one line record

inline constexpr std::size_t DEX_HEADER_SIZE = 24;
inline constexpr std::size_t DEX_POINT_SIZE = 8;
inline constexpr std::size_t ROUTE_NAME_RECORD_SIZE = 12;
inline constexpr std::size_t ROUTE_NAME_SIZE = 8;      // routeName field and table cell
inline constexpr std::size_t ROUTE_NAME_USED = 7;      // characters kept of a route name
inline constexpr std::size_t TOWN_RECORD_SIZE = 51;
inline constexpr std::size_t TOWN_NAME_SIZE = 43;      // townName field and table cell
inline constexpr std::size_t TOWN_NAME_USED = 42;      // characters kept of a town name

// Messages and titles of the DEX files, shown through the caller's failure report.
inline constexpr std::string_view DEX_OPEN_FAILED_TEXT =
    "Unable to open *.DEX input file; processing terminated.";
inline constexpr std::string_view DEX_OPEN_FAILED_TITLE = "Digital Line Graphs 1";
inline constexpr std::string_view DEX_HEADER_READ_TEXT =
    "Error or EOF on *.DEX file read; processing terminated.";
inline constexpr std::string_view DEX_HEADER_READ_TITLE = "Digital Line Graphs 4";
inline constexpr std::string_view DEX_POINT_READ_TEXT = "Error on reading line records; processing terminated.";
inline constexpr std::string_view DEX_POINT_READ_TITLE = "Digital Line Graphs 4";
inline constexpr std::string_view DEX_POINT_COUNT_TEXT =
    "Bytes Read not equal to stored bytes; processing terminated.";
inline constexpr std::string_view DEX_POINT_COUNT_TITLE = "Digital Line Graphs 6";
inline constexpr std::string_view ROUTE_OPEN_FAILED_TEXT =
    "Unable to open ARDM.DEX input file; processing terminated.";
inline constexpr std::string_view ROUTE_OPEN_FAILED_TITLE = "Digital Line Graphs 12";
inline constexpr std::string_view ROUTE_NUMBER_TEXT = "Number of Highways > HIGHWAY_MAX; processing terminated.";
inline constexpr std::string_view ROUTE_NUMBER_TITLE = "Digital Line Graphs 13";
inline constexpr std::string_view TOWN_OPEN_FAILED_TEXT =
    "Unable to open BMSP.DEX input file; processing terminated.";
inline constexpr std::string_view TOWN_OPEN_FAILED_TITLE = "Digital Line Graphs 10";
inline constexpr std::string_view TOWN_NUMBER_TEXT = "Number of Towns > TOWN_MAX; processing terminated.";
inline constexpr std::string_view TOWN_NUMBER_TITLE = "Digital Line Graphs 11";

// The 24-byte record header of a line file.
struct DexRecord {
  std::int32_t code = 0;        // attribute code of a line; x of a point
  std::int32_t attribute1 = 0;  // route number or second code of a line; y of a point
  std::int32_t attribute2 = 0;
  std::int32_t sideA = 0;       // side code; point code of a point
  std::int32_t sideB = 0;       // side code; reference (town) number of a point
  std::int32_t pointCount = 0;  // points that follow; 0 for a point record
};

struct DexPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const DexPoint&, const DexPoint&) = default;
};

enum class DexRecordKind { Line, Point, End };

struct RouteNameRecord {
  std::int32_t routeNumber = 0;
  std::array<char, ROUTE_NAME_SIZE> routeName{};
};

struct TownRecord {
  std::int32_t townNumber = 0;
  std::array<char, TOWN_NAME_SIZE> townName{};
  std::int32_t population = 0;
};

// routeNameTable[routeNumber][column]: the route's name (at most 7 characters, zero-filled)
// as read from the route-name file of that column's map.
using RouteName = std::array<char, ROUTE_NAME_SIZE>;
using RouteNameTable = std::array<std::array<RouteName, ROUTE_NAME_COLUMNS>, HIGHWAY_MAX + 1>;

struct TownEntry {
  std::array<char, TOWN_NAME_SIZE> townName{};  // at most 42 characters, zero-filled
  std::int32_t population = 0;
};
// townTable[townNumber].
using TownTable = std::array<TownEntry, TOWN_MAX + 1>;

// Decoders of one record from its bytes (DEX_HEADER_SIZE, ROUTE_NAME_RECORD_SIZE, TOWN_RECORD_SIZE).
DexRecord decodeDexHeader(const std::uint8_t* bytes);
RouteNameRecord decodeRouteNameRecord(const std::uint8_t* bytes);
TownRecord decodeTownRecord(const std::uint8_t* bytes);

// Called with the text and title of a failure. The drawing thread's report shows the box once
// and returns, and the drawing goes on; showFailure below shows the box and returns.
using FailureReport = std::function<void(std::string_view text, std::string_view title)>;

// A failure report that shows an error box (style MB_ERROR_STYLE) and returns.
void showFailure(std::string_view text, std::string_view title);

// The text of a failure about a map file, naming the file: its path on a line after the text.
std::string namingFile(std::string_view text, std::string_view path);

// Reads a line file record by record into its own fixed buffers; nothing is allocated while
// reading. Reads are served from a buffer of READ_BUFFER_SIZE bytes, so that small records do
// not cost a system call each; the points of a record that lies whole in that buffer are handed
// out where they lie.
class DexLineReader {
 public:
  static constexpr std::size_t READ_BUFFER_SIZE = 64 * 1024;

  explicit DexLineReader(FailureReport report = showFailure);
  // It hands out views of its own buffers: it stays where it was made.
  DexLineReader(const DexLineReader&) = delete;
  DexLineReader& operator=(const DexLineReader&) = delete;

  // Opens a line file by its DOS path (or a host path, for tools); a file still open is closed
  // first. On failure reports "Unable to open *.DEX input file" and returns false.
  bool open(std::string_view dosPath);
  bool openHost(const std::filesystem::path& hostPath);
  // Reads a file's bytes held in memory, named name in the failure texts; the bytes must stay
  // until the reader is closed.
  bool openMemory(std::span<const std::uint8_t> bytes, std::string_view name);

  // Reads the next record: Line (its points in points()), Point (no points) or End. At End the
  // file is closed. After a failure that the report returned from, the file is closed and
  // every call gives End.
  DexRecordKind next(DexRecord& record);

  // The points of the record last read: pointCount points of a Line, none otherwise. Valid
  // until the next call of next(), open() or close().
  std::span<const DexPoint> points() const { return {pointsData_, pointsHeld_}; }

  bool isOpen() const { return file_.isOpen() || memory_.data() != nullptr; }
  // True once a failure was reported for the file last opened.
  bool failed() const { return failed_; }
  void close();

 private:
  bool start(bool opened);
  // Reads n bytes from the buffer, refilling it from the file; returns the count read (less
  // than n at the end of the file) or -1 on an error.
  long readBytes(std::uint8_t* destination, std::size_t n);
  // Refills the read buffer from the file or the memory; the count read, 0 at the end, -1 on an error.
  long refill();
  std::uint8_t* bufferBytes() { return reinterpret_cast<std::uint8_t*>(buffer_.data()); }
  DexRecordKind fail(std::string_view text, std::string_view title);

  FailureReport report_;
  platform::File file_;
  std::span<const std::uint8_t> memory_;  // the bytes not yet read, when reading from memory
  std::string path_;  // as opened, for the failure texts
  bool failed_ = false;
  const DexPoint* pointsData_ = nullptr;
  std::size_t pointsHeld_ = 0;
  std::size_t bufferPos_ = 0;
  std::size_t bufferEnd_ = 0;
  // The point buffer, for the records that straddle a refill of the read buffer.
  std::array<DexPoint, MAX_DEX_POINTS> points_{};
  // The read buffer: the file's bytes, kept as points so that on a little-endian host the
  // points of a record can be used where they lie (every record of a sound file starts at a
  // multiple of 8 bytes, and refills start at multiples of READ_BUFFER_SIZE).
  std::array<DexPoint, READ_BUFFER_SIZE / DEX_POINT_SIZE> buffer_{};
};

// Reads a route-name file (DOS path) into one column (0..49) of the table. Rows the file
// names are overwritten, others are left; with a column outside 0..49 the file is read and
// checked but nothing is stored. Stops silently on a read error. Returns false after a
// reported failure: the file cannot be opened, or a route number outside 0..7000.
bool loadRouteNames(std::string_view path, int column, RouteNameTable& table,
                    const FailureReport& report = showFailure);

// Reads a town file (DOS path) into the table, as loadRouteNames does; town numbers 0..5000.
bool loadTowns(std::string_view path, TownTable& table, const FailureReport& report = showFailure);

// The same from a file's bytes held in memory, named name in the failure texts.
bool loadRouteNamesFrom(std::span<const std::uint8_t> bytes, std::string_view name, int column,
                        RouteNameTable& table, const FailureReport& report = showFailure);
bool loadTownsFrom(std::span<const std::uint8_t> bytes, std::string_view name, TownTable& table,
                   const FailureReport& report = showFailure);

}  // namespace mapdata
