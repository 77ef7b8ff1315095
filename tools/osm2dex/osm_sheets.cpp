/*
 * Holds the sheet-grid arithmetic, edge clipping and tag-to-code mapping that osm2dex uses without
 * reading OpenStreetMap data. A SheetKey comes from sheetOf or parseSheetLabel. Its zone and frame
 * come from the centre and corners of the sheet. clipLine and clipRing then cut geographic
 * geometry to the sheet, and centimetresInZone turns the kept points into the sheet's zone. The
 * remaining functions turn tag values into DLG codes, route names, a state, Latin-1 text or a
 * place category, and each one searches its own small table.
 */
#include "tools/osm2dex/osm_sheets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "geodesy/utm.h"

namespace osm2dex {
namespace {

// A text of only spaces and tabs gives an empty view, so callers can drop it.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Postal codes of the states, whose own routes ("PA 441", "MD 2") are state routes.
constexpr std::array<std::string_view, 51> STATE_CODES = {
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS",
    "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC",
    "ND", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"};

// The route numbers of a `ref`, which separates them with semicolons.
std::vector<std::string_view> splitRefs(std::string_view ref) {
  // Empty parts are dropped, so "US 322;;US 22 ;" gives "US 322" and "US 22".
  std::vector<std::string_view> parts;
  while (!ref.empty()) {
    const auto semicolon = ref.find(';');
    const auto one = trimmed(ref.substr(0, semicolon));
    if (!one.empty()) parts.push_back(one);
    // Without a semicolon, substr(0, npos) took the whole rest, so the loop ends here.
    ref = semicolon == std::string_view::npos ? std::string_view{} : ref.substr(semicolon + 1);
  }
  return parts;
}

}  // namespace

SheetKey sheetOf(double latitude, double longitude) {
  // floor, not truncation, keeps negative coordinates on the south or west side: 40.7, -76.3 gives
  // {81, -77}, the sheet 40.5N77W.
  return SheetKey{static_cast<int>(std::floor(latitude * 2.0)), static_cast<int>(std::floor(longitude))};
}

std::string sheetLabel(const SheetKey& sheet) {
  char text[32];
  const double south = sheet.south();
  // %g prints 40.5 or 40 without trailing zeros; the hemisphere goes into the letter, so {81, -77}
  // prints "40.5N77W".
  std::snprintf(text, sizeof text, "%g%c%d%c", std::fabs(south), south < 0 ? 'S' : 'N', std::abs(sheet.westDegrees),
                sheet.westDegrees < 0 ? 'W' : 'E');
  return text;
}

std::optional<SheetKey> parseSheetLabel(std::string_view text) {
  // Takes the leading digits and points, all of which from_chars must use up, so "4.0.5N" fails
  // rather than reading 4.0.
  auto number = [&](double& value) {
    std::size_t used = 0;
    while (used < text.size() && (std::isdigit(static_cast<unsigned char>(text[used])) || text[used] == '.')) ++used;
    if (used == 0) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + used, value);
    if (error != std::errc() || end != text.data() + used) return false;
    text.remove_prefix(used);
    return true;
  };
  double latitude = 0, longitude = 0;
  // A letter must follow the latitude; "40" alone names no sheet.
  if (!number(latitude) || text.empty()) return std::nullopt;
  const char ns = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  text.remove_prefix(1);
  // Exactly one letter must follow the longitude, so "40N77WX" fails.
  if (!number(longitude) || text.size() != 1) return std::nullopt;
  const char ew = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W')) return std::nullopt;
  if (ns == 'S') latitude = -latitude;
  if (ew == 'W') longitude = -longitude;
  // The label is the sheet's south-west corner, on the grid.
  if (latitude * 2 != std::floor(latitude * 2) || longitude != std::floor(longitude)) return std::nullopt;
  // The UTM bounds of the grid; 84N and 180E would be the south or west edge of a sheet outside
  // them.
  if (latitude < -80 || latitude >= 84 || longitude < -180 || longitude >= 180) return std::nullopt;
  return sheetOf(latitude, longitude);
}

int sheetZone(const SheetKey& sheet) {
  // The sheet's centre, e.g. 40.75, -76.5 for 40.5N77W, lies away from any zone edge, so entry[0]
  // is its one zone.
  return geodesy::utmFromGeographic((sheet.south() + sheet.north()) / 2, sheet.west() + 0.5).entry[0].zone;
}

dlg::CentimetrePoint centimetresInZone(const LatLon& point, int zone) {
  const auto utm = geodesy::utmFromGeographic(point.latitude, point.longitude);
  // On a zone's west edge the position is given in the zone to the west first.
  const auto& p = utm.entry[1].zone == zone ? utm.entry[1] : utm.entry[0];
  // A northing under 10,000 km is under 1e9 cm, which fits in int32.
  return dlg::CentimetrePoint{static_cast<std::int32_t>(std::lround(p.easting * 100.0)),
                              static_cast<std::int32_t>(std::lround(p.northing * 100.0))};
}

dlg::SheetFrame sheetFrame(const SheetKey& sheet, std::string quadName, std::string state) {
  dlg::SheetFrame frame;
  frame.quadName = std::move(quadName);
  frame.state = std::move(state);
  frame.zone = sheetZone(sheet);
  // Corners go SW, NW, NE, SE, and their UTM metres carry the same centimetre rounding as
  // centimetresInZone.
  const LatLon corners[4] = {{sheet.south(), sheet.west()}, {sheet.north(), sheet.west()}, {sheet.north(), sheet.east()},
                             {sheet.south(), sheet.east()}};
  for (int i = 0; i < 4; ++i) {
    frame.geographic[i] = dlg::GeoPoint{corners[i].latitude, corners[i].longitude};
    const auto c = centimetresInZone(corners[i], frame.zone);
    frame.utm[i] = dlg::UtmPoint{c.x / 100.0, c.y / 100.0};
  }
  return frame;
}

std::vector<std::vector<LatLon>> clipLine(const std::vector<LatLon>& line, const SheetKey& sheet) {
  std::vector<std::vector<LatLon>> pieces;
  std::vector<LatLon> piece;
  // Fewer than two points draw nothing, and the piece is emptied for the next one either way.
  auto finish = [&] {
    if (piece.size() >= 2) pieces.push_back(std::move(piece));
    piece.clear();
  };
  const double x0 = sheet.west(), x1 = sheet.east(), y0 = sheet.south(), y1 = sheet.north();
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const LatLon& a = line[i];
    const LatLon& b = line[i + 1];
    // Liang-Barsky: the part t0..t1 of the segment inside the sheet.
    const double dx = b.longitude - a.longitude, dy = b.latitude - a.latitude;
    double t0 = 0.0, t1 = 1.0;
    bool visible = true;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.longitude - x0, x1 - a.longitude, a.latitude - y0, y1 - a.latitude};
    for (int k = 0; k < 4 && visible; ++k) {
      // A segment parallel to an edge is either wholly outside it (q < 0) or never crosses it.
      if (p[k] == 0.0) {
        if (q[k] < 0.0) visible = false;
      } else {
        // Example: (40.75,-77.5) to (40.75,-76.5) on 40.5N77W has p0 = -1, q0 = -0.5, so t0 = 0.5
        // and the kept part starts at -77.
        const double t = q[k] / p[k];
        if (p[k] < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) visible = false;
      }
    }
    if (!visible) {
      finish();
      continue;
    }
    const LatLon start{a.latitude + t0 * dy, a.longitude + t0 * dx};
    const LatLon end{a.latitude + t1 * dy, a.longitude + t1 * dx};
    // t0 > 0 means the segment enters from outside, so any earlier piece has ended.
    if (t0 > 0.0) finish();
    // A continuing piece already ends at a, which is this segment's start.
    if (piece.empty()) piece.push_back(start);
    piece.push_back(end);
    // t1 < 1 means the segment leaves the sheet, so the next part on the sheet starts a new piece.
    if (t1 < 1.0) finish();
  }
  finish();
  return pieces;
}

std::vector<LatLon> clipRing(const std::vector<LatLon>& ring, const SheetKey& sheet) {
  // Sutherland-Hodgman against the four edges; the result is closed again at the end.
  std::vector<LatLon> points(ring.begin(), ring.end());
  // The repeated closing point would otherwise make a zero-length edge.
  if (points.size() >= 2 && points.front().latitude == points.back().latitude &&
      points.front().longitude == points.back().longitude)
    points.pop_back();
  struct Edge {
    bool latitude;  // the edge is a parallel
    double at;
    bool keepAbove;
  };
  // Each edge keeps its own side, points on the edge included: longitude at least west, at most
  // east, latitude at least south, at most north.
  const Edge edges[4] = {{false, sheet.west(), true}, {false, sheet.east(), false}, {true, sheet.south(), true}, {true, sheet.north(), false}};
  for (const auto& edge : edges) {
    if (points.empty()) break;
    auto value = [&](const LatLon& p) { return edge.latitude ? p.latitude : p.longitude; };
    auto inside = [&](const LatLon& p) { return edge.keepAbove ? value(p) >= edge.at : value(p) <= edge.at; };
    std::vector<LatLon> out;
    for (std::size_t i = 0; i < points.size(); ++i) {
      // For i = 0, a is the last point, so the edge from last to first is clipped too.
      const LatLon& a = points[(i + points.size() - 1) % points.size()];
      const LatLon& b = points[i];
      auto crossing = [&] {
        // Only called when exactly one end is inside, so the two values differ and the division is
        // by nonzero.
        const double t = (edge.at - value(a)) / (value(b) - value(a));
        return LatLon{a.latitude + t * (b.latitude - a.latitude), a.longitude + t * (b.longitude - a.longitude)};
      };
      if (inside(b)) {
        if (!inside(a)) out.push_back(crossing());
        out.push_back(b);
      } else if (inside(a)) {
        out.push_back(crossing());
      }
    }
    points = std::move(out);
  }
  // Fewer than three points enclose no area.
  if (points.size() < 3) return {};
  points.push_back(points.front());
  return points;
}

std::int32_t roadCode(std::string_view highway) {
  static const std::pair<std::string_view, std::int32_t> codes[] = {
      {"motorway", ROAD_LIMITED_ACCESS}, {"trunk", ROAD_LIMITED_ACCESS},   {"motorway_link", ROAD_INTERCHANGE},
      {"trunk_link", ROAD_INTERCHANGE},  {"primary", ROAD_PRIMARY},        {"secondary", ROAD_PRIMARY},
      {"primary_link", ROAD_INTERCHANGE}, {"secondary_link", ROAD_SECONDARY}, {"tertiary", ROAD_SECONDARY},
      {"tertiary_link", ROAD_SECONDARY}, {"unclassified", ROAD_LOCAL},     {"residential", ROAD_LOCAL},
      {"living_street", ROAD_LOCAL},     {"road", ROAD_LOCAL},             {"track", ROAD_TRAIL},
      {"path", ROAD_TRAIL},              {"bridleway", ROAD_TRAIL}};
  // Values not listed, e.g. "service" or "footway", give 0.
  for (const auto& [value, code] : codes)
    if (highway == value) return code;
  return 0;
}

std::int32_t waterLineCode(std::string_view waterway, std::string_view natural) {
  // waterway is tested first, so a way tagged both river and coastline is a stream.
  if (waterway == "river" || waterway == "stream") return STREAM;
  if (waterway == "canal" || waterway == "drain" || waterway == "ditch") return CANAL;
  if (natural == "coastline") return SHORELINE;
  return 0;
}

bool isRailroad(std::string_view railway, std::string_view disused, std::string_view abandoned) {
  // Only the exact value "yes" marks a railroad as disused or abandoned.
  return railway == "rail" && disused != "yes" && abandoned != "yes";
}

namespace {

// The letters a route number begins with, in capitals ("PA" of "PA 441").
std::string routePrefix(std::string_view text) {
  std::string prefix;
  for (char c : text) {
    // Stops at the first non-letter: "PA 441" and "PA441" give "PA", "I-83" gives "I".
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    prefix += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return prefix;
}

bool isStateCode(const std::string& prefix) {
  return prefix != "US" && std::find(STATE_CODES.begin(), STATE_CODES.end(), prefix) != STATE_CODES.end();
}

}  // namespace

std::string routeState(std::string_view ref) {
  for (const auto one : splitRefs(ref)) {
    const std::string prefix = routePrefix(one);
    // The first state-prefixed part wins: "US 22;PA 441" gives "PA".
    if (isStateCode(prefix)) return prefix;
  }
  return {};
}

std::vector<std::string> routeNames(std::string_view ref) {
  std::vector<std::string> names;
  for (const auto one : splitRefs(ref)) {
    std::string text(one);
    // A state's own prefix ("PA 441") names a state route.
    const std::string prefix = routePrefix(text);
    // Only the prefix is replaced: "PA 441" becomes "SR 441" before dlg::routeName.
    if (isStateCode(prefix)) text = "SR" + text.substr(prefix.size());
    const std::string name = dlg::routeName(text, "");
    // Empty and repeated names are dropped, keeping the order in which each first appears.
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::string latin1FromUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Continuation bytes (10xxxxxx) and bytes from F8 up have length 0 and so are invalid as lead
    // bytes.
    std::size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 0;
    bool valid = length > 0 && i + length <= text.size();
    std::uint32_t code = length == 1 ? byte : length == 2 ? (byte & 0x1Fu) : length == 3 ? (byte & 0x0Fu) : (byte & 0x07u);
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3Fu);
    }
    // A bad sequence costs one byte and one '?', and decoding resumes at the next byte.
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    // Example: C3 A9 decodes to (0x03 << 6) | 0x29 = 0xE9, kept as one byte; a code above 0xFF
    // becomes a single '?'.
    out += code <= 0xFF ? static_cast<char>(code) : '?';
    i += length;
  }
  return out;
}

std::optional<PlaceKind> placeKind(std::string_view place) {
  // 10 "Places" for settlements, 8 "Locales" for parts of them and named spots.
  static const std::pair<std::string_view, PlaceKind> kinds[] = {
      {"city", {10, 0}},    {"town", {10, 1}},          {"village", {10, 2}},  {"suburb", {8, 3}},
      {"hamlet", {10, 4}},  {"quarter", {8, 5}},        {"neighbourhood", {8, 6}}, {"locality", {8, 7}},
      {"isolated_dwelling", {99, 8}}};
  // The rank grows down the table from city; a value not listed gives nothing.
  for (const auto& [value, kind] : kinds)
    if (place == value) return kind;
  return std::nullopt;
}

}  // namespace osm2dex
