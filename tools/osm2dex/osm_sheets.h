#pragma once
// The pieces of osm2dex that need no OpenStreetMap reader: the 1:100,000 sheet grid, cutting
// lines and rings at a sheet's edges, and what the program draws for a feature's tags (the DLG
// attribute codes of roads, railroads and water, route names from `ref`, place categories).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dlg2dex/dlg_convert.h"

namespace osm2dex {

// A sheet of the standard USGS 1:100,000 grid: 30 minutes of latitude by 60 of longitude, its
// south edge on a half degree and its west edge on a whole degree. Named "40.5N77W".
struct SheetKey {
  int southHalfDegrees = 0;  // south edge latitude x 2
  int westDegrees = 0;       // west edge longitude
  double south() const { return southHalfDegrees / 2.0; }
  double north() const { return (southHalfDegrees + 1) / 2.0; }
  double west() const { return westDegrees; }
  double east() const { return westDegrees + 1.0; }
  auto operator<=>(const SheetKey&) const = default;
};

SheetKey sheetOf(double latitude, double longitude);
std::string sheetLabel(const SheetKey& sheet);
// "40.5N77W", "47N9E", "40N077W"; nothing when the text names no sheet of the grid.
std::optional<SheetKey> parseSheetLabel(std::string_view text);
// The sheet's UTM zone (a sheet never crosses a zone edge).
int sheetZone(const SheetKey& sheet);
// The frame the catalogue records of a sheet need: corners and their UTM positions.
dlg::SheetFrame sheetFrame(const SheetKey& sheet, std::string quadName, std::string state);

struct LatLon {
  double latitude = 0.0;
  double longitude = 0.0;
};

// The pieces of a polyline that lie on the sheet, cut where it leaves the sheet.
std::vector<std::vector<LatLon>> clipLine(const std::vector<LatLon>& line, const SheetKey& sheet);
// A closed ring cut to the sheet: the part of its area on the sheet, closed along the sheet's
// edges where it leaves (empty when nothing is left).
std::vector<LatLon> clipRing(const std::vector<LatLon>& ring, const SheetKey& sheet);

// UTM centimetres of a point in the sheet's zone.
dlg::CentimetrePoint centimetresInZone(const LatLon& point, int zone);

// DLG attribute codes written for OpenStreetMap features.
inline constexpr std::int32_t ROAD_LIMITED_ACCESS = 1700202;  // class 1, divided
inline constexpr std::int32_t ROAD_INTERCHANGE = 1700402;
inline constexpr std::int32_t ROAD_PRIMARY = 1700201;
inline constexpr std::int32_t ROAD_SECONDARY = 1700205;
inline constexpr std::int32_t ROAD_LOCAL = 1700209;
inline constexpr std::int32_t ROAD_TRAIL = 1700210;
inline constexpr std::int32_t RAILROAD = 1800201;
inline constexpr std::int32_t SHORELINE = 500200;
inline constexpr std::int32_t STREAM = 500412;
inline constexpr std::int32_t CANAL = 500414;

// Road code of a `highway` value, 0 for one the maps leave out (footways, service roads...).
std::int32_t roadCode(std::string_view highway);
// Hydrography line code of a `waterway` or `natural` value, 0 for none.
std::int32_t waterLineCode(std::string_view waterway, std::string_view natural);
// Whether a way is a working railroad from its `railway`, `disused` and `abandoned` values.
bool isRailroad(std::string_view railway, std::string_view disused, std::string_view abandoned);

// The route names of a `ref` ("I 83", "US 322;US 22", "PA 441"), in the program's form ("I83",
// "US322", "US22", "S441"): state routes take the "S" of DLG state routes.
std::vector<std::string> routeNames(std::string_view ref);

// The state whose own route a `ref` names ("PA" for "PA 441"), or empty.
std::string routeState(std::string_view ref);

// A name in the map files' character set, Latin-1 (the drawing shows names so): UTF-8 characters
// beyond it, and bytes that are not UTF-8, become '?'.
std::string latin1FromUtf8(std::string_view text);

// Place category (the codes of the place-name options dialog) of a `place` value, and its size
// rank (0 city, larger is smaller); nothing for places the maps leave out.
struct PlaceKind {
  std::int32_t category = 0;
  int rank = 0;
};
std::optional<PlaceKind> placeKind(std::string_view place);

}  // namespace osm2dex
