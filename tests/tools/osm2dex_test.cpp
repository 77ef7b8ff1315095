// osm2dex: the 1:100,000 sheet grid, lines and water cut at a sheet's edges, the mapping of tags
// to what the program draws, and conversions of a small extract written here and of the real
// Harrisburg and Liechtenstein extracts, read back with the program's own readers; bad input
// must leave the drive as it was.
#include "tools/osm2dex/osm2dex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "geodesy/utm.h"
#include "mapdata/catalogue.h"
#include "mapdata/dex_reader.h"
#include "mapdata/place_names.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "tests/support/dex_files.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_drive.h"
#include "tests/support/testdata.h"
#include "tools/osm2dex/osm_sheets.h"

namespace {

namespace fs = std::filesystem;
using test_support::insideOutlines;
using test_support::readLineFile;
using test_support::ReadRecord;
using test_support::TempDrives;
using osm2dex::LatLon;
using osm2dex::SheetKey;

// ---- The grid and the cutting ----

TEST(OsmSheets, GridAndLabels) {
  // Each case is a point, the label of the sheet that holds it and the UTM zone expected for that
  // sheet.
  struct Case {
    double latitude, longitude;
    const char* label;
    int zone;
  };
  // Sheets are half a degree of latitude by one degree of longitude, named by their south-west
  // corner. For example, 40.26, -76.84 falls in 40..40.5 N and 77..76 W, giving 40N77W. 42.45,
  // -71.35 has its west edge at -72, giving 42N72W in zone 19. Latitude 40.5 lies exactly on a
  // sheet edge and belongs to the northern sheet, 40.5N77W.
  const Case cases[] = {{40.26, -76.84, "40N77W", 18},  {40.5, -77.0, "40.5N77W", 18}, {47.1, 9.5, "47N9E", 32},
                        {39.28, -76.6, "39N77W", 18},   {-33.9, 151.2, "34S151E", 56}, {42.45, -71.35, "42N72W", 19}};
  // Round trip for each point: key from point, label from key, key from label, then the point must
  // lie inside the key's box.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SheetKey sheet = osm2dex::sheetOf(c.latitude, c.longitude);
    EXPECT_EQ(osm2dex::sheetLabel(sheet), c.label);
    EXPECT_EQ(osm2dex::parseSheetLabel(c.label), sheet);
    EXPECT_EQ(osm2dex::sheetZone(sheet), c.zone);
    // South and west edges are inclusive and north and east edges exclusive, so a point on a
    // shared edge has exactly one sheet.
    EXPECT_LE(sheet.south(), c.latitude);
    EXPECT_GT(sheet.north(), c.latitude);
    EXPECT_LE(sheet.west(), c.longitude);
    EXPECT_GT(sheet.east(), c.longitude);
  }
  // parseSheetLabel must reject each of these: an empty label, a missing longitude, a latitude
  // that is not a whole or half degree, a fractional longitude, an unknown hemisphere letter,
  // trailing text, a latitude past 90, and letters before the numbers.
  for (const char* bad : {"", "40N", "40.25N77W", "40N77.5W", "40X77W", "40N77WW", "95N77W", "N40W77"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(osm2dex::parseSheetLabel(bad).has_value());
  }
}

// SheetKey{80, -77} is the sheet 40..40.5 N, 77..76 W, as the corners checked below show. The
// place and state names passed here do not affect the geometry tested.
TEST(OsmSheets, FrameCornersInTheSheetsZone) {
  const auto frame = osm2dex::sheetFrame(SheetKey{80, -77}, "Steelton", "PA");
  EXPECT_EQ(frame.zone, 18);
  EXPECT_EQ(frame.geographic[dlg::SW], (dlg::GeoPoint{40.0, -77.0}));
  EXPECT_EQ(frame.geographic[dlg::NE], (dlg::GeoPoint{40.5, -76.0}));
  // The corners' UTM positions come back to the corners through the program's geodesy.
  for (int i = 0; i < 4; ++i) {
    // geographicFromUtm takes northing first, then easting and zone. A tolerance of 1e-6 degrees
    // is about a tenth of a metre.
    const auto g = geodesy::geographicFromUtm(frame.utm[i].northing, frame.utm[i].easting, 18);
    EXPECT_NEAR(g.latitude, frame.geographic[i].latitude, 1e-6);
    EXPECT_NEAR(g.longitude, frame.geographic[i].longitude, 1e-6);
  }
}

TEST(OsmSheets, LinesAreCutWhereTheyLeaveTheSheet) {
  const SheetKey sheet{80, -77};  // 40..40.5 N, 77..76 W
  // In, out across the east edge, and back in.
  const std::vector<LatLon> line = {{40.2, -76.5}, {40.2, -75.5}, {40.3, -75.5}, {40.3, -76.5}};
  const auto pieces = osm2dex::clipLine(line, sheet);
  ASSERT_EQ(pieces.size(), 2u);
  ASSERT_EQ(pieces[0].size(), 2u);
  EXPECT_DOUBLE_EQ(pieces[0][1].longitude, -76.0);
  EXPECT_DOUBLE_EQ(pieces[0][1].latitude, 40.2);
  EXPECT_DOUBLE_EQ(pieces[1][0].longitude, -76.0);
  EXPECT_DOUBLE_EQ(pieces[1][1].longitude, -76.5);
  // The neighbour gets the rest.
  const auto east = osm2dex::clipLine(line, SheetKey{80, -76});
  ASSERT_EQ(east.size(), 1u);
  EXPECT_EQ(east[0].size(), 4u);
  // Wholly off the sheet, or a line that only touches a corner from outside: nothing.
  EXPECT_TRUE(osm2dex::clipLine({{41.0, -76.5}, {41.2, -76.4}}, sheet).empty());
  // A line crossing the sheet without a point on it.
  const auto across = osm2dex::clipLine({{40.25, -78.0}, {40.25, -75.0}}, sheet);
  ASSERT_EQ(across.size(), 1u);
  EXPECT_DOUBLE_EQ(across[0].front().longitude, -77.0);
  EXPECT_DOUBLE_EQ(across[0].back().longitude, -76.0);
}

TEST(OsmSheets, WaterCutAtTheSheetEdgeIsClosedAlongIt) {
  const SheetKey sheet{80, -77};
  // A square lake across the west edge.
  const std::vector<LatLon> lake = {{40.2, -77.1}, {40.2, -76.9}, {40.3, -76.9}, {40.3, -77.1}, {40.2, -77.1}};
  const auto cut = osm2dex::clipRing(lake, sheet);
  // At least five points: four corners plus the repeated first point that closes the ring.
  ASSERT_GE(cut.size(), 5u);
  EXPECT_DOUBLE_EQ(cut.front().latitude, cut.back().latitude);
  EXPECT_DOUBLE_EQ(cut.front().longitude, cut.back().longitude);
  // Shoelace sum over consecutive points, so the area is half its absolute value. This holds only
  // because the ring is closed, with its last point equal to its first.
  double area = 0;
  for (std::size_t i = 1; i < cut.size(); ++i) {
    EXPECT_GE(cut[i].longitude, -77.0);
    area += cut[i - 1].longitude * cut[i].latitude - cut[i].longitude * cut[i - 1].latitude;
  }
  EXPECT_NEAR(std::fabs(area) / 2, 0.1 * 0.1, 1e-12);  // the half on the sheet
  // Sheet 80, -79 covers -79..-78 and does not touch the lake, so the ring vanishes.
  EXPECT_TRUE(osm2dex::clipRing(lake, SheetKey{80, -79}).empty());
}

// ---- What the tags become ----

TEST(OsmTags, RoadClassesAndRouteNames) {
  // Each highway value maps to a line code, and 0 means the way is not drawn. Several values share
  // a code, such as motorway with trunk and residential with unclassified.
  const std::pair<const char*, std::int32_t> roads[] = {
      {"motorway", 1700202}, {"trunk", 1700202},      {"motorway_link", 1700402}, {"primary", 1700201},
      {"secondary", 1700201}, {"tertiary", 1700205},   {"residential", 1700209},   {"unclassified", 1700209},
      {"track", 1700210},    {"path", 1700210},       {"footway", 0},             {"service", 0},
      {"cycleway", 0},       {"proposed", 0}};
  for (const auto& [highway, code] : roads) {
    SCOPED_TRACE(highway);
    EXPECT_EQ(osm2dex::roadCode(highway), code);
  }
  struct Ref {
    const char* ref;
    std::vector<std::string> names;
    const char* state;
  };
  // Refs are split on semicolons and trimmed. "I" and "US" prefixes lose their space, while a
  // two-letter state prefix, or SR, becomes "S". routeState gives the state prefix and is empty
  // for SR. Repeats collapse, so "US 22;US 22" gives one name, and empty or blank parts give
  // nothing.
  const Ref refs[] = {{"I 83", {"I83"}, ""},
                      {"US 322;US 22", {"US322", "US22"}, ""},
                      {"PA 441", {"S441"}, "PA"},
                      {"I 81;US 322 ; PA 230", {"I81", "US322", "S230"}, "PA"},
                      {"MD 2", {"S2"}, "MD"},
                      {"SR 3032", {"S3032"}, ""},
                      {"US 22;US 22", {"US22"}, ""},
                      {"", {}, ""},
                      {" ; ", {}, ""}};
  for (const auto& r : refs) {
    SCOPED_TRACE(r.ref);
    EXPECT_EQ(osm2dex::routeNames(r.ref), r.names);
    EXPECT_EQ(osm2dex::routeState(r.ref), r.state);
  }
}

TEST(OsmTags, RailroadsWaterAndPlaces) {
  // Only the value "rail" counts, and a "yes" in either of the other two arguments rejects it.
  EXPECT_TRUE(osm2dex::isRailroad("rail", "", ""));
  EXPECT_FALSE(osm2dex::isRailroad("disused", "", ""));
  EXPECT_FALSE(osm2dex::isRailroad("abandoned", "", ""));
  EXPECT_FALSE(osm2dex::isRailroad("rail", "yes", ""));
  EXPECT_FALSE(osm2dex::isRailroad("rail", "", "yes"));
  EXPECT_FALSE(osm2dex::isRailroad("light_rail", "", ""));
  EXPECT_EQ(osm2dex::waterLineCode("river", ""), osm2dex::STREAM);
  EXPECT_EQ(osm2dex::waterLineCode("canal", ""), osm2dex::CANAL);
  // Coastline is recognised from the second argument. A riverbank gives 0 because it is an area,
  // not a line.
  EXPECT_EQ(osm2dex::waterLineCode("", "coastline"), osm2dex::SHORELINE);
  EXPECT_EQ(osm2dex::waterLineCode("riverbank", ""), 0);
  EXPECT_EQ(osm2dex::placeKind("town")->category, 10);
  EXPECT_EQ(osm2dex::placeKind("suburb")->category, 8);
  // A lower rank comes first, and city must rank ahead of hamlet. A place value with no kind, such
  // as islet, gives an empty optional.
  EXPECT_LT(osm2dex::placeKind("city")->rank, osm2dex::placeKind("hamlet")->rank);
  EXPECT_FALSE(osm2dex::placeKind("islet").has_value());
}

TEST(OsmTags, NamesInTheMapFilesCharacterSet) {
  // Characters up to the end of Latin-1 become one byte each. Any other character, whatever its
  // length, becomes one '?'. A sequence cut short at the end becomes '?', and a lone continuation
  // byte becomes '?' while the byte after it is kept.
  const std::pair<const char*, const char*> names[] = {
      {"Vaduz", "Vaduz"},
      {"M\xC3\xA4ls", "M\xE4ls"},                       // a of two bytes
      {"Ruggell \xC3\x9F\xC3\xBF", "Ruggell \xDF\xFF"},  // the last two of Latin-1
      {"\xE6\x9D\xB1\xE4\xBA\xAC", "??"},             // beyond Latin-1
      {"\xF0\x9F\x9A\x82 Station", "? Station"},       // four bytes
      {"bad \xC3", "bad ?"},                             // cut short
      {"bad \xA4x", "bad ?x"},                           // a lone continuation byte
  };
  for (const auto& [utf8, latin1] : names) {
    SCOPED_TRACE(latin1);
    EXPECT_EQ(osm2dex::latin1FromUtf8(utf8), latin1);
  }
}

// ---- Whole conversions ----

struct Run {
  // Stays -1 only if runOsm2dex is never called, which convert always does.
  int status = -1;
  std::string out, err;
};

Run convert(const fs::path& drive, const fs::path& extract, const std::vector<std::string>& extra = {}) {
  // Extra options go between the drive and the extract, so the extract path is always the last
  // argument.
  std::vector<std::string> arguments = {"--drive", drive.string()};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  arguments.push_back(extract.string());
  std::ostringstream out, err;
  Run run;
  run.status = osm2dex::runOsm2dex(arguments, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::string readFile(const fs::path& path) {
  // If the file cannot be opened, the result is an empty string rather than an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::map<int, std::string> routeTable(const fs::path& path) {
  const std::string bytes = readFile(path);
  std::map<int, std::string> routes;
  // Reads whole fixed-size records and ignores a short tail. A later record with the same route
  // number overwrites an earlier one.
  for (std::size_t at = 0; at + mapdata::ROUTE_NAME_RECORD_SIZE <= bytes.size(); at += mapdata::ROUTE_NAME_RECORD_SIZE) {
    const auto r = mapdata::decodeRouteNameRecord(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
    // The name field is not necessarily NUL-terminated, so strnlen bounds it by the field's size.
    routes[r.routeNumber] = std::string(r.routeName.data(), strnlen(r.routeName.data(), r.routeName.size()));
  }
  return routes;
}

std::vector<mapdata::PlaceNameRecord> placeFile(const fs::path& path) {
  const std::string bytes = readFile(path);
  // A size that is not a whole number of records is reported, but the whole records are still
  // decoded.
  EXPECT_EQ(bytes.size() % mapdata::PLACE_NAME_RECORD_SIZE, 0u);
  std::vector<mapdata::PlaceNameRecord> places;
  for (std::size_t at = 0; at + mapdata::PLACE_NAME_RECORD_SIZE <= bytes.size(); at += mapdata::PLACE_NAME_RECORD_SIZE)
    places.push_back(mapdata::decodePlaceNameRecord(reinterpret_cast<const std::uint8_t*>(bytes.data() + at)));
  return places;
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  // Maps each regular file's path, relative to the root, to its bytes. Folders are not recorded,
  // so two snapshots differ only when some file's name or content differs.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = readFile(entry.path());
  return files;
}

struct WaterFile {
  std::vector<ReadRecord> outlines, seeds;
};
WaterFile waterFile(const fs::path& path) {
  const auto records = readLineFile(path);
  // Water files hold outline records first, then seed records with no points. Everything from the
  // first zero-point record on counts as a seed; with none, the seed list is empty.
  const auto firstSeed = std::find_if(records.begin(), records.end(), [](const ReadRecord& r) { return r.header.pointCount == 0; });
  return WaterFile{{records.begin(), firstSeed}, {firstSeed, records.end()}};
}

// A small extract across two sheets (the edge at 76 W): a motorway with two routes that crosses
// the edge, a street, a railroad and a disused one, a square pond with an island, a river and
// two places.
std::string smallExtract() {
  // The bounds element spans both sides of the edge at 76 W.
  std::ostringstream osm;
  osm << "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6' generator='test'>\n"
         "<bounds minlat='40.1' minlon='-76.2' maxlat='40.4' maxlon='-75.8'/>\n";
  // The stream's default precision of six significant digits is enough for every coordinate
  // written here, such as -76.1555.
  auto node = [&](int id, double lat, double lon, const std::string& tags = "") {
    osm << "<node id='" << id << "' version='1' lat='" << lat << "' lon='" << lon << "'>" << tags << "</node>\n";
  };
  // Writes one nd reference per node id, in the order given, then the way's tags.
  auto way = [&](int id, std::vector<int> nodes, const std::string& tags) {
    osm << "<way id='" << id << "' version='1'>";
    for (int n : nodes) osm << "<nd ref='" << n << "'/>";
    osm << tags << "</way>\n";
  };
  // Ways first, then nodes: extracts are not always in order.
  way(100, {1, 2, 3}, "<tag k='highway' v='motorway'/><tag k='ref' v='I 83;US 22'/>");
  way(101, {4, 5}, "<tag k='highway' v='residential'/><tag k='name' v='Front Street'/>");
  way(102, {6, 7}, "<tag k='railway' v='rail'/>");
  way(103, {8, 9}, "<tag k='railway' v='rail'/><tag k='disused' v='yes'/>");
  // Both rings repeat their first node, so they are closed. Way 105 has no tags of its own and
  // takes its role as the island only from relation 300.
  way(104, {10, 11, 12, 13, 10}, "<tag k='natural' v='water'/>");
  way(105, {14, 15, 16, 17, 14}, "");
  way(106, {20, 21, 999}, "<tag k='waterway' v='river'/>");  // node 999 is not in the extract
  way(107, {22, 23}, "<tag k='highway' v='footway'/>");
  osm << "<relation id='300' version='1'><member type='way' ref='104' role='outer'/>"
         "<member type='way' ref='105' role='inner'/><tag k='type' v='multipolygon'/>"
         "<tag k='natural' v='water'/></relation>\n";
  // Way 555 is not in the extract, so this multipolygon cannot be assembled. The conversion
  // reports it as one skipped area.
  osm << "<relation id='301' version='1'><member type='way' ref='555' role='outer'/>"
         "<tag k='type' v='multipolygon'/><tag k='waterway' v='riverbank'/></relation>\n";
  // Nodes 1 and 2 straddle the edge at -76.0. The crossing lies 0.10 of 0.15 degrees along the
  // segment, giving latitude 40.2 + 0.01 × 2/3, the value checked later.
  node(1, 40.20, -76.10);
  node(2, 40.21, -76.00 + 0.05);
  node(3, 40.22, -75.90);
  node(4, 40.25, -76.15);
  node(5, 40.26, -76.14);
  node(6, 40.30, -76.15);
  node(7, 40.31, -76.10);
  node(8, 40.32, -76.15);
  node(9, 40.33, -76.10);
  // A pond of about 850 m by 850 m with an island of about 85 m at its centre.
  node(10, 40.140, -76.160);
  node(11, 40.140, -76.150);
  node(12, 40.148, -76.150);
  node(13, 40.148, -76.160);
  node(14, 40.1436, -76.1555);
  node(15, 40.1436, -76.1545);
  node(16, 40.1444, -76.1545);
  node(17, 40.1444, -76.1555);
  node(20, 40.35, -76.15);
  node(21, 40.36, -76.12);
  node(22, 40.27, -76.15);
  node(23, 40.27, -76.14);
  // The state code on this town is where the west sheet's folder gets its PA.
  node(30, 40.24, -76.12, "<tag k='place' v='town'/><tag k='name' v='Steelton'/><tag k='population' v='5990'/>"
                          "<tag k='is_in:state_code' v='PA'/>");
  node(31, 40.23, -76.13, "<tag k='place' v='hamlet'/><tag k='name' v='Bre\xC3\x9Fler'/>");
  // This sits at the same position as node 31 and must be dropped, since placeKind has no kind for
  // islet.
  node(32, 40.23, -76.13, "<tag k='place' v='islet'/><tag k='name' v='Shelley Island'/>");
  osm << "</osm>\n";
  return osm.str();
}

TEST(Osm2dex, SmallExtractBecomesTwoSheets) {
  // The extract sits on drive D, so only drive C's files are written by the conversion.
  TempDrives drives({'C', 'D'});
  const fs::path drive = drives.root('C');
  const fs::path extract = drives.write("d:\\small.osm", smallExtract());
  const auto run = convert(drive, extract);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("sheets: 2"), std::string::npos) << run.out;
  // A riverbank skipped here is relation 301.
  EXPECT_NE(run.out.find("1 areas skipped"), std::string::npos) << run.out;  // the riverbank without its way

  platform::clearMessageLog();
  auto catalogue = std::make_unique<mapdata::MapCatalogue>();
  // Reading the catalogue back must not post any message, which checks that the written files are
  // accepted by the program's own loader.
  mapdata::loadMapCatalogue(*catalogue, 3);
  EXPECT_TRUE(platform::messageLog().empty());
  // Roads on both sheets, railroad and water on the west one only: no entries where a sheet has
  // no features of a layer.
  EXPECT_EQ(catalogue->catalogueCount, (std::array<std::int32_t, 6>{1, 0, 2, 1, 0, 0}));
  // Folder names come from the sheet's place and state. Each file name begins with the first three
  // letters of the place.
  EXPECT_STREQ(catalogue->highwayCatalogue[0].path.data(), "c:\\100K\\PA\\STEELTON\\STERDA01.DEX");
  EXPECT_EQ(catalogue->highwayCatalogue[0].zone, 18);
  EXPECT_EQ(catalogue->highwayCatalogue[0].sw.latitude, 40.0);
  EXPECT_EQ(catalogue->highwayCatalogue[0].sw.longitude, -77.0);
  EXPECT_EQ(catalogue->highwayCatalogue[1].sw.longitude, -76.0);
  EXPECT_EQ(catalogue->highwayCatalogue[1].zone, 18);
  const std::string eastRoad = catalogue->highwayCatalogue[1].path.data();
  EXPECT_EQ(eastRoad.find("c:\\100K\\XX\\Q40N76W\\"), 0u) << eastRoad;  // no place or state route on it
  // Two sheets never share the first six characters of their road maps' names.
  EXPECT_NE(std::string(catalogue->highwayCatalogue[0].path.data()).substr(18, 6), eastRoad.substr(17, 6));

  const fs::path west = drive / "100K" / "PA" / "STEELTON";
  // Route numbers follow the order of the ref, so I 83 gets 1 and US 22 gets 2.
  const auto routes = routeTable(west / "STERDADM.DEX");
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes.at(1), "I83");
  EXPECT_EQ(routes.at(2), "US22");
  const auto roads = readLineFile(west / "STERDA01.DEX");
  ASSERT_EQ(roads.size(), 2u);  // the motorway up to the edge and the street; no footway
  EXPECT_EQ(roads[0].header.code, 1700202);
  // attribute1 and attribute2 carry the motorway's two route numbers, and the street with no ref
  // has 0.
  EXPECT_EQ(roads[0].header.attribute1, 1);
  EXPECT_EQ(roads[0].header.attribute2, 2);
  EXPECT_EQ(roads[1].header.code, 1700209);
  EXPECT_EQ(roads[1].header.attribute1, 0);
  // The motorway ends on the sheet's east edge, in the sheet's zone.
  const auto end = roads[0].points.back();
  // Line points are stored in centimetres, with y as northing and x as easting, hence the division
  // by 100.
  const auto g = geodesy::geographicFromUtm(end.y / 100.0, end.x / 100.0, 18);
  EXPECT_NEAR(g.longitude, -76.0, 1e-6);
  EXPECT_NEAR(g.latitude, 40.2 + 0.01 * 2 / 3, 1e-6);

  const auto railroads = readLineFile(west / "STERRA01.DEX");
  ASSERT_EQ(railroads.size(), 1u);  // not the disused one
  EXPECT_EQ(railroads[0].header.code, 1800201);

  // The river is cut where its node is missing; the pond's shores are hydrography lines too.
  const auto hydrography = readLineFile(west / "STEHYA01.DEX");
  // Exactly one record carries this code.
  EXPECT_EQ(std::count_if(hydrography.begin(), hydrography.end(), [](const ReadRecord& r) { return r.header.code == 500412; }), 1);
  const auto water = waterFile(west / "STEWAA01.DEX");
  // The two outlines are the pond's shore and the island's shore.
  ASSERT_EQ(water.outlines.size(), 2u);
  ASSERT_EQ(water.seeds.size(), 1u);
  // A seed record stores its position in the header's code and attribute1 fields, as x and y in
  // centimetres.
  const mapdata::DexPoint seed{water.seeds[0].header.code, water.seeds[0].header.attribute1};
  EXPECT_EQ(water.seeds[0].header.sideA, 1);
  EXPECT_TRUE(insideOutlines(seed, water.outlines));
  // Between the island and the shore, half way: about 190 m from both.
  const auto pond = geodesy::utmFromGeographic(40.144, -76.155).entry[0];
  // The island reaches about 42 m from the centre and the shore about 425 m. A seed between 150 m
  // and 500 m from the centre lies in open water, not on the island.
  const double fromCentre = std::hypot(seed.x / 100.0 - pond.easting, seed.y / 100.0 - pond.northing);
  EXPECT_GT(fromCentre, 150.0);
  EXPECT_LT(fromCentre, 500.0);

  const auto places = placeFile(west / "STEMSAXX.DEX");
  ASSERT_EQ(places.size(), 2u);  // no islet
  EXPECT_STREQ(places[0].name.data(), "Steelton");
  EXPECT_EQ(places[0].category, 10);
  EXPECT_STREQ(places[1].name.data(), "Bre\xDFler");  // in Latin-1, as the drawing reads names
  // The hamlet gets the same category as the town.
  EXPECT_EQ(places[1].category, 10);
  const auto steelton = geodesy::utmFromGeographic(40.24, -76.12).entry[0];
  // Place positions are in metres, unlike the centimetre line points, so they compare directly
  // with utmFromGeographic.
  EXPECT_NEAR(places[0].northing, steelton.northing, 0.01);
  EXPECT_NEAR(places[0].easting, steelton.easting, 0.01);

  const std::string sources = readFile(drive / "SOURCES.txt");
  // The attribution is in UTF-8, and the file also names the extract it came from.
  EXPECT_NE(sources.find("\xC2\xA9 OpenStreetMap contributors"), std::string::npos) << sources;
  EXPECT_NE(sources.find("small.osm"), std::string::npos) << sources;

  // The same extract compressed reads the same.
  const fs::path other = drives.root('D') / "other";
  fs::create_directories(other);
  // This needs a bzip2 program on the path. The -k option keeps the plain extract for the
  // conversions that follow.
  ASSERT_EQ(std::system(("bzip2 -k " + extract.string()).c_str()), 0);
  ASSERT_EQ(convert(other, extract.string() + ".bz2").status, 0);
  // The road file must be byte for byte the same as the one from the plain extract.
  EXPECT_EQ(readFile(other / "100K" / "PA" / "STEELTON" / "STERDA01.DEX"), readFile(west / "STERDA01.DEX"));

  // --sheets keeps the named sheets only.
  const fs::path one = drives.root('D') / "one";
  fs::create_directories(one);
  // Only the eastern sheet is kept, so the west sheet's PA folder must not appear.
  const auto chosen = convert(one, extract, {"--sheets", "40N76W"});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_NE(chosen.out.find("sheets: 1"), std::string::npos) << chosen.out;
  EXPECT_FALSE(fs::exists(one / "100K" / "PA" / "STEELTON"));
}

TEST(Osm2dex, BadInputLeavesTheDriveAsItWas) {
  TempDrives drives({'C', 'D'});
  const fs::path drive = drives.root('C');
  const fs::path work = drives.root('D');
  const fs::path good = drives.write("d:\\small.osm", smallExtract());
  // The drive is first given real content, so each case checks that existing files survive, not
  // just that nothing new appears.
  ASSERT_EQ(convert(drive, good).status, 0);

  const fs::path text = drives.write("d:\\notes.osm.pbf", "These are my notes, not a map.\n");
  const fs::path xml = drives.write("d:\\notes.osm", "<html><body>not osm</body></html>\n");
  const fs::path empty = drives.write("d:\\empty.osm", "<?xml version='1.0'?>\n<osm version='0.6'></osm>\n");
  const std::string small = smallExtract();
  // Half of the text ends in the middle of an element, so the XML is left unfinished.
  const fs::path cut = drives.write("d:\\cut.osm", small.substr(0, small.size() / 2));
  // This file is passed as the drive, and the run must fail with "no such folder".
  const fs::path file = drives.write("d:\\file", "x");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string message;
  };
  // Box values read min latitude, min longitude, max latitude, max longitude, so 40 to 39 is an
  // inverted box.
  const Case cases[] = {
      {"not an OSM file", {"--drive", drive.string(), text.string()}, "notes.osm.pbf: cannot be read"},
      {"HTML named .osm", {"--drive", drive.string(), xml.string()}, "notes.osm: cannot be read"},
      {"an empty extract", {"--drive", drive.string(), empty.string()}, "empty.osm: the extract holds no OpenStreetMap data"},
      {"a cut extract", {"--drive", drive.string(), cut.string()}, "cut.osm: cannot be read"},
      {"a drive that is not a folder", {"--drive", file.string(), good.string()}, "no such folder"},
      {"a missing extract", {"--drive", drive.string(), (work / "none.osm.pbf").string()}, "none.osm.pbf: no such file"},
      {"sheets with nothing on them", {"--drive", drive.string(), "--sheets", "45N70W", good.string()}, "no roads, railroads or water"},
      {"a bad sheet name", {"--drive", drive.string(), "--sheets", "Harrisburg", good.string()}, "'Harrisburg' is no sheet"},
      {"a bad box", {"--drive", drive.string(), "--bbox", "40,-76,39,-75", good.string()}, "--bbox"},
      {"sheets and a box", {"--drive", drive.string(), "--sheets", "40N77W", "--bbox", "40,-77,40.5,-76", good.string()}, "give one"},
  };
  // The snapshot is taken once, after all the inputs were written to D. Every case must then leave
  // C byte for byte unchanged.
  const auto before = snapshot(drive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream out, err;
    // Each case must return 1, with an error that starts with the program's name and contains the
    // expected phrase.
    EXPECT_EQ(osm2dex::runOsm2dex(c.arguments, out, err), 1);
    EXPECT_EQ(err.str().rfind("osm2dex: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_EQ(snapshot(drive), before);
  }
  // No working folder is left beside the drive.
  for (const auto& entry : fs::directory_iterator(drive.parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".osm2dex-"), std::string::npos) << entry.path();
}

TEST(Osm2dex, FailedWriteLeavesTheDriveAsItWas) {
  TempDrives drives({'C', 'D'});
  const fs::path drive = drives.root('C');
  std::string extract = smallExtract();
  ASSERT_EQ(convert(drive, drives.write("d:\\small.osm", extract)).status, 0);
  // The next conversion changes every file of the sheet, but its railroad file cannot be put in
  // place (a folder stands there), after the road files were.
  extract.replace(extract.find("'I 83;US 22'"), 12, "'I 81;US 15'");
  extract.replace(extract.find("Bre\xC3\x9Fler"), 8, "Bresslor");
  const fs::path changed = drives.write("d:\\changed.osm", extract);
  const fs::path railroad = drive / "100K" / "PA" / "STEELTON" / "STERRA01.DEX";
  // A folder with something inside now stands where the railroad file was, so the railroad file
  // cannot be put in its place.
  fs::remove(railroad);
  fs::create_directories(railroad / "x");
  const auto before = snapshot(drive);
  const auto run = convert(drive, changed);
  // The failed conversion must roll back the files it already replaced, so the snapshot still
  // matches.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("STERRA01.DEX: cannot be replaced"), std::string::npos) << run.err;
  EXPECT_EQ(snapshot(drive), before);
}

// A drive that fills up or fails at any file of a conversion that changes every file of the
// sheet: osm2dex fails naming the file and why, and the drive is as it was, with no working
// folder left beside it.
TEST(Osm2dex, AWriteFaultAtAnyFileLeavesTheDriveAsItWas) {
  using platform::FileCall;
  TempDrives drives({'C', 'D'});
  const fs::path drive = drives.root('C');
  std::string extract = smallExtract();
  const fs::path first = drives.write("d:\\small.osm", extract);
  extract.replace(extract.find("'I 83;US 22'"), 12, "'I 81;US 15'");
  extract.replace(extract.find("Bre\xC3\x9Fler"), 8, "Bresslor");
  const fs::path changed = drives.write("d:\\changed.osm", extract);
  // Rebuilds the drive from scratch with the first extract, so each use starts from the same
  // files.
  auto makeDrive = [&] {
    fs::remove_all(drive);
    fs::create_directories(drive);
    return convert(drive, first).status;
  };
  ASSERT_EQ(makeDrive(), 0);
  const auto before = snapshot(drive);

  test_support::FileFaults faults;
  // A clean run with faults installed only counts the write calls the changed conversion makes.
  ASSERT_EQ(convert(drive, changed).status, 0);
  const int writes = faults.count(FileCall::Write);
  ASSERT_GE(writes, 4);
  // The counting run changed the drive, so it is rebuilt before the faults. Inside the loop the
  // drive is not rebuilt, so each failed run must itself restore it.
  ASSERT_EQ(makeDrive(), 0);
  for (int n = 1; n <= writes; ++n) {
    for (const int error : {ENOSPC, EIO}) {
      SCOPED_TRACE("write " + std::to_string(n) + ": " + std::strerror(error));
      faults.reset();
      // Fails the n-th write, for every n, once with a full drive and once with an I/O error.
      faults.failAt(FileCall::Write, n, error);
      const auto run = convert(drive, changed);
      EXPECT_EQ(run.status, 1);
      // The message must include the system's text for the error, and the next check requires the
      // file's path under the drive.
      EXPECT_NE(run.err.find(": cannot be written (" + std::string(std::strerror(error)) + ")"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(drive.string()), std::string::npos) << "the message names the file: " << run.err;
      EXPECT_EQ(snapshot(drive), before);
    }
  }
  for (const auto& entry : fs::directory_iterator(drive.parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".osm2dex-"), std::string::npos) << entry.path();
}

// ---- The real extracts ----

fs::path extractPath(const std::string& path) { return test_support::testdataPath("osm/" + path); }

TEST(Osm2dex, Harrisburg) {
  QUENDREL_NEEDS_TESTDATA("osm");
  TempDrives drives({'C'});
  const fs::path drive = drives.root('C');
  // The run must succeed and report exactly one sheet.
  const auto run = convert(drive, extractPath("harrisburg-pa/harrisburg.osm.pbf"));
  ASSERT_EQ(run.status, 0) << run.err;
  // One sheet: the extract's box lies in 40..40.5 N, 77..76 W. The Susquehanna riverbank
  // relation is incomplete and does not assemble.
  EXPECT_NE(run.out.find("sheets: 1 (40N77W="), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("1 areas skipped"), std::string::npos) << run.out;

  platform::clearMessageLog();
  auto catalogue = std::make_unique<mapdata::MapCatalogue>();
  mapdata::loadMapCatalogue(*catalogue, 3);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(catalogue->catalogueCount, (std::array<std::int32_t, 6>{1, 0, 1, 1, 0, 0}));
  std::string road = catalogue->highwayCatalogue[0].path.data();
  ASSERT_EQ(road.rfind("c:\\100K\\PA\\", 0), 0u) << road;
  // resolveDosPath turns the catalogue's DOS path into a host path. base is the three-letter start
  // of the road file's name, shared by the sheet's other files.
  const fs::path folder = *platform::resolveDosPath(road.substr(0, road.rfind('\\')));
  const std::string base = road.substr(road.rfind('\\') + 1, 3);

  const auto routes = routeTable(folder / (base + "RDADM.DEX"));
  std::set<std::string> names;
  for (const auto& [number, name] : routes) names.insert(name);
  // Route names must include the interstate, US and state routes that cross Harrisburg.
  for (const char* expected : {"I83", "I81", "I76", "I283", "US322", "US22", "S441", "S230"}) EXPECT_EQ(names.count(expected), 1u) << expected;

  const auto roads = readLineFile(folder / (base + "RDA01.DEX"));
  // The extract has 2514 highway ways, of which 323 service roads and some footways are left out.
  EXPECT_GT(roads.size(), 2000u);
  std::map<std::int32_t, std::size_t> byCode;
  std::size_t i83 = 0;
  int i83Number = 0;
  for (const auto& [number, name] : routes)
    if (name == "I83") i83Number = number;
  for (const auto& r : roads) {
    ++byCode[r.header.code];
    if (r.header.attribute1 == i83Number || r.header.attribute2 == i83Number) ++i83;
    // Every point lies on the sheet (a few centimetres of rounding aside).
    for (const auto& p : r.points) {
      const auto g = geodesy::geographicFromUtm(p.y / 100.0, p.x / 100.0, 18);
      // Allows 1e-6 degrees of rounding around the sheet's box for every stored point.
      ASSERT_TRUE(g.latitude >= 40.0 - 1e-6 && g.latitude <= 40.5 + 1e-6 && g.longitude >= -77.0 - 1e-6 && g.longitude <= -76.0 + 1e-6);
    }
  }
  EXPECT_GT(i83, 50u);  // 59 ways carry I 83
  EXPECT_GT(byCode[1700202], 100u);
  EXPECT_GT(byCode[1700209], 1500u);

  const auto railroads = readLineFile(folder / (base + "RRA01.DEX"));
  EXPECT_EQ(railroads.size(), 167u);  // rail 167; disused 22 and abandoned 20 left out

  const auto water = waterFile(folder / (base + "WAA01.DEX"));
  EXPECT_EQ(water.seeds.size(), 11u);  // 9 natural=water and 2 reservoirs
  for (const auto& s : water.seeds) EXPECT_TRUE(insideOutlines({s.header.code, s.header.attribute1}, water.outlines));

  const auto places = placeFile(folder / (base + "MSAXX.DEX"));
  EXPECT_EQ(places.size(), 58u);  // 59 place nodes, of which one islet
  const bool steelton = std::any_of(places.begin(), places.end(), [](const auto& p) { return std::string(p.name.data()) == "Steelton"; });
  EXPECT_TRUE(steelton);
}

TEST(Osm2dex, Liechtenstein) {
  QUENDREL_NEEDS_TESTDATA("osm");
  TempDrives drives({'C'});
  const fs::path drive = drives.root('C');
  const auto run = convert(drive, extractPath("liechtenstein-2013/liechtenstein-2013-08-03.osm.pbf"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("sheets: 1 (47N9E="), std::string::npos) << run.out;
  auto catalogue = std::make_unique<mapdata::MapCatalogue>();
  mapdata::loadMapCatalogue(*catalogue, 3);
  ASSERT_EQ(catalogue->catalogueCount[mapdata::CatalogueHy], 1);
  // Liechtenstein's sheet lies in zone 32, as the grid test's 47N9E case expects.
  EXPECT_EQ(catalogue->waterCatalogue[0].zone, 32);
  std::string hy = catalogue->waterCatalogue[0].path.data();
  std::string wa = hy;
  // The water area file shares the hydrography file's name except for the layer letters, HY
  // becoming WA.
  wa.replace(wa.find("HY"), 2, "WA");
  const auto water = waterFile(*platform::resolveDosPath(wa));
  EXPECT_GT(water.seeds.size(), 10u);
  for (const auto& s : water.seeds) EXPECT_TRUE(insideOutlines({s.header.code, s.header.attribute1}, water.outlines));
  std::string road = catalogue->highwayCatalogue[0].path.data();
  // From a road file named like xxxRDA01.DEX, the two edits make xxxRDAXX.DEX and then
  // xxxMSAXX.DEX, the place file's name.
  road.replace(road.size() - 6, 2, "XX");
  road.replace(road.size() - 9, 2, "MS");
  EXPECT_EQ(placeFile(*platform::resolveDosPath(road)).size(), 20u);
}

}  // namespace
