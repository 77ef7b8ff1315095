/*
 * Converts an OpenStreetMap extract into map sheet files on a drive. Options come from the command
 * line, and readExtract streams the extract three times through libosmium into a Converter. The
 * Converter cuts each road, railroad and water line, and each assembled water area, to the sheets
 * it crosses, keeping per-sheet record lists and a route table; it also collects named places. run
 * orders the places, names each sheet after the first place inside it, and builds the sheet files,
 * the sources text and the catalogues, committing them together. runOsm2dex turns thrown faults
 * into messages on the error stream.
 */
#include "tools/osm2dex/osm2dex.h"

#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/sparse_file_array.hpp>
#include <osmium/index/map/sparse_mem_array.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/tags/tags_filter.hpp>
#include <osmium/visitor.hpp>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "tools/dlg2dex/dlg_convert.h"
#include "tools/dlg2dex/drive_update.h"
#include "tools/dlg2dex/places.h"
#include "tools/osm2dex/osm_sheets.h"
#include "tools/tool_usage.h"

namespace osm2dex {
namespace {

namespace fs = std::filesystem;
// Prefix of progress lines and of the error messages runOsm2dex prints itself; also handed to the
// drive commit.
constexpr std::string_view PROGRAM = "osm2dex: ";
constexpr tools::Usage USAGE{"osm2dex", USAGE_TEXT};
// Kept at the drive's root: its former text stays and each run appends a line naming the extract,
// its date and the sheets written.
constexpr std::string_view SOURCES_FILE = "SOURCES.txt";
// Past this size of extract the node locations live in a file-backed index (16 bytes a node in
// a temporary file, paged by the system) instead of memory: a whole-state extract has tens of
// millions of nodes.
constexpr std::uintmax_t FILE_INDEX_FROM_BYTES = 64u << 20;

// Errors meant for the user as worded; run rethrows them unchanged instead of wrapping them as a
// read failure.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Degrees of latitude and longitude; parseArguments and readExtract only store boxes whose south
// is below their north.
struct Box {
  double south, west, north, east;
};

// The parsed command line; once help is set, parsing has stopped, so the other fields may be
// unset.
struct Options {
  bool help = false;
  fs::path drive;
  fs::path extract;
  std::vector<SheetKey> sheets;
  std::optional<Box> box;
};

// Splits at every separator and keeps empty parts, so the result has at least one element: "a,,b"
// gives "a", "", "b", and "" gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Options may come in any order, and --drive, --sheets and --bbox take the next argument as their
// value. A later --drive or --bbox replaces an earlier one, while each --sheets adds to the list.
// Any other argument starting with '-' and longer than one character is unknown; a lone "-" is
// taken as the extract path.
Options parseArguments(std::span<const std::string> arguments) {
  Options options;
  bool haveDrive = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (tools::isHelpOption(argument)) {
      options.help = true;
      // Help wins over everything, including faults in later arguments and missing required ones.
      return options;
    }
    if (argument == "--drive" || argument == "--sheets" || argument == "--bbox") {
      if (i + 1 >= arguments.size()) throw tools::CommandLineFault(tools::missingValue(argument));
      const std::string& value = arguments[++i];
      if (argument == "--drive") {
        options.drive = value;
        haveDrive = true;
      } else if (argument == "--sheets") {
        // Every comma-separated label must parse, so one bad label rejects the whole option.
        for (const auto part : split(value, ',')) {
          const auto sheet = parseSheetLabel(part);
          if (!sheet) throw RunError("--sheets: '" + std::string(part) + "' is no sheet; a sheet is named by its south-west corner, as 40.5N77W");
          options.sheets.push_back(*sheet);
        }
      } else {
        const auto parts = split(value, ',');
        std::array<double, 4> v{};
        bool good = parts.size() == 4;
        // Each field must parse to its full length, so "40x" or an empty field makes the box bad.
        for (std::size_t k = 0; good && k < 4; ++k) {
          const auto text = parts[k];
          const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v[k]);
          good = error == std::errc() && end == text.data() + text.size();
        }
        // Latitudes must lie in -80..84 and longitudes in -180..180, with south below north and
        // west below east: "40,-78,41,-77" passes, "41,-78,40,-77" does not.
        if (!good || !(v[0] < v[2] && v[1] < v[3] && v[0] >= -80 && v[2] <= 84 && v[1] >= -180 && v[3] <= 180))
          throw RunError("--bbox: '" + value + "' is no box; give south,west,north,east in degrees");
        options.box = Box{v[0], v[1], v[2], v[3]};
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw tools::CommandLineFault(tools::unknownOption(argument));
    } else if (options.extract.empty()) {
      options.extract = argument;
    } else {
      throw tools::CommandLineFault("one extract at a time");
    }
  }
  if (!haveDrive) throw tools::CommandLineFault("no --drive given");
  if (options.extract.empty()) throw tools::CommandLineFault("no extract given");
  // Only one way of choosing sheets is allowed; with neither, Converter::selected falls back to
  // the extract's header box, or takes every sheet.
  if (!options.sheets.empty() && options.box) throw RunError("--sheets and --bbox choose the sheets both; give one");
  // The error code keeps these tests from throwing; any filesystem error counts as a missing
  // folder or file.
  std::error_code error;
  if (!fs::is_directory(options.drive, error)) throw RunError("--drive " + options.drive.string() + ": no such folder");
  if (!fs::is_regular_file(options.extract, error)) throw RunError(options.extract.string() + ": no such file");
  return options;
}

// The progress line: in place on a terminal, else a line every few seconds.
class Progress {
 public:
  // The clock starts at construction, so the first unforced show waits one full interval.
  Progress(std::ostream& err, bool terminal) : err_(err), terminal_(terminal), last_(std::chrono::steady_clock::now()) {}
  // Throttled to one line per 200 ms on a terminal and per 5 s otherwise. force bypasses the
  // throttle so the final line always appears. On a terminal the carriage return rewrites the same
  // line.
  void show(std::size_t objects, std::size_t sheets, int percent, bool force = false) {
    const auto now = std::chrono::steady_clock::now();
    const auto every = terminal_ ? std::chrono::milliseconds(200) : std::chrono::milliseconds(5000);
    if (!force && now - last_ < every) return;
    last_ = now;
    err_ << (terminal_ ? "\r" : "") << PROGRAM << objects << " objects read, " << sheets << " sheets written, " << percent << "%"
         << (terminal_ ? "" : "\n") << std::flush;
    // Remembered so that finish ends the in-place line only when one was drawn.
    shown_ = true;
  }
  void finish() {
    if (terminal_ && shown_) err_ << "\n";
  }

 private:
  std::ostream& err_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

// A named place node: name is Latin-1 and cut to dlg::MAX_PLACE_NAME, state stays empty unless a
// two-character code was found, and population is 0 when absent or not numeric.
struct Place {
  PlaceKind kind;
  std::string name;
  LatLon where;
  long long population = 0;
  std::string state;
};

// Records gathered for one sheet: rd, rr and hy hold road, railroad and water lines, waOutlines
// the clipped water rings, and waSeeds one inside point per seeded area. Route numbers start at 1
// in order of first use, and routes[n - 1] is the entry numbered n.
struct SheetData {
  std::vector<dlg::OutputRecord> hy, waOutlines, waSeeds, rd, rr;
  std::vector<dlg::RouteEntry> routes;
  std::map<std::string, std::int32_t> routeNumbers;
  std::string routeState;  // the state whose routes ("PA 441") the sheet's roads carry
};

// Totals for the report; objects counts the nodes, ways and relations read across all passes, but
// not assembled areas.
struct Counts {
  std::size_t objects = 0;
  std::size_t waterAreas = 0, areasSkipped = 0, unseeded = 0;
  std::size_t places = 0;
};

// The water areas: lakes, ponds, reservoirs and riverbanks, from closed ways and multipolygons.
osmium::TagsFilter waterAreaFilter() {
  // Starts out matching nothing, and each rule adds a tag that makes a match. The same filter
  // picks what the multipolygon manager assembles and what relation() and way() count, so the
  // skipped count compares like with like.
  osmium::TagsFilter filter{false};
  filter.add_rule(true, osmium::TagMatcher{"natural", "water"});
  filter.add_rule(true, osmium::TagMatcher{"waterway", "riverbank"});
  filter.add_rule(true, osmium::TagMatcher{"landuse", "reservoir"});
  return filter;
}

// An absent key gives an empty view, so callers cannot tell it apart from an empty value.
std::string_view tag(const osmium::TagList& tags, const char* key) {
  const char* value = tags.get_value_by_key(key);
  return value ? std::string_view(value) : std::string_view();
}

// libosmium calls node, way and relation for each object the current pass's reader delivers, and
// area for each area assembled in pass 2. Results are left in the public fields for run to read.
// options, filter and progress are held by reference and must outlive the converter.
class Converter : public osmium::handler::Handler {
 public:
  Converter(const Options& options, const osmium::TagsFilter& filter, Progress& progress)
      : options_(options), filter_(filter), progress_(progress) {}

  // An entry is created on first use by addLine or addArea; run drops those left with no records.
  std::map<SheetKey, SheetData> sheets;
  std::vector<Place> places;
  Counts counts;
  // The extract header's box, used by selected only when neither --sheets nor --bbox was given.
  std::optional<Box> headerBox;
  // Compared in run with the areas assembled: a water relation or closed water way with no
  // matching area counts as skipped.
  std::size_t waterRelations = 0, closedWaterWays = 0, relationAreas = 0, wayAreas = 0;
  osmium::Timestamp newest;  // of the objects read, for the date of the data

  // pass feeds the progress percentage; a null reader stops tick from reporting.
  void setPass(int pass, const osmium::io::Reader* reader) {
    pass_ = pass;
    reader_ = reader;
  }

  void node(const osmium::Node& node) {
    tick(node);
    const auto& tags = node.tags();
    const auto kind = placeKind(tag(tags, "place"));
    const auto name = tag(tags, "name");
    // Only nodes with a known place kind, a name and a valid location become places.
    if (!kind || name.empty() || !node.location().valid()) return;
    Place place{*kind, latin1FromUtf8(name).substr(0, dlg::MAX_PLACE_NAME), {node.location().lat(), node.location().lon()}, 0, {}};
    const auto population = tag(tags, "population");
    // The result is ignored: an empty or non-numeric value leaves the population at 0.
    std::from_chars(population.data(), population.data() + population.size(), place.population);
    // Keys are tried in order. The first whose value, with any part up to the first dash dropped,
    // is two characters long gives the state: "US-PA" yields "PA".
    for (const char* key : {"is_in:state_code", "addr:state", "ISO3166-2", "is_in:country_code"}) {
      std::string_view state = tag(tags, key);
      if (const auto dash = state.find('-'); dash != std::string_view::npos) state = state.substr(dash + 1);
      if (state.size() == 2) {
        place.state = std::string(state);
        break;
      }
    }
    places.push_back(std::move(place));
  }

  // Runs in pass 0, so relationWays_ is complete before any way or area is seen.
  void relation(const osmium::Relation& relation) {
    tick(relation);
    const auto type = tag(relation.tags(), "type");
    if (type == "multipolygon" && osmium::tags::match_any_of(relation.tags(), filter_)) {
      ++waterRelations;
      for (const auto& member : relation.members())
        if (member.type() == osmium::item_type::way) relationWays_.insert(member.ref());
    }
  }

  void way(const osmium::Way& way) {
    tick(way);
    const auto& tags = way.tags();
    // Counted by its node ids, so that a water way cut by the extract's edge counts as skipped.
    if (way.nodes().size() > 3 && way.is_closed() && tag(tags, "area") != "no" && osmium::tags::match_any_of(tags, filter_) &&
        relationWays_.count(way.id()) == 0)
      ++closedWaterWays;

    Layer layer = Layer::None;
    std::int32_t code = 0;
    // A highway tag decides the layer even when roadCode gives 0; the way is then dropped rather
    // than tried as a railroad or water line.
    if (const auto highway = tag(tags, "highway"); !highway.empty()) {
      code = roadCode(highway);
      layer = Layer::Roads;
    } else if (isRailroad(tag(tags, "railway"), tag(tags, "disused"), tag(tags, "abandoned"))) {
      code = RAILROAD;
      layer = Layer::Railroads;
    } else {
      code = waterLineCode(tag(tags, "waterway"), tag(tags, "natural"));
      layer = Layer::Water;
    }
    if (code == 0) return;
    // Only roads carry route names and a route state; other layers clear routeState_, so they
    // never give a sheet its state.
    const auto routes = layer == Layer::Roads ? routeNames(tag(tags, "ref")) : std::vector<std::string>{};
    routeState_ = layer == Layer::Roads ? routeState(tag(tags, "ref")) : std::string();

    std::vector<LatLon> run;
    // A run becomes a line only with at least two located nodes: nodes A, B, missing, C, D give
    // lines A-B and C-D, while A, missing, B gives none.
    auto flush = [&] {
      if (run.size() >= 2) addLine(run, layer, code, routes);
      run.clear();
    };
    // A node outside the extract has no location: the way is cut there.
    for (const auto& node : way.nodes()) {
      if (node.location().valid()) {
        run.push_back(LatLon{node.location().lat(), node.location().lon()});
      } else {
        flush();
      }
    }
    flush();
  }

  // Called through the assembler's callback during pass 2.
  void area(const osmium::Area& area) {
    // A way tagged as water that is also a member of a water multipolygon is that area's
    // outline (the old way of tagging), not a water body of its own.
    if (area.from_way() && relationWays_.count(area.orig_id()) > 0) return;
    if (area.from_way()) ++wayAreas;
    else ++relationAreas;
    ++counts.waterAreas;
    // Each outer ring, together with its own inner rings, is handled as a separate area.
    for (const auto& outer : area.outer_rings()) {
      std::vector<std::vector<LatLon>> rings{ringPoints(outer)};
      for (const auto& inner : area.inner_rings(outer)) rings.push_back(ringPoints(inner));
      addArea(rings);
    }
  }

  // An explicit sheet list wins, then --bbox, then the header box; with none of them every sheet
  // is selected. The overlap test is strict, so a sheet that only touches the box along an edge is
  // left out.
  bool selected(const SheetKey& sheet) const {
    if (!options_.sheets.empty()) return std::find(options_.sheets.begin(), options_.sheets.end(), sheet) != options_.sheets.end();
    const auto& box = options_.box ? options_.box : headerBox;
    if (!box) return true;
    return sheet.south() < box->north && sheet.north() > box->south && sheet.west() < box->east && sheet.east() > box->west;
  }

 private:
  enum class Layer { None, Roads, Railroads, Water };

  const Options& options_;
  const osmium::TagsFilter& filter_;
  Progress& progress_;
  int pass_ = 0;
  const osmium::io::Reader* reader_ = nullptr;
  std::string routeState_;
  std::unordered_set<osmium::object_id_type> relationWays_;  // ways of water multipolygons

  // Counts every object, and every 4096th (mask 0xFFF) reports progress. Each of the three passes
  // is a third of the bar, so halfway through pass 1 shows (1 + 0.5) * 100 / 3 = 50%. The file
  // size is held to at least 1 to avoid division by zero, and the fraction is capped at 1.
  void tick(const osmium::OSMObject& object) {
    if (object.timestamp() > newest) newest = object.timestamp();
    ++counts.objects;
    if ((counts.objects & 0xFFF) != 0 || reader_ == nullptr) return;
    const double size = static_cast<double>(std::max<std::size_t>(reader_->file_size(), 1));
    const double within = std::min(1.0, static_cast<double>(reader_->offset()) / size);
    progress_.show(counts.objects, 0, static_cast<int>((pass_ + within) * 100.0 / 3.0));
  }

  static std::vector<LatLon> ringPoints(const osmium::NodeRefList& ring) {
    std::vector<LatLon> points;
    points.reserve(ring.size());
    for (const auto& node : ring) points.push_back(LatLon{node.location().lat(), node.location().lon()});
    return points;
  }

  template <typename F>
  void forEachSheet(const std::vector<LatLon>& points, F&& f) {
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (const auto& p : points) {
      minLat = std::min(minLat, p.latitude);
      maxLat = std::max(maxLat, p.latitude);
      minLon = std::min(minLon, p.longitude);
      maxLon = std::max(maxLon, p.longitude);
    }
    const SheetKey low = sheetOf(minLat, minLon), high = sheetOf(maxLat, maxLon);
    for (int s = low.southHalfDegrees; s <= high.southHalfDegrees; ++s)
      for (int w = low.westDegrees; w <= high.westDegrees; ++w) {
        const SheetKey sheet{s, w};
        if (selected(sheet)) f(sheet);
      }
  }

  // Drops a point equal to the one before, as nearby points can round to the same centimetre; a
  // piece may thus end up shorter than it started.
  static std::vector<dlg::CentimetrePoint> centimetres(const std::vector<LatLon>& points, int zone) {
    std::vector<dlg::CentimetrePoint> out;
    out.reserve(points.size());
    for (const auto& p : points) {
      const auto c = centimetresInZone(p, zone);
      if (out.empty() || !(out.back() == c)) out.push_back(c);
    }
    return out;
  }

  // Clips the line to each selected sheet and appends one record per remaining piece of at least
  // two points to the layer's list. The sheet entry is created as soon as clipping yields a piece,
  // even if every piece later shrinks away.
  void addLine(const std::vector<LatLon>& line, Layer layer, std::int32_t code, const std::vector<std::string>& routes) {
    forEachSheet(line, [&](const SheetKey& key) {
      const auto pieces = clipLine(line, key);
      if (pieces.empty()) return;
      SheetData& sheet = sheets[key];
      // The first non-empty route state to reach a sheet stays.
      if (sheet.routeState.empty()) sheet.routeState = routeState_;
      const int zone = sheetZone(key);
      dlg::OutputRecord header;
      header.code = code;
      header.sideA = header.sideB = dlg::SIDE_INSIDE;
      if (layer == Layer::Roads) {
        std::vector<std::int32_t> numbers;
        for (const auto& name : routes) {
          // Numbers are handed out per sheet in order of first use: a first road with routes "A",
          // "B" gets 1 and 2, and a later one with "B", "C" reuses 2 and gets 3. Each new number
          // has its entry appended, keeping routes[n - 1] as number n.
          auto [it, added] = sheet.routeNumbers.try_emplace(name, static_cast<std::int32_t>(sheet.routeNumbers.size() + 1));
          if (added) {
            // Past dlg::MAX_ROUTE_NUMBER the whole run stops rather than leave a route without a
            // number.
            if (it->second > dlg::MAX_ROUTE_NUMBER) throw RunError("a sheet names more than 7000 routes");
            sheet.routes.push_back(dlg::RouteEntry{it->second, name});
          }
          numbers.push_back(it->second);
        }
        // The most important routes first: the drawing symbolizes a road by its first two.
        std::stable_sort(numbers.begin(), numbers.end(), [&](std::int32_t a, std::int32_t b) {
          // Stable, so routes of equal rank keep the order routeNames gave them.
          return dlg::routeRank(sheet.routes[static_cast<std::size_t>(a - 1)].name) <
                 dlg::routeRank(sheet.routes[static_cast<std::size_t>(b - 1)].name);
        });
        // A road with one route gets 0 as its second attribute, and a road with none gets 0 for
        // both.
        header.attribute1 = numbers.size() > 0 ? numbers[0] : 0;
        header.attribute2 = numbers.size() > 1 ? numbers[1] : 0;
      }
      auto& records = layer == Layer::Roads ? sheet.rd : layer == Layer::Railroads ? sheet.rr : sheet.hy;
      for (const auto& piece : pieces) {
        auto points = centimetres(piece, zone);
        if (points.size() >= 2) dlg::appendLine(records, header, std::move(points));
      }
    });
  }

  // Needs an outer ring of at least four points, at least a closed triangle. For each selected
  // sheet it clips every ring. The area is left out of a sheet whose clipped outer ring is empty
  // or under four centimetre points, while an inner ring that fails is just dropped.
  void addArea(const std::vector<std::vector<LatLon>>& rings) {
    if (rings.empty() || rings.front().size() < 4) return;
    forEachSheet(rings.front(), [&](const SheetKey& key) {
      const int zone = sheetZone(key);
      std::vector<std::vector<dlg::CentimetrePoint>> cut;
      for (std::size_t r = 0; r < rings.size(); ++r) {
        auto clipped = clipRing(rings[r], key);
        if (clipped.empty()) {
          if (r == 0) return;  // the water does not reach this sheet
          continue;
        }
        auto points = centimetres(clipped, zone);
        if (points.size() >= 4) cut.push_back(std::move(points));
        else if (r == 0) return;
      }
      // Written here are the clipped rings as outlines, the shore as hydrography lines and, when
      // an inside point is found, a seed record.
      SheetData& sheet = sheets[key];
      dlg::OutputRecord header;
      header.code = SHORELINE;
      header.sideA = header.sideB = dlg::SIDE_INSIDE;
      std::vector<std::vector<dlg::UtmPoint>> utm;
      for (const auto& ring : cut) {
        dlg::appendLine(sheet.waOutlines, header, ring);
        std::vector<dlg::UtmPoint> metres;
        metres.reserve(ring.size());
        // Centimetres back to metres for the inside-point search.
        for (const auto& p : ring) metres.push_back(dlg::UtmPoint{p.x / 100.0, p.y / 100.0});
        utm.push_back(std::move(metres));
      }
      // The shore as hydrography lines, without the pieces along the sheet's edges.
      for (const auto& ring : rings)
        for (const auto& piece : clipLine(ring, key)) {
          auto points = centimetres(piece, zone);
          if (points.size() >= 2) dlg::appendLine(sheet.hy, header, std::move(points));
        }
      dlg::UtmPoint seed;
      // Without an inside point, the outlines and shore lines stay but no seed is written, and the
      // area counts as unseeded.
      if (!dlg::interiorPoint(utm, seed)) {
        ++counts.unseeded;
        return;
      }
      dlg::OutputRecord point;
      // The seed packs its position into the record's numbers: code holds the easting and
      // attribute1 the northing, both in centimetres, so an easting of 345678.12 m becomes
      // 34567812.
      point.code = static_cast<std::int32_t>(std::lround(seed.easting * 100.0));
      point.attribute1 = static_cast<std::int32_t>(std::lround(seed.northing * 100.0));
      point.sideA = dlg::SEED_FILL;
      sheet.waSeeds.push_back(point);
    });
  }
};

// The date of the extract's data: the header's, else that of its newest object.
std::string extractDate(const std::string& headerDate, const osmium::Timestamp& newest) {
  // Keeps the first ten characters, the date part of an ISO timestamp; a newest timestamp at or
  // before the epoch counts as none.
  if (!headerDate.empty()) return headerDate.substr(0, 10);
  if (newest.valid() && newest.seconds_since_epoch() > 0) return newest.to_iso().substr(0, 10) + " (newest object)";
  return "unknown date";
}

// Reads the extract in three passes: multipolygon relations, then nodes (locations and places),
// then ways (lines and areas). The passes need no order inside the file.
void readExtract(const Options& options, Converter& converter, osmium::area::MultipolygonManager<osmium::area::Assembler>& areas,
                 std::string& date) {
  // Pass 0 reads only relations, so the multipolygon manager can note the water relations and
  // their member ways; prepare_for_lookup must run before pass 2 hands it the ways.
  const osmium::io::File file{options.extract.string()};
  {
    osmium::io::Reader reader{file, osmium::osm_entity_bits::relation};
    const auto header = reader.header();
    // The first non-empty value of the two header keys gives the date.
    for (const char* key : {"osmosis_replication_timestamp", "timestamp"})
      if (date.empty()) date = header.get(key);
    const auto box = header.box();
    // A box whose south is not below its north is ignored, leaving every sheet selected unless the
    // options choose.
    if (box.valid() && box.bottom_left().lat() < box.top_right().lat())
      converter.headerBox = Box{box.bottom_left().lat(), box.bottom_left().lon(), box.top_right().lat(), box.top_right().lon()};
    converter.setPass(0, &reader);
    osmium::apply(reader, areas, converter);
    reader.close();
    areas.prepare_for_lookup();
  }

  using Index = osmium::index::map::Map<osmium::unsigned_object_id_type, osmium::Location>;
  std::unique_ptr<Index> index;
  std::error_code error;
  // With an error code, file_size returns the largest value on failure, so a size that cannot be
  // read picks the file-backed index.
  if (fs::file_size(options.extract, error) >= FILE_INDEX_FROM_BYTES)
    index = std::make_unique<osmium::index::map::SparseFileArray<osmium::unsigned_object_id_type, osmium::Location>>();
  else
    index = std::make_unique<osmium::index::map::SparseMemArray<osmium::unsigned_object_id_type, osmium::Location>>();
  osmium::handler::NodeLocationsForWays<Index> locations{*index};
  // Ways with nodes missing from the extract get invalid locations instead of an exception;
  // Converter::way cuts them there.
  locations.ignore_errors();
  {
    osmium::io::Reader reader{file, osmium::osm_entity_bits::node};
    converter.setPass(1, &reader);
    // Pass 1 stores every node location and lets the converter collect places.
    osmium::apply(reader, locations, converter);
    reader.close();
  }
  // The sparse array indexes must be sorted before locations can be looked up in pass 2.
  index->sort();
  {
    osmium::io::Reader reader{file, osmium::osm_entity_bits::way};
    converter.setPass(2, &reader);
    // Handler order matters: locations fills in each way's node locations before the converter and
    // the assembler see it. Assembled areas come back in buffers and are passed to
    // Converter::area.
    osmium::apply(reader, locations, converter,
                  areas.handler([&](osmium::memory::Buffer&& buffer) { osmium::apply(buffer, converter); }));
    reader.close();
  }
  // No reader is left for later progress, so tick stops reporting.
  converter.setPass(3, nullptr);
  date = extractDate(date, converter.newest);
}

// Keeps the drive's former sources text, or starts with the licence notice when the file is
// missing or empty, then appends one line for this run.
std::string sourcesText(const fs::path& driveRoot, const Options& options, const std::string& date,
                        const std::vector<std::string>& sheetNames) {
  std::string text;
  if (std::ifstream in{driveRoot / std::string(SOURCES_FILE)}) {
    std::ostringstream old;
    old << in.rdbuf();
    text = old.str();
  }
  if (text.empty()) {
    text =
        "Map data on this drive converted from OpenStreetMap\n"
        "(c) OpenStreetMap contributors, available under the Open Database License 1.0:\n"
        "https://www.openstreetmap.org/copyright\n\n";
  }
  text += "\xC2\xA9 OpenStreetMap contributors: " + options.extract.filename().string() + ", data of " + date + "; sheets";
  for (const auto& name : sheetNames) text += " " + name;
  text += "\n";
  return text;
}

// Reads the extract, drops empty sheets and orders the places. Then it builds every sheet's files
// and the catalogues, commits them at once, and prints the report to out.
int run(const Options& given, std::ostream& out, std::ostream& err) {
  Options options = given;
  fs::path drive = fs::absolute(options.drive).lexically_normal();
  // A trailing separator leaves an empty file name after normalizing, so "drive/" becomes "drive".
  if (drive.filename().empty()) drive = drive.parent_path();

  // Progress is drawn in place only when writing to the real standard error and that is a
  // terminal.
  Progress progress(err, &err == &std::cerr && ::isatty(2) == 1);
  const auto filter = waterAreaFilter();
  osmium::area::Assembler::config_type config;
  // Assembles only the ways and relations the water filter matches.
  osmium::area::MultipolygonManager<osmium::area::Assembler> areas{config, filter};
  Converter converter(options, filter, progress);
  std::string date;
  try {
    readExtract(options, converter, areas, date);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const RunError&) {
    throw;
  } catch (const std::exception& error) {
    throw RunError(options.extract.string() + ": cannot be read as an OpenStreetMap extract (" + error.what() + ")");
  }
  Counts& counts = converter.counts;
  if (counts.objects == 0) throw RunError(options.extract.string() + ": the extract holds no OpenStreetMap data");
  // Each difference is held at zero: with 10 water relations and 8 relation areas, 2 are skipped,
  // while 5 closed ways and 6 way areas add none.
  counts.areasSkipped = (converter.waterRelations - std::min(converter.waterRelations, converter.relationAreas)) +
                        (converter.closedWaterWays - std::min(converter.closedWaterWays, converter.wayAreas));
  // Lines of ways that pass through the sheets but no sheet chosen: nothing to write.
  std::erase_if(converter.sheets, [](const auto& entry) {
    // A sheet whose pieces all shrank below two points has an entry but no records.
    const SheetData& s = entry.second;
    return s.rd.empty() && s.rr.empty() && s.hy.empty() && s.waOutlines.empty();
  });
  if (converter.sheets.empty()) throw RunError(options.extract.string() + ": no roads, railroads or water on the chosen sheets");

  // Larger places first, so that they get the room for their labels.
  std::stable_sort(converter.places.begin(), converter.places.end(), [](const Place& a, const Place& b) {
    // Lower rank first, then higher population; the sort is stable, so ties keep the order the
    // nodes came in.
    if (a.kind.rank != b.kind.rank) return a.kind.rank < b.kind.rank;
    return a.population > b.population;
  });

  // Taken before the catalogue is read: it puts back what a stopped run left half replaced.
  dexgen::DriveCommit hold(drive, PROGRAM, err);
  // chooseSheetNames and putSheetRecord read and update this catalogue as each sheet is added.
  dlg::DriveCatalogue catalogue = dlg::readDriveCatalogue(drive);
  std::vector<dlg::PendingFile> files;
  std::vector<std::string> sheetNames;
  std::size_t roads = 0, railroads = 0, waterLines = 0, seeds = 0;
  for (const auto& [key, sheet] : converter.sheets) {
    // The sheet is named after its largest place, as the USGS sheets are after a town on them.
    std::vector<dlg::PlaceEntry> entries;
    std::string quad, state;
    for (const auto& place : converter.places) {
      // Places run largest first, so the first one inside the sheet names it and gives its state;
      // all of them are offered to placesOnSheet.
      if (sheetOf(place.where.latitude, place.where.longitude) != key) continue;
      if (quad.empty()) quad = place.name;
      if (state.empty()) state = place.state;
      entries.push_back(dlg::PlaceEntry{place.kind.category, place.name, place.where.latitude, place.where.longitude});
    }
    // A sheet with no place is named after its label, prefixed with Q.
    if (quad.empty()) quad = "Q" + sheetLabel(key);
    // Without a place state, the sheet falls back to the state of its roads' routes, which may
    // also be empty.
    if (state.empty()) state = sheet.routeState;
    const dlg::SheetFrame frame = sheetFrame(key, quad, state);
    const dlg::SheetNames names = dlg::chooseSheetNames(catalogue, frame);
    const auto onSheet = dlg::placesOnSheet(entries, frame);
    // The route and place files go out only with a road layer, so places on a sheet without roads
    // are neither written nor counted.
    if (!sheet.rd.empty()) {
      files.push_back(dlg::PendingFile{names.relativePath("RD", dlg::MAP_SUFFIX), dlg::lineFileBytes(sheet.rd)});
      files.push_back(dlg::PendingFile{names.relativePath("RD", dlg::ROUTE_SUFFIX), dlg::routeFileBytes(sheet.routes)});
      files.push_back(dlg::PendingFile{names.relativePath(dlg::PLACE_LAYER, dlg::PLACE_SUFFIX), dlg::placeFileBytes(onSheet)});
      dlg::putSheetRecord(catalogue, "RD", frame, names);
      counts.places += onSheet.size();
    }
    if (!sheet.hy.empty() || !sheet.waOutlines.empty()) {
      // The WA file holds the outlines followed by the seed records.
      std::vector<dlg::OutputRecord> water = sheet.waOutlines;
      water.insert(water.end(), sheet.waSeeds.begin(), sheet.waSeeds.end());
      files.push_back(dlg::PendingFile{names.relativePath("HY", dlg::MAP_SUFFIX), dlg::lineFileBytes(sheet.hy)});
      files.push_back(dlg::PendingFile{names.relativePath("WA", dlg::MAP_SUFFIX), dlg::lineFileBytes(water)});
      dlg::putSheetRecord(catalogue, "HY", frame, names);
    }
    if (!sheet.rr.empty()) {
      files.push_back(dlg::PendingFile{names.relativePath("RR", dlg::MAP_SUFFIX), dlg::lineFileBytes(sheet.rr)});
      dlg::putSheetRecord(catalogue, "RR", frame, names);
    }
    roads += sheet.rd.size();
    railroads += sheet.rr.size();
    waterLines += sheet.hy.size();
    seeds += sheet.waSeeds.size();
    sheetNames.push_back(sheetLabel(key) + "=" + names.folder);
    // Throttled, so this refreshes the line only now and then while sheets are built.
    progress.show(counts.objects, sheetNames.size(), 100);
  }
  // The sources text goes in after the sheet files and before the catalogues.
  files.push_back(dlg::PendingFile{std::string(SOURCES_FILE), {}});
  {
    const std::string text = sourcesText(drive, options, date, sheetNames);
    files.back().bytes.assign(text.begin(), text.end());
  }
  // The catalogues last, so that they never name a file that is not there yet.
  for (std::string_view layer : {"HY", "MT", "RD", "RR"})
    files.push_back(dlg::PendingFile{dlg::catalogueRelativePath(layer), dlg::catalogueBytes(catalogue, layer)});

  dlg::commitFiles(hold, drive, files);
  // Forced, so the final count appears whatever the throttle.
  progress.show(counts.objects, sheetNames.size(), 100, true);
  progress.finish();

  out << "sheets: " << sheetNames.size() << " (";
  for (std::size_t i = 0; i < sheetNames.size(); ++i) out << (i ? ", " : "") << sheetNames[i];
  out << ")\n";
  out << "roads: " << roads << " lines\n";
  out << "railroads: " << railroads << " lines\n";
  out << "water: " << waterLines << " lines, " << seeds << " areas";
  // The skipped count is always printed, even when zero; the unseeded count only when some exist.
  out << ", " << counts.areasSkipped << " areas skipped (not assembled)";
  if (counts.unseeded > 0) out << ", " << counts.unseeded << " without an inside point";
  out << "\n";
  out << "places: " << counts.places << "\n";
  return 0;
}

}  // namespace

// Help is printed before any run. Command-line faults go to the usage message, which gives the
// status; other exceptions print one line on err and return 1.
int runOsm2dex(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  try {
    const Options options = parseArguments(arguments);
    if (options.help) return USAGE.help(out);
    return run(options, out, err);
  } catch (const tools::CommandLineFault& fault) {
    return USAGE.fault(fault.what(), err);
  } catch (const std::bad_alloc&) {
    err << PROGRAM << "out of memory\n";
  } catch (const std::exception& error) {
    err << PROGRAM << error.what() << "\n";
  }
  return 1;
}

}  // namespace osm2dex
