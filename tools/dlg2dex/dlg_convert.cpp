#include "tools/dlg2dex/dlg_convert.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numbers>
#include <queue>
#include <optional>
#include <set>
#include <utility>

#include "geodesy/utm.h"
#include "tools/dlg2dex/iso8211.h"

namespace dlg {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

[[noreturn]] void fail(const SdtsTransfer& transfer, const std::string& problem) {
  throw ConversionError(messageName(transfer.catalogPath) + ": " + problem);
}

// Hydrography area codes of open water, whose polygons the water-area file fills: reservoir,
// industrial water impoundment, sewage pond, tailings pond, bay or sea, duck pond, water-filled
// pit, stream, braided stream, canal, channel, lake or pond. Marshes and bogs stay unfilled.
constexpr std::array<std::int32_t, 12> WATER_BODY_CODES = {500101, 500107, 500109, 500110, 500116, 500119,
                                                           500402, 500412, 500413, 500414, 500419, 500421};

bool isWaterBody(std::int32_t code) {
  return std::find(WATER_BODY_CODES.begin(), WATER_BODY_CODES.end(), code) != WATER_BODY_CODES.end();
}

// The DLG major and minor code of an ENTITY_LABEL ("1700209"), 0 for a blank one.
std::int32_t entityCode(const SdtsTransfer& transfer, const ModuleReference& reference, std::string_view label) {
  const auto text = trimmed(label);
  if (text.empty()) return 0;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0)
    fail(transfer, "record " + std::to_string(reference.rcid) + " of " + reference.module +
                       " has an ENTITY_LABEL that is not a code: '" + std::string(text) + "'");
  return value;
}

struct PolygonKey {
  std::string module;
  long long rcid;
  auto operator<=>(const PolygonKey&) const = default;
};

PolygonKey keyOf(const ModuleReference& reference) { return PolygonKey{reference.module, reference.rcid}; }

// Route kinds by the words that name them, in drawing rank: interstate, US, state, county.
struct RouteKind {
  std::string_view prefix;
  int rank;
};

std::optional<RouteKind> routeKind(std::string_view word) {
  std::string letters;
  for (char c : word)
    if (std::isalpha(static_cast<unsigned char>(c))) letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::pair<std::string_view, RouteKind> kinds[] = {
      {"I", {"I", 0}},      {"IH", {"I", 0}},    {"INTERSTATE", {"I", 0}}, {"US", {"US", 1}},
      {"USH", {"US", 1}},   {"USHWY", {"US", 1}}, {"USROUTE", {"US", 1}},  {"FEDERAL", {"US", 1}},
      {"SR", {"S", 2}},     {"S", {"S", 2}},     {"SH", {"S", 2}},         {"STATE", {"S", 2}},
      {"STATEROUTE", {"S", 2}}, {"STATEHIGHWAY", {"S", 2}}, {"CR", {"C", 3}}, {"COUNTY", {"C", 3}},
      {"COUNTYROUTE", {"C", 3}}};
  for (const auto& [name, kind] : kinds)
    if (letters == name) return kind;
  return std::nullopt;
}

std::int32_t toCentimetres(const SdtsTransfer& transfer, double metres, long long rcid) {
  const double centimetres = std::round(metres * 100.0);
  if (!(centimetres >= std::numeric_limits<std::int32_t>::min() && centimetres <= std::numeric_limits<std::int32_t>::max()))
    fail(transfer, "line " + std::to_string(rcid) + " has a coordinate outside the range of the map files");
  return static_cast<std::int32_t>(centimetres);
}

std::vector<CentimetrePoint> centimetres(const SdtsTransfer& transfer, const SdtsLine& line) {
  std::vector<CentimetrePoint> out;
  out.reserve(line.points.size());
  for (const auto& p : line.points)
    out.push_back(CentimetrePoint{toCentimetres(transfer, p.x, line.rcid), toCentimetres(transfer, p.y, line.rcid)});
  return out;
}

// How far a point lies outside the neatline, a convex quadrilateral (0 inside or on it).
double distanceOutside(const std::array<SpatialPoint, 4>& corners, const SpatialPoint& p) {
  bool inside = true;
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < 4; ++i) {
    const SpatialPoint& a = corners[i];
    const SpatialPoint& b = corners[(i + 1) % 4];
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (dx * (p.y - a.y) - dy * (p.x - a.x) < 0.0) inside = false;  // right of a counter-clockwise edge
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    nearest = std::min(nearest, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
  }
  return inside ? 0.0 : nearest;
}

// Refuses a line that strays from the sheet: a coordinate far off the neatline is a damaged
// transfer, and drawn it would be a spike across the map.
void checkWithinNeatline(const SdtsTransfer& transfer, const SheetFrame& frame) {
  std::array<SpatialPoint, 4> corners;
  for (std::size_t i = 0; i < 4; ++i) corners[i] = SpatialPoint{frame.utm[i].easting, frame.utm[i].northing};
  std::swap(corners[1], corners[3]);  // SW, SE, NE, NW: counter-clockwise
  for (const auto& line : transfer.lines)
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      const double off = distanceOutside(corners, line.points[i]);
      if (off > NEATLINE_TOLERANCE_METRES) {
        char distance[32];
        std::snprintf(distance, sizeof distance, "%.0f", off);
        fail(transfer, "record " + std::to_string(line.rcid) + " of module " + (line.module.empty() ? "?" : line.module) +
                           ": point " + std::to_string(i + 1) + " lies " + distance +
                           " m outside the neatline of the sheet");
      }
    }
}

double snapToArcSecond(double degrees) {
  const double seconds = degrees * 3600.0;
  const double whole = std::round(seconds);
  if (std::fabs(seconds - whole) <= 0.1) return whole / 3600.0;
  return std::round(degrees * 1e6) / 1e6;
}

}  // namespace

int routeRank(std::string_view name) {
  if (name.rfind("I", 0) == 0) return 0;
  if (name.rfind("U", 0) == 0) return 1;
  if (name.rfind("S", 0) == 0) return 2;
  return 3;
}

void appendLine(std::vector<OutputRecord>& records, const OutputRecord& header, std::vector<CentimetrePoint> points) {
  if (points.size() <= MAX_RECORD_POINTS) {
    records.push_back(header);
    records.back().points = std::move(points);
    return;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(points.size(), start + MAX_RECORD_POINTS);
    OutputRecord record = header;
    record.points.assign(points.begin() + static_cast<std::ptrdiff_t>(start), points.begin() + static_cast<std::ptrdiff_t>(end));
    records.push_back(std::move(record));
    if (end == points.size()) break;
    start = end - 1;
  }
}

bool isConvertedTheme(std::string_view theme) { return theme == "HY" || theme == "RD" || theme == "RR" || theme == "MT"; }
bool isSkippedTheme(std::string_view theme) { return theme == "BD" || theme == "HP"; }

std::string routeName(std::string_view routeNumber, std::string_view routeType) {
  const std::string number = upper(trimmed(routeNumber));
  std::size_t letters = 0;
  while (letters < number.size() && std::isalpha(static_cast<unsigned char>(number[letters]))) ++letters;
  std::string prefix = number.substr(0, letters);
  std::string rest;
  for (std::size_t i = letters; i < number.size(); ++i)
    if (std::isalnum(static_cast<unsigned char>(number[i]))) rest += number[i];
  if (rest.empty() && prefix.empty()) return {};
  std::string modifier;
  const auto typeKind = routeKind(routeType);
  if (const auto kind = routeKind(prefix)) {
    prefix = std::string(kind->prefix);
  } else if (prefix.empty() && typeKind) {
    prefix = std::string(typeKind->prefix);
  }
  // A type that is no kind of route (business, alternate, ...) marks the route by its initial.
  const auto type = upper(trimmed(routeType));
  if (!typeKind && !type.empty() && std::isalpha(static_cast<unsigned char>(type[0]))) modifier = type.substr(0, 1);
  std::string name = prefix + rest + modifier;
  if (name.size() > MAX_ROUTE_NAME) name.resize(MAX_ROUTE_NAME);
  return name;
}

SheetFrame sheetFrame(const SdtsTransfer& transfer) {
  SheetFrame frame;
  if (transfer.referenceSystem != "UTM")
    fail(transfer, "its coordinates are not UTM (reference system '" + transfer.referenceSystem + "')");
  if (transfer.zone < 1 || transfer.zone > 60) fail(transfer, "it names no UTM zone");
  frame.zone = transfer.zone;

  std::string_view title = transfer.title;
  if (const auto slash = title.find('/'); slash != std::string_view::npos) title = title.substr(0, slash);
  title = trimmed(title);
  if (const auto comma = title.rfind(','); comma != std::string_view::npos) {
    std::string state;
    for (char c : title.substr(comma + 1))
      if (std::isalpha(static_cast<unsigned char>(c))) state += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    frame.state = state;
    title = trimmed(title.substr(0, comma));
  }
  frame.quadName = upper(title);

  if (transfer.neatlinePoints.size() != 4)
    fail(transfer, "its neatline has " + std::to_string(transfer.neatlinePoints.size()) + " corners instead of 4");
  struct Corner4 {
    GeoPoint geo;
    UtmPoint utm;
  };
  std::array<Corner4, 4> corners;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& p = transfer.neatlinePoints[i].point;
    const auto g = geodesy::geographicFromUtm(p.y, p.x, transfer.zone);
    if (!std::isfinite(g.latitude) || !std::isfinite(g.longitude))
      fail(transfer, "a neatline corner cannot be converted to latitude and longitude");
    corners[i] = Corner4{GeoPoint{snapToArcSecond(g.latitude), snapToArcSecond(g.longitude)}, UtmPoint{p.x, p.y}};
  }
  std::sort(corners.begin(), corners.end(), [](const Corner4& a, const Corner4& b) { return a.geo.latitude < b.geo.latitude; });
  auto westFirst = [](Corner4& a, Corner4& b) {
    if (b.geo.longitude < a.geo.longitude) std::swap(a, b);
  };
  westFirst(corners[0], corners[1]);
  westFirst(corners[2], corners[3]);
  const Corner4* ordered[4] = {&corners[0], &corners[2], &corners[3], &corners[1]};  // SW, NW, NE, SE
  for (std::size_t i = 0; i < 4; ++i) {
    frame.geographic[i] = ordered[i]->geo;
    frame.utm[i] = ordered[i]->utm;
  }
  const auto& g = frame.geographic;
  if (!(g[SW].latitude < g[NW].latitude && g[SE].latitude < g[NE].latitude && g[SW].longitude < g[SE].longitude &&
        g[NW].longitude < g[NE].longitude))
    fail(transfer, "its neatline corners do not form a sheet");
  return frame;
}

namespace {

// Distance from a point to the nearest piece of the boundary, negative outside (even-odd rule).
double signedDistance(const std::vector<std::vector<UtmPoint>>& rings, double x, double y) {
  bool inside = false;
  double nearest = std::numeric_limits<double>::infinity();
  for (const auto& ring : rings)
    for (std::size_t i = 1; i < ring.size(); ++i) {
      const UtmPoint& a = ring[i - 1];
      const UtmPoint& b = ring[i];
      if ((a.northing > y) != (b.northing > y) &&
          x < (b.easting - a.easting) * (y - a.northing) / (b.northing - a.northing) + a.easting)
        inside = !inside;
      const double dx = b.easting - a.easting, dy = b.northing - a.northing;
      const double length2 = dx * dx + dy * dy;
      double t = length2 > 0.0 ? ((x - a.easting) * dx + (y - a.northing) * dy) / length2 : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      nearest = std::min(nearest, std::hypot(x - (a.easting + t * dx), y - (a.northing + t * dy)));
    }
  return inside ? nearest : -nearest;
}

}  // namespace

bool interiorPoint(const std::vector<std::vector<UtmPoint>>& rings, UtmPoint& out) {
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
  for (const auto& ring : rings)
    for (const auto& p : ring) {
      minX = std::min(minX, p.easting);
      maxX = std::max(maxX, p.easting);
      minY = std::min(minY, p.northing);
      maxY = std::max(maxY, p.northing);
    }
  const double width = maxX - minX, height = maxY - minY;
  if (!(width > 0.0 && height > 0.0)) return false;

  // Cells over the area, searched best bound first: a cell can hold no point farther from the
  // boundary than its centre's distance plus its half-diagonal, so cells that cannot beat the
  // best point found by more than the precision are dropped.
  struct Cell {
    double x, y, half, distance, bound;
    bool operator<(const Cell& other) const { return bound < other.bound; }
  };
  auto cell = [&](double x, double y, double half) {
    const double d = signedDistance(rings, x, y);
    return Cell{x, y, half, d, d + half * std::numbers::sqrt2};
  };
  const double precision = std::max(0.01, std::max(width, height) * 1e-4);
  double size = std::min(width, height);
  while ((width / size) * (height / size) > 4096.0) size *= 2.0;
  std::priority_queue<Cell> queue;
  for (double x = minX; x < maxX; x += size)
    for (double y = minY; y < maxY; y += size) queue.push(cell(x + size / 2, y + size / 2, size / 2));
  Cell best = cell(minX + width / 2, minY + height / 2, 0.0);
  // Bounded work for outlines of many thousands of points; the precision is reached long before.
  constexpr int MAX_CELLS = 200000;
  for (int visited = 0; !queue.empty() && visited < MAX_CELLS; ++visited) {
    const Cell c = queue.top();
    queue.pop();
    if (c.distance > best.distance) best = c;
    if (c.bound - best.distance <= precision) break;
    const double h = c.half / 2;
    for (const double dx : {-h, h})
      for (const double dy : {-h, h}) queue.push(cell(c.x + dx, c.y + dy, h));
  }
  if (!(best.distance > 0.0)) return false;
  out = UtmPoint{best.x, best.y};
  return true;
}

ConvertedTransfer convertTransfer(const SdtsTransfer& transfer) {
  if (!isConvertedTheme(transfer.theme)) fail(transfer, "the theme '" + transfer.theme + "' has no 100K layer");
  ConvertedTransfer result;
  result.theme = transfer.theme;
  result.sheet = sheetFrame(transfer);
  checkWithinNeatline(transfer, result.sheet);
  result.sourceLines = transfer.lines.size();

  // The universe polygon lies outside the sheet: a line beside it lies on the neatline.
  std::set<PolygonKey> outside;
  for (const auto& polygon : transfer.polygons)
    if (polygon.objectRepresentation == "PW") outside.insert(PolygonKey{polygon.module, polygon.rcid});
  if (outside.empty() && !transfer.polygons.empty()) outside.insert(PolygonKey{transfer.polygons.front().module, 1});
  auto onNeatline = [&](const SdtsLine& line) {
    return outside.count(keyOf(line.leftPolygon)) > 0 || outside.count(keyOf(line.rightPolygon)) > 0;
  };

  std::size_t danglingReferences = 0;
  // The feature codes (ENTITY_LABEL) of an object's attribute references, in order.
  auto featureCodes = [&](const std::vector<ModuleReference>& references) {
    std::vector<std::int32_t> codes;
    for (const auto& reference : references) {
      if (!transfer.hasRecord(reference)) {
        ++danglingReferences;
        continue;
      }
      const auto label = transfer.attributeValue(reference, "ENTITY_LABEL");
      if (!label) continue;
      const std::int32_t code = entityCode(transfer, reference, *label);
      if (code != 0) codes.push_back(code);
    }
    return codes;
  };

  std::map<std::string, std::int32_t> routeNumbers;
  auto routesOf = [&](const SdtsLine& line) {
    std::vector<std::int32_t> numbers;
    for (const auto& reference : line.attributes) {
      const auto number = transfer.attributeValue(reference, "ROUTE_NUMBER");
      if (!number) continue;
      const std::string name = routeName(*number, transfer.attributeValue(reference, "ROUTE_TYPE").value_or(""));
      if (name.empty()) continue;
      auto [it, added] = routeNumbers.try_emplace(name, static_cast<std::int32_t>(routeNumbers.size() + 1));
      if (added) {
        if (it->second > MAX_ROUTE_NUMBER) fail(transfer, "it names more than 7000 routes");
        result.routes.push_back(RouteEntry{it->second, name});
      }
      if (std::find(numbers.begin(), numbers.end(), it->second) == numbers.end()) numbers.push_back(it->second);
    }
    // The most important routes first: the drawing symbolizes a road by its first two.
    std::stable_sort(numbers.begin(), numbers.end(), [&](std::int32_t a, std::int32_t b) {
      return routeRank(result.routes[static_cast<std::size_t>(a - 1)].name) <
             routeRank(result.routes[static_cast<std::size_t>(b - 1)].name);
    });
    return numbers;
  };

  LayerRecords lines{transfer.theme, {}};
  lines.records.reserve(transfer.lines.size());
  std::vector<OutputRecord> headers(transfer.lines.size());
  std::vector<std::vector<CentimetrePoint>> linePoints(transfer.theme == "HY" ? transfer.lines.size() : 0);
  std::size_t emptyLines = 0;
  for (std::size_t i = 0; i < transfer.lines.size(); ++i) {
    const SdtsLine& line = transfer.lines[i];
    const auto codes = featureCodes(line.attributes);
    OutputRecord& header = headers[i];
    header.code = codes.empty() ? 0 : codes[0];
    if (transfer.theme == "RD") {
      const auto routes = routesOf(line);
      header.attribute1 = routes.size() > 0 ? routes[0] : 0;
      header.attribute2 = routes.size() > 1 ? routes[1] : 0;
    } else {
      header.attribute1 = codes.size() > 1 ? codes[1] : 0;
      header.attribute2 = codes.size() > 2 ? codes[2] : 0;
    }
    header.sideA = header.sideB = onNeatline(line) ? SIDE_NEATLINE : SIDE_INSIDE;
    auto points = centimetres(transfer, line);
    if (points.empty()) {
      ++emptyLines;
      continue;
    }
    // Only the water areas need the points a second time.
    if (transfer.theme == "HY") linePoints[i] = points;
    appendLine(lines.records, header, std::move(points));
  }
  result.layers.push_back(std::move(lines));
  if (emptyLines > 0) result.notes.push_back(std::to_string(emptyLines) + " lines without points were left out");

  if (transfer.theme == "HY") {
    // Water areas: the outlines of every open-water polygon, then one fill seed inside each.
    std::map<PolygonKey, std::size_t> waterIndex;
    std::vector<const SdtsPolygon*> water;
    for (const auto& polygon : transfer.polygons) {
      const auto codes = featureCodes(polygon.attributes);
      if (std::any_of(codes.begin(), codes.end(), isWaterBody)) {
        waterIndex.emplace(PolygonKey{polygon.module, polygon.rcid}, water.size());
        water.push_back(&polygon);
      }
    }
    std::vector<std::vector<std::vector<UtmPoint>>> rings(water.size());
    LayerRecords areas{"WA", {}};
    for (std::size_t i = 0; i < transfer.lines.size(); ++i) {
      const SdtsLine& line = transfer.lines[i];
      if (keyOf(line.leftPolygon) == keyOf(line.rightPolygon) || linePoints[i].empty()) continue;
      bool bounds = false;
      for (const auto* side : {&line.leftPolygon, &line.rightPolygon}) {
        const auto it = waterIndex.find(keyOf(*side));
        if (it == waterIndex.end()) continue;
        bounds = true;
        std::vector<UtmPoint> ring;
        ring.reserve(line.points.size());
        for (const auto& p : line.points) ring.push_back(UtmPoint{p.x, p.y});
        rings[it->second].push_back(std::move(ring));
      }
      if (bounds) appendLine(areas.records, headers[i], linePoints[i]);
    }
    std::size_t unseeded = 0;
    for (std::size_t w = 0; w < water.size(); ++w) {
      UtmPoint seed;
      bool found = interiorPoint(rings[w], seed);
      if (!found) {
        // The source's own area point, when the outline gives no room for ours.
        for (const auto& point : transfer.areaPoints)
          if (keyOf(point.area) == PolygonKey{water[w]->module, water[w]->rcid}) {
            seed = UtmPoint{point.point.x, point.point.y};
            found = true;
            break;
          }
      }
      if (!found) {
        ++unseeded;
        continue;
      }
      OutputRecord point;
      point.code = toCentimetres(transfer, seed.easting, water[w]->rcid);
      point.attribute1 = toCentimetres(transfer, seed.northing, water[w]->rcid);
      point.sideA = SEED_FILL;
      areas.records.push_back(std::move(point));
    }
    if (unseeded > 0) result.notes.push_back(std::to_string(unseeded) + " water areas have no inside point and stay unfilled");
    result.layers.push_back(std::move(areas));
  }
  if (danglingReferences > 0)
    result.notes.push_back(std::to_string(danglingReferences) + " attribute references name records that the transfer does not have");
  return result;
}

}  // namespace dlg
