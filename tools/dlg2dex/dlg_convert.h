#pragma once
// Turns one read SDTS DLG-3 transfer into the records of the 100K map files: the layer's line
// file (and for hydrography the water-area file), the road layer's route-name table, and the
// frame of the sheet (zone and corners) that the catalogue records need.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dlg2dex/sdts_transfer.h"

namespace dlg {

// A transfer that can be read but not converted; the message names the transfer.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Side codes of a line record.
inline constexpr std::int32_t SIDE_INSIDE = 1;
inline constexpr std::int32_t SIDE_NEATLINE = 2;
// Point code of a water-area seed: a nonzero value asks the drawing to fill from it.
inline constexpr std::int32_t SEED_FILL = 1;
// Points of one line record; longer lines are cut into pieces that share their end points.
inline constexpr std::size_t MAX_RECORD_POINTS = 6000;
inline constexpr int MAX_ROUTE_NUMBER = 7000;
inline constexpr std::size_t MAX_ROUTE_NAME = 7;
// How far a line may stray outside the sheet's neatline before the transfer is refused.
inline constexpr double NEATLINE_TOLERANCE_METRES = 10.0;

struct CentimetrePoint {
  std::int32_t x = 0;  // UTM easting, centimetres
  std::int32_t y = 0;  // UTM northing, centimetres
  friend bool operator==(const CentimetrePoint&, const CentimetrePoint&) = default;
};

// One record of a line file: a line (points not empty) or a point record, whose point is
// (code, attribute1).
struct OutputRecord {
  std::int32_t code = 0;
  std::int32_t attribute1 = 0;
  std::int32_t attribute2 = 0;
  std::int32_t sideA = 0;
  std::int32_t sideB = 0;
  std::vector<CentimetrePoint> points;
};

struct LayerRecords {
  std::string layer;  // "HY", "WA", "RD", "RR", "MT"
  std::vector<OutputRecord> records;
};

struct RouteEntry {
  std::int32_t number = 0;  // 1 to 7000
  std::string name;         // at most 7 characters: "I95", "US20", "S62"
};

struct GeoPoint {
  double latitude = 0.0;
  double longitude = 0.0;
  friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

struct UtmPoint {
  double easting = 0.0;   // metres
  double northing = 0.0;  // metres
};

// The sheet as the catalogue describes it. Corners in the order SW, NW, NE, SE.
struct SheetFrame {
  std::string quadName;  // "CONCORD"
  std::string state;     // "MA", or empty when the title names none
  int zone = 0;
  std::array<GeoPoint, 4> geographic;
  std::array<UtmPoint, 4> utm;
};
enum Corner { SW = 0, NW = 1, NE = 2, SE = 3 };

struct ConvertedTransfer {
  std::string theme;
  SheetFrame sheet;
  std::vector<LayerRecords> layers;  // HY then WA for hydrography; one layer otherwise
  std::vector<RouteEntry> routes;    // road transfers: the route-name table, by number
  std::vector<std::string> notes;    // things worth telling the user
  std::size_t sourceLines = 0;
};

// Themes that a 100K layer draws, and themes that are skipped with a note.
bool isConvertedTheme(std::string_view theme);
bool isSkippedTheme(std::string_view theme);

// The sheet's frame from the transfer's title, reference system and neatline. Corners are
// converted from the neatline with the project's geodesy and snapped to the whole arc second
// they lie within 0.1 second of, so that neighbouring sheets share exactly equal corners.
SheetFrame sheetFrame(const SdtsTransfer& transfer);

// A route's name from the ROUTE_NUMBER and ROUTE_TYPE texts, or empty when it has none.
std::string routeName(std::string_view routeNumber, std::string_view routeType);

// Drawing rank of a route name: interstate 0, US 1, state 2, others 3.
int routeRank(std::string_view name);

// Appends a line as one record, or as pieces of at most MAX_RECORD_POINTS points that share
// their end points when it is longer.
void appendLine(std::vector<OutputRecord>& records, const OutputRecord& header, std::vector<CentimetrePoint> points);

// Converts a transfer of a converted theme; throws ConversionError.
ConvertedTransfer convertTransfer(const SdtsTransfer& transfer);

// The point of the area bounded by the rings (even-odd rule; a ring may come in pieces) that lies
// farthest from its boundary, found to a precision of a centimetre or 1/10000 of the area's
// extent; false when the rings enclose nothing. Used as the fill seed of a water body, where the
// drawing's 3 x 3 test for blue needs room around it.
bool interiorPoint(const std::vector<std::vector<UtmPoint>>& rings, UtmPoint& out);

}  // namespace dlg
