// dlg2dex: the conversion of the real Concord and Billerica transfers into a drive, read back
// with the program's own DEX reader and catalogue loader; the sheet's names and catalogue
// records; places; and bad input, which must leave the drive as it was.
#include "tools/dlg2dex/dlg2dex.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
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
#include "tests/tools/iso8211_builder.h"
#include "tools/dexgen/dex_writer.h"
#include "tools/dlg2dex/dlg_convert.h"
#include "tools/dlg2dex/drive_update.h"
#include "tools/dlg2dex/places.h"
#include "tools/dlg2dex/sdts_transfer.h"

namespace {

namespace fs = std::filesystem;
using test_support::insideOutlines;
using test_support::readLineFile;
using test_support::ReadRecord;
using test_support::TempDrives;

// Builds the path of a file in one quadrangle's folder under the "dlg" test data, such as
// dlg/concord-ma/RD01CATD.DDF.
fs::path testData(const std::string& folder, const std::string& file) {
  return test_support::testdataPath("dlg/" + folder + "/" + file);
}
// Each theme's transfer is opened through its catalogue module, so concord("RD") gives
// dlg/concord-ma/RD01CATD.DDF; billerica does the same for the neighbouring sheet.
fs::path concord(const std::string& theme) { return testData("concord-ma", theme + "01CATD.DDF"); }
fs::path billerica(const std::string& theme) { return testData("billerica-ma", theme + "01CATD.DDF"); }

// The outcome of one run. The status stays -1 until a run sets it; out and err hold everything the
// run wrote to each stream.
struct Run {
  int status = -1;
  std::string out, err;
};

// Runs dlg2dex in this process with the arguments in command-line order: "--drive" and the drive
// folder, then the extra options, then each transfer. For example, convert(root, {concord("RD")},
// {"--places", list}) passes "--drive root --places list .../RD01CATD.DDF". Both output streams
// are captured as strings.
Run convert(const fs::path& drive, const std::vector<fs::path>& transfers, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> arguments = {"--drive", drive.string()};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  for (const auto& t : transfers) arguments.push_back(t.string());
  std::ostringstream out, err;
  Run run;
  run.status = dlg::runDlg2dex(arguments, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Maps each regular file under root, by its path relative to root, to its whole contents.
// Comparing two snapshots checks names and bytes but ignores folders, so an empty folder left
// behind does not count as a change. A drive with no files gives an empty map.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = iso8211_builder::readFile(entry.path());
  return files;
}

// The folder, relative to the drive root, where the Concord sheet's map files are written.
const fs::path SHEET = fs::path("100K") / "MA" / "CONCORD";

// The Concord neatline in centimetres, SW, NW, NE, SE.
const mapdata::DexPoint NEATLINE[4] = {
    {30445685, 469393135}, {30484481, 470781214}, {31511658, 470753194}, {31474895, 469365123}};

// Projects p onto the line through a and b and clamps the parameter t to [0, 1], so the nearest
// point stays on the segment. For example, with a=(0,0), b=(10,0) and p=(15,3), t=1.5 is clamped
// to 1 and the distance is hypot(5,3), about 5.83.
double distanceToSegment(double px, double py, const mapdata::DexPoint& a, const mapdata::DexPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// Takes the smallest distance to the four edges; (i + 1) % 4 closes the outline from SE back to
// SW.
double distanceToNeatline(const mapdata::DexPoint& p) {
  double best = 1e18;
  for (int i = 0; i < 4; ++i) best = std::min(best, distanceToSegment(p.x, p.y, NEATLINE[i], NEATLINE[(i + 1) % 4]));
  return best;
}

// The first record's code, point count, end points and sides are exact values from a conversion of
// the real Concord road transfer.
TEST(Dlg2dex, ConvertsConcordRoadsWithKnownAnswers) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C'});
  const auto run = convert(drives.root('C'), {concord("RD")});
  ASSERT_EQ(run.status, 0) << run.err;

  const auto records = readLineFile(drives.root('C') / SHEET / "CONRDA01.DEX");
  ASSERT_EQ(records.size(), 3051u);
  const auto& first = records[0];
  EXPECT_EQ(first.header.code, 1700209);
  ASSERT_EQ(first.points.size(), 9u);
  EXPECT_EQ(first.points.front(), (mapdata::DexPoint{30544084, 470779528}));
  EXPECT_EQ(first.points.back(), (mapdata::DexPoint{30541417, 470765562}));
  EXPECT_EQ(first.header.sideA, 1);
  EXPECT_EQ(first.header.sideB, 1);

  // The lines beside the universe polygon are the neatline: every point lies on the sheet's edge.
  std::size_t onEdge = 0;
  // Each record has the same value on both sides. 1 means an inner line and 2 means a line beside
  // the universe polygon, which is the neatline. Only neatline records are checked against the
  // sheet's edge.
  for (const auto& r : records) {
    ASSERT_EQ(r.header.sideA, r.header.sideB);
    ASSERT_TRUE(r.header.sideA == 1 || r.header.sideA == 2);
    if (r.header.sideA != 2) continue;
    ++onEdge;
    EXPECT_EQ(r.header.code, 0);
    // The edges bow a little between the corners; 5 m covers that, and no inner line lies there.
    for (const auto& p : r.points) EXPECT_LT(distanceToNeatline(p), 500.0);
  }
  // The neatline is cut into 146 records in this transfer.
  EXPECT_EQ(onEdge, 146u);
}

TEST(Dlg2dex, RoadsCarryTheirFirstTwoRouteNumbersMostImportantFirst) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C'});
  ASSERT_EQ(convert(drives.root('C'), {concord("RD")}).status, 0);
  const auto records = readLineFile(drives.root('C') / SHEET / "CONRDA01.DEX");
  // The route-name table is filled by the program's own loader, which is given the DOS path of the
  // CONRDADM.DEX file that the conversion wrote on drive C.
  auto table = std::make_unique<mapdata::RouteNameTable>();
  ASSERT_TRUE(mapdata::loadRouteNames("c:\\100K\\MA\\CONCORD\\CONRDADM.DEX", 0, *table));
  // Looks up a route number in the table and takes its first entry as a C string, so an unused
  // number gives "".
  auto name = [&](std::int32_t number) { return std::string((*table)[static_cast<std::size_t>(number)][0].data()); };

  std::set<std::string> names;
  // Numbers 1 to 10 must hold ten distinct names, compared as a set so their order is not fixed.
  // Number 11 being empty shows there are exactly ten.
  for (int n = 1; n <= 10; ++n) names.insert(name(n));
  EXPECT_EQ(names, (std::set<std::string>{"I95", "US20", "S2", "S2A", "S4", "S62", "S117", "S126", "S128", "S225"}));
  EXPECT_EQ(name(11), "");

  // Line 222 points at SR 4, SR 225 and SR 62; two of them are kept.
  const auto& line222 = records[221].header;
  ASSERT_NE(line222.attribute1, 0);
  ASSERT_NE(line222.attribute2, 0);
  EXPECT_NE(line222.attribute1, line222.attribute2);
  for (const auto number : {line222.attribute1, line222.attribute2})
    EXPECT_TRUE(name(number) == "S4" || name(number) == "S225" || name(number) == "S62") << name(number);

  // Against the source: each line's route numbers name routes of its own references, the most
  // important first (interstate, then US, then state), and a second one whenever it has one.
  const auto transfer = dlg::readTransfer(concord("RD"));
  // The loop below pairs record i with transfer line i, so the conversion must keep one record per
  // line, in the source order.
  ASSERT_EQ(transfer.lines.size(), records.size());
  std::size_t twoRoutes = 0, interstates = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::set<std::string> own;
    // Collects the route names of this line's own attribute references. A reference without
    // ROUTE_NUMBER adds nothing, and a missing ROUTE_TYPE is passed as "".
    for (const auto& reference : transfer.lines[i].attributes)
      if (const auto number = transfer.attributeValue(reference, "ROUTE_NUMBER"))
        own.insert(dlg::routeName(*number, transfer.attributeValue(reference, "ROUTE_TYPE").value_or("")));
    const auto& h = records[i].header;
    SCOPED_TRACE("line " + std::to_string(i + 1));
    // attribute1 is set exactly when the line has at least one route, and attribute2 exactly when
    // it has two or more. Each set number must name one of the line's own routes.
    EXPECT_EQ(h.attribute1 != 0, !own.empty());
    EXPECT_EQ(h.attribute2 != 0, own.size() >= 2);
    if (h.attribute1 != 0) {
      EXPECT_EQ(own.count(name(h.attribute1)), 1u);
    }
    if (h.attribute2 != 0) {
      EXPECT_EQ(own.count(name(h.attribute2)), 1u);
    }
    // Importance order: if I95 is among the line's routes it comes first; otherwise US20 does.
    if (own.count("I95")) {
      ++interstates;
      EXPECT_EQ(name(h.attribute1), "I95");
    } else if (own.count("US20")) {
      EXPECT_EQ(name(h.attribute1), "US20");
    }
    if (own.size() >= 2) ++twoRoutes;
  }
  // 109 lines in this transfer have two or more distinct route names.
  EXPECT_EQ(twoRoutes, 109u);
  EXPECT_GT(interstates, 0u);
}

// Distance in centimetres from p to the nearest outline.
double shoreDistance(double x, double y, const std::vector<ReadRecord>& outlines) {
  double best = 1e18;
  for (const auto& r : outlines)
    for (std::size_t i = 1; i < r.points.size(); ++i) best = std::min(best, distanceToSegment(x, y, r.points[i - 1], r.points[i]));
  return best;
}

// Checks that every seed lies in the water and that no point around it lies markedly farther from
// the shore, as at the point of the area farthest from its outline. Returns the seeds checked.
std::size_t expectSeedsFarthestFromShore(const std::vector<ReadRecord>& areas) {
  // The first record without points splits the outlines from the seeds.
  const auto firstSeed = std::find_if(areas.begin(), areas.end(), [](const ReadRecord& r) { return r.header.pointCount == 0; });
  const std::vector<ReadRecord> outlines(areas.begin(), firstSeed);
  EXPECT_FALSE(outlines.empty());
  std::size_t seeds = 0;
  // The iterator and the counter advance together. Every record after the first seed must itself
  // be a seed of the first fill kind, found inside the outlines.
  for (auto seed = firstSeed; seed != areas.end(); ++seed, ++seeds) {
    EXPECT_EQ(seed->header.pointCount, 0);
    EXPECT_EQ(seed->header.sideA, 1);
    const mapdata::DexPoint p{seed->header.code, seed->header.attribute1};
    EXPECT_TRUE(insideOutlines(p, outlines)) << p.x << " " << p.y;
    // Points half way to the shore lie in the same water; none may be much farther from it.
    const double shore = shoreDistance(p.x, p.y, outlines);
    for (int k = 0; k < 8; ++k) {
      // Steps of a quarter of pi give probes at 0, 45, ... 315 degrees.
      const double angle = k * std::acos(-1.0) / 4;
      const double around = shoreDistance(p.x + shore / 2 * std::cos(angle), p.y + shore / 2 * std::sin(angle), outlines);
      EXPECT_LE(around, shore * 1.02 + 2) << "seed " << p.x << " " << p.y << " is " << shore / 100 << " m from the shore";
    }
  }
  return seeds;
}

// The first hydrography line is closed: it starts and ends at the same point.
TEST(Dlg2dex, HydrographyAndWaterAreas) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C'});
  ASSERT_EQ(convert(drives.root('C'), {concord("HY")}).status, 0);
  const auto lines = readLineFile(drives.root('C') / SHEET / "CONHYA01.DEX");
  ASSERT_EQ(lines.size(), 1104u);
  EXPECT_EQ(lines[0].header.code, 500200);
  ASSERT_EQ(lines[0].points.size(), 14u);
  EXPECT_EQ(lines[0].points.front(), lines[0].points.back());
  EXPECT_EQ(lines[0].points.front(), (mapdata::DexPoint{30556718, 470753584}));
  // Neatline lines carry no further code, so the drawing leaves them out.
  for (const auto& r : lines)
    if (r.header.sideA == 2) {
      // The OR is zero only when both further attributes are zero.
      EXPECT_EQ(r.header.attribute1 | r.header.attribute2, 0);
    }

  const auto areas = readLineFile(drives.root('C') / SHEET / "CONWAA01.DEX");
  // The same split of outlines from seeds as in expectSeedsFarthestFromShore.
  const auto firstSeed = std::find_if(areas.begin(), areas.end(), [](const ReadRecord& r) { return r.header.pointCount == 0; });
  const std::vector<ReadRecord> outlines(areas.begin(), firstSeed);
  // 285 lakes and ponds, 14 sewage ponds, 4 river areas and 1 reservoir; no marsh.
  EXPECT_EQ(expectSeedsFarthestFromShore(areas), 304u);
  // Outlines are hydrography lines: each one is also in the line file.
  std::set<std::pair<std::int32_t, std::int32_t>> starts;
  for (const auto& r : lines) starts.insert({r.points.front().x, r.points.front().y});
  for (const auto& r : outlines) EXPECT_EQ(starts.count({r.points.front().x, r.points.front().y}), 1u);
}

// The Concord themes and then the Billerica water transfer are converted in two separate runs onto
// one drive. The program's catalogue loader must then see two water maps and one map of each other
// Concord theme.
TEST(Dlg2dex, CatalogueOfTwoNeighbouringSheets) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C'});
  ASSERT_EQ(convert(drives.root('C'), {concord("HY"), concord("RD"), concord("RR"), concord("MT")}).status, 0);
  ASSERT_EQ(convert(drives.root('C'), {billerica("HY")}).status, 0);

  auto catalogue = std::make_unique<mapdata::MapCatalogue>();
  mapdata::loadMapCatalogue(*catalogue, 3);
  ASSERT_EQ(catalogue->catalogueCount[mapdata::CatalogueHy], 2);
  EXPECT_EQ(catalogue->catalogueCount[mapdata::CatalogueRd], 1);
  EXPECT_EQ(catalogue->catalogueCount[mapdata::CatalogueRr], 1);
  EXPECT_EQ(catalogue->catalogueCount[mapdata::CatalogueMt], 1);

  // Concord's water map is expected in the first slot and Billerica's in the second.
  const auto& concordHy = catalogue->waterCatalogue[0];
  const auto& billericaHy = catalogue->waterCatalogue[1];
  EXPECT_STREQ(concordHy.path.data(), "c:\\100K\\MA\\CONCORD\\CONHYA01.DEX");
  EXPECT_STREQ(billericaHy.path.data(), "c:\\100K\\MA\\BILLERIC\\BILHYA01.DEX");
  EXPECT_STREQ(catalogue->highwayCatalogue[0].path.data(), "c:\\100K\\MA\\CONCORD\\CONRDA01.DEX");
  EXPECT_EQ(concordHy.zone, 19);
  struct Corner {
    mapdata::GeoCorner actual;
    double latitude, longitude;
  };
  // Each sheet spans an eighth of a degree. Concord runs from 42.375 to 42.5 N and from 71.375 to
  // 71.25 W, and Billerica lies directly north of it, from 42.5 to 42.625 N.
  const Corner corners[] = {{concordHy.sw, 42.375, -71.375},   {concordHy.nw, 42.5, -71.375},
                            {concordHy.ne, 42.5, -71.25},      {concordHy.se, 42.375, -71.25},
                            {billericaHy.sw, 42.5, -71.375},   {billericaHy.ne, 42.625, -71.25},
                            {catalogue->highwayCatalogue[0].ne, 42.5, -71.25}};
  for (const auto& c : corners) {
    EXPECT_DOUBLE_EQ(c.actual.latitude, c.latitude);
    EXPECT_DOUBLE_EQ(c.actual.longitude, c.longitude);
  }
  // Neighbours share their corners exactly, as the edge matching between zones needs.
  EXPECT_EQ(billericaHy.sw.latitude, concordHy.nw.latitude);
  EXPECT_EQ(billericaHy.sw.longitude, concordHy.nw.longitude);
  // The UTM corners are the neatline's, in centimetres, northing first.
  const mapdata::UtmCorner utm[4] = {concordHy.swUtm, concordHy.nwUtm, concordHy.neUtm, concordHy.seUtm};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(utm[i].easting, NEATLINE[i].x);
    EXPECT_EQ(utm[i].northing, NEATLINE[i].y);
  }

  // Every file that the drawing derives from a catalogue path is there.
  for (const auto& record : {catalogue->waterCatalogue[0], catalogue->waterCatalogue[1]}) {
    std::string path = record.path.data();
    ASSERT_LE(path.size(), mapdata::CATALOGUE_PATH_USED);
    EXPECT_EQ(path.find("HY"), path.size() - 9);
    EXPECT_TRUE(platform::resolveDosPath(path).has_value() && fs::exists(*platform::resolveDosPath(path))) << path;
    path.replace(path.find("HY"), 2, "WA");
    EXPECT_TRUE(fs::exists(*platform::resolveDosPath(path))) << path;
  }
  // In "CONRDA01.DEX", dot - 5 is the layer code and dot - 2 is the "01" number. So "RD" with "DM"
  // gives CONRDADM.DEX, the route names, and "MS" with "XX" gives CONMSAXX.DEX, the place names.
  std::string road = catalogue->highwayCatalogue[0].path.data();
  const std::size_t dot = road.rfind('.');
  for (const auto& [layer, suffix] : {std::pair{"RD", "DM"}, std::pair{"MS", "XX"}}) {
    std::string derived = road;
    derived.replace(dot - 5, 2, layer);
    derived.replace(dot - 2, 2, suffix);
    EXPECT_TRUE(fs::exists(*platform::resolveDosPath(derived))) << derived;
  }
}

// A drive converted from the water transfer alone: the program finds all four catalogues, with
// no maps of the other layers, and every pond's seed lies where it is widest.
TEST(Dlg2dex, OneLayerDriveIsUsable) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C'});
  ASSERT_EQ(convert(drives.root('C'), {testData("westford-ma", "HY01CATD.DDF")}).status, 0);
  // The log is cleared first, so an empty log afterwards means loading the catalogue raised no
  // message.
  platform::clearMessageLog();
  auto catalogue = std::make_unique<mapdata::MapCatalogue>();
  mapdata::loadMapCatalogue(*catalogue, 3);
  EXPECT_TRUE(platform::messageLog().empty());
  // Only the first of the six catalogue counts is 1. Even so, the catalogue files of all four
  // layers exist, most of them with no record.
  EXPECT_EQ(catalogue->catalogueCount, (std::array<std::int32_t, 6>{1, 0, 0, 0, 0, 0}));
  for (std::string_view layer : {"HY", "MT", "RD", "RR"})
    EXPECT_TRUE(fs::exists(drives.root('C') / "100K" / ("MAP" + std::string(layer) + "XXX.DEX"))) << layer;

  const auto areas = readLineFile(drives.root('C') / "100K" / "MA" / "WESTFORD" / "WESWAA01.DEX");
  EXPECT_GT(expectSeedsFarthestFromShore(areas), 0u);
}

// Converting the same four transfers again must leave every file byte for byte as before, with no
// duplicate records. The catalogues still count two water maps and one road map.
TEST(Dlg2dex, ConvertingASheetAgainReplacesItsRecords) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C'});
  const std::vector<fs::path> all = {concord("HY"), concord("RD"), concord("RR"), concord("MT")};
  ASSERT_EQ(convert(drives.root('C'), all).status, 0);
  ASSERT_EQ(convert(drives.root('C'), {billerica("HY")}).status, 0);
  const auto before = snapshot(drives.root('C'));
  ASSERT_EQ(convert(drives.root('C'), all).status, 0);
  EXPECT_EQ(snapshot(drives.root('C')), before);

  auto catalogue = std::make_unique<mapdata::MapCatalogue>();
  mapdata::loadMapCatalogue(*catalogue, 3);
  EXPECT_EQ(catalogue->catalogueCount[mapdata::CatalogueHy], 2);
  EXPECT_EQ(catalogue->catalogueCount[mapdata::CatalogueRd], 1);
}

// The folders are made in lower case first. The files must go into them rather than into new
// "100K\\MA\\CONCORD" folders, which a case-sensitive file system would let exist side by side.
TEST(Dlg2dex, FolderNamesAreFoundWhateverTheirCase) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C'});
  drives.makeFolder("c:\\100k\\ma\\concord");
  ASSERT_EQ(convert(drives.root('C'), {concord("RR")}).status, 0);
  EXPECT_TRUE(fs::exists(drives.root('C') / "100k" / "ma" / "concord" / "CONRRA01.DEX"));
  EXPECT_FALSE(fs::exists(drives.root('C') / "100K"));
}

// An eighth-degree sheet in UTM zone 19 with corners SW, NW, NE, SE. For example, south 42.375 and
// west -71.375 give an NE corner of (42.5, -71.25).
dlg::SheetFrame frame(const std::string& quad, const std::string& state, double south, double west) {
  dlg::SheetFrame sheet;
  sheet.quadName = quad;
  sheet.state = state;
  sheet.zone = 19;
  sheet.geographic = {dlg::GeoPoint{south, west}, dlg::GeoPoint{south + 0.125, west}, dlg::GeoPoint{south + 0.125, west + 0.125},
                      dlg::GeoPoint{south, west + 0.125}};
  return sheet;
}

// In these cases the folder holds the quad name without spaces, cut to 8 characters, and the
// prefix is its first three. An H followed by Y becomes "H_", so no "HY" appears before the layer
// code. A missing state becomes "XX", and a one-letter name is padded to "OXX".
TEST(SheetNames, FoldersPrefixesAndLetters) {
  struct Case {
    std::string quad, state, folder, prefix;
  };
  const Case cases[] = {{"CONCORD", "MA", "100K\\MA\\CONCORD", "CON"},
                        {"BILLERICA", "MA", "100K\\MA\\BILLERIC", "BIL"},
                        {"ANACAPA ISLAND", "CA", "100K\\CA\\ANACAPAI", "ANA"},
                        {"WHYTEVILLE", "VA", "100K\\VA\\WH_TEVIL", "WH_"},
                        {"SHY", "NY", "100K\\NY\\SH_", "SH_"},
                        {"O", "", "100K\\XX\\O", "OXX"}};
  // Against an empty catalogue every sheet gets the letter A.
  dlg::DriveCatalogue empty;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quad);
    const auto names = dlg::chooseSheetNames(empty, frame(c.quad, c.state, 42.0, -71.0));
    EXPECT_EQ(names.folder, c.folder);
    EXPECT_EQ(names.prefix, c.prefix);
    EXPECT_EQ(names.letter, 'A');
    const std::string hy = names.cataloguePath("HY", dlg::MAP_SUFFIX);
    EXPECT_EQ(hy.find("HY"), hy.size() - 9) << hy;  // the layer code is the first "HY"
    EXPECT_LE(hy.size(), mapdata::CATALOGUE_PATH_USED);
  }

  // Two sheets of one prefix get different letters, since the drawing groups road maps by their
  // first six characters; a sheet converted again keeps its letter.
  dlg::DriveCatalogue catalogue;
  const auto ma = frame("CONCORD", "MA", 42.375, -71.375);
  const auto nh = frame("CONCORD", "NH", 43.125, -71.625);
  const auto maNames = dlg::chooseSheetNames(catalogue, ma);
  dlg::putSheetRecord(catalogue, "RD", ma, maNames);
  const auto nhNames = dlg::chooseSheetNames(catalogue, nh);
  EXPECT_EQ(nhNames.letter, 'B');
  EXPECT_EQ(nhNames.baseName("RD", dlg::MAP_SUFFIX), "CONRDB01");
  dlg::putSheetRecord(catalogue, "HY", nh, nhNames);
  EXPECT_EQ(dlg::chooseSheetNames(catalogue, ma).letter, 'A');
  EXPECT_EQ(dlg::chooseSheetNames(catalogue, nh).letter, 'B');
}

// The quad names run AAXVIL, ABXVIL, ... and each sheet is an eighth of a degree further north, so
// the 125 sheets are distinct. The sheet with i = 7 is AHXVIL, at 30.875 N; recording it again
// replaces its record, so the count stays 125. A new 126th sheet throws DriveError.
TEST(SheetNames, CatalogueHoldsAtMost125Maps) {
  dlg::DriveCatalogue catalogue;
  for (int i = 0; i < 125; ++i) {
    const std::string quad = {static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26), 'X', 'V', 'I', 'L'};
    const auto sheet = frame(quad, "MA", 30.0 + 0.125 * i, -71.0);
    dlg::putSheetRecord(catalogue, "RR", sheet, dlg::chooseSheetNames(catalogue, sheet));
  }
  const auto again = frame("AHXVIL", "MA", 30.0 + 0.125 * 7, -71.0);
  dlg::putSheetRecord(catalogue, "RR", again, dlg::chooseSheetNames(catalogue, again));  // a replacement fits
  EXPECT_EQ(catalogue.rr.size(), 125u);
  const auto extra = frame("EXTRA", "MA", 20.0, -71.0);
  EXPECT_THROW(dlg::putSheetRecord(catalogue, "RR", extra, dlg::chooseSheetNames(catalogue, extra)), dlg::DriveError);
}

TEST(RouteNames, BuiltFromNumberAndType) {
  struct Case {
    const char* number;
    const char* type;
    const char* name;
  };
  const Case cases[] = {{"SR 62", "", "S62"},        {"I 95", "", "I95"},           {"US 20", "", "US20"},
                        {"SR 2A", "", "S2A"},        {"95", "INTERSTATE", "I95"},   {"20", "US", "US20"},
                        {"128", "STATE", "S128"},    {"CR 12", "", "C12"},          {"I-495", "", "I495"},
                        {"US 1", "BUSINESS", "US1B"}, {"SR 1234567", "", "S123456"}, {"   ", "", ""},
                        {"TR 7", "", "TR7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(dlg::routeName(c.number, c.type), c.name);
  }
}

// A small transfer built in memory: the Concord neatline, a universe polygon and one inner
// polygon per test.
dlg::SdtsTransfer syntheticTransfer(const std::string& theme) {
  dlg::SdtsTransfer t;
  t.catalogPath = "XX01CATD.DDF";
  t.theme = theme;
  t.title = "TESTVILLE, MA / TEST";
  t.referenceSystem = "UTM";
  t.zone = 19;
  for (const auto& p : NEATLINE) t.neatlinePoints.push_back(dlg::SdtsPoint{"NP01", 1, "NP", {}, {}, {p.x / 100.0, p.y / 100.0}});
  t.polygons.push_back(dlg::SdtsPolygon{"PC01", 1, "PW", {}});
  return t;
}

// Both sides default to polygon 2 of module PC01, which makes an inner line.
dlg::SdtsLine line(long long rcid, std::vector<dlg::SpatialPoint> points, long long left = 2, long long right = 2,
                   std::vector<dlg::ModuleReference> attributes = {}) {
  dlg::SdtsLine l;
  l.rcid = rcid;
  l.points = std::move(points);
  l.leftPolygon = {"PC01", left};
  l.rightPolygon = {"PC01", right};
  l.attributes = std::move(attributes);
  return l;
}

TEST(Conversion, LongLinesAreCutIntoPiecesThatShareEndPoints) {
  auto t = syntheticTransfer("RR");
  std::vector<dlg::SpatialPoint> points;
  for (int i = 0; i < 13000; ++i) points.push_back({306000.0 + i * 0.01, 4700000.0});
  t.lines.push_back(line(1, points));
  t.lines.push_back(line(2, {}));
  t.lines.push_back(line(3, {{306000.0, 4700000.0}, {306001.0, 4700001.0}}, 1, 2, {{"ARRF", 99}}));
  const auto result = dlg::convertTransfer(t);
  const auto& records = result.layers.at(0).records;
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].points.size(), 6000u);
  EXPECT_EQ(records[1].points.size(), 6000u);
  EXPECT_EQ(records[2].points.size(), 13000u - 5999u - 5999u);
  EXPECT_EQ(records[0].points.back(), records[1].points.front());
  EXPECT_EQ(records[1].points.back(), records[2].points.front());
  EXPECT_EQ(records[2].points.back(), (dlg::CentimetrePoint{30612999, 470000000}));
  EXPECT_EQ(records[3].sideA, dlg::SIDE_NEATLINE);  // beside the universe polygon
  EXPECT_EQ(records[0].sideA, dlg::SIDE_INSIDE);
  EXPECT_EQ(result.notes.size(), 2u);  // the empty line, the reference to a missing record
}

// The first feature code of a line becomes its code and the second becomes attribute1. Leading
// zeros are dropped, so "0500412" gives 500412. A code that is not a number, such as "050x", makes
// the whole conversion throw.
TEST(Conversion, FurtherFeatureCodesOutsideRoads) {
  auto t = syntheticTransfer("HY");
  dlg::AttributeModule module;
  module.name = "AHYF";
  module.labels = {"ENTITY_LABEL"};
  module.add(1, {"0500412"});
  module.add(2, {"0500610"});
  module.add(3, {"050x"});
  t.attributeModules["AHYF"] = module;
  t.lines.push_back(line(1, {{306000, 4700000}, {306100, 4700000}}, 2, 2, {{"AHYF", 1}, {"AHYF", 2}}));
  const auto result = dlg::convertTransfer(t);
  const auto& r = result.layers.at(0).records.at(0);
  EXPECT_EQ(r.code, 500412);
  EXPECT_EQ(r.attribute1, 500610);
  EXPECT_EQ(r.attribute2, 0);

  t.lines.push_back(line(2, {{306000, 4700000}, {306100, 4700000}}, 2, 2, {{"AHYF", 3}}));
  EXPECT_THROW(dlg::convertTransfer(t), dlg::ConversionError);
}

TEST(Conversion, WaterBodyWithAnIslandIsSeededInTheWater) {
  auto t = syntheticTransfer("HY");
  dlg::AttributeModule module;
  module.name = "AHYF";
  module.labels = {"ENTITY_LABEL"};
  module.add(1, {"0500421"});
  module.add(2, {"0500111"});
  t.attributeModules["AHYF"] = module;
  t.polygons.push_back(dlg::SdtsPolygon{"PC01", 2, "PC", {}});
  t.polygons.push_back(dlg::SdtsPolygon{"PC01", 3, "PC", {{"AHYF", 1}}});  // the lake
  t.polygons.push_back(dlg::SdtsPolygon{"PC01", 4, "PC", {}});             // its island
  t.polygons.push_back(dlg::SdtsPolygon{"PC01", 5, "PC", {{"AHYF", 2}}});  // a marsh
  const double x = 306000, y = 4700000;
  // The lake is a 1000 m square with a 900 m island in it: the water is a thin frame.
  t.lines.push_back(line(1, {{x, y}, {x + 1000, y}, {x + 1000, y + 1000}, {x, y + 1000}, {x, y}}, 3, 2));
  t.lines.push_back(line(2, {{x + 50, y + 50}, {x + 950, y + 50}, {x + 950, y + 950}, {x + 50, y + 950}, {x + 50, y + 50}}, 4, 3));
  t.lines.push_back(line(3, {{x + 2000, y}, {x + 2100, y}, {x + 2100, y + 100}, {x + 2000, y}}, 5, 2));
  t.lines.push_back(line(4, {{x + 10, y + 10}, {x + 20, y + 20}}, 3, 3));  // inside the lake, no boundary
  const auto result = dlg::convertTransfer(t);
  ASSERT_EQ(result.layers.size(), 2u);
  const auto& areas = result.layers[1];
  EXPECT_EQ(areas.layer, "WA");
  ASSERT_EQ(areas.records.size(), 3u);  // two outlines, one seed
  EXPECT_FALSE(areas.records[0].points.empty());
  EXPECT_FALSE(areas.records[1].points.empty());
  const auto& seed = areas.records[2];
  ASSERT_TRUE(seed.points.empty());
  EXPECT_EQ(seed.sideA, dlg::SEED_FILL);
  const double sx = seed.code / 100.0 - x, sy = seed.attribute1 / 100.0 - y;
  const bool inFrame = sx > 0 && sx < 1000 && sy > 0 && sy < 1000 && !(sx > 50 && sx < 950 && sy > 50 && sy < 950);
  EXPECT_TRUE(inFrame) << sx << " " << sy;
}

// The square's point lies within 1 m of its centre. In the U it lies in an arm, not in the notch,
// and two open pieces that meet end to end make one square. No rings, or a single two-point piece,
// give false.
TEST(Conversion, InteriorPointOfShapes) {
  using Ring = std::vector<dlg::UtmPoint>;
  const Ring square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  dlg::UtmPoint p;
  ASSERT_TRUE(dlg::interiorPoint({square}, p));
  EXPECT_NEAR(p.easting, 5, 1.0);
  EXPECT_NEAR(p.northing, 5, 1.0);

  // A U: the point lies in one of the arms, not in the notch between them.
  const Ring u = {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}, {0, 0}};
  ASSERT_TRUE(dlg::interiorPoint({u}, p));
  EXPECT_FALSE(p.easting > 10 && p.easting < 20 && p.northing > 10);
  EXPECT_TRUE(p.easting > 0 && p.easting < 30 && p.northing > 0 && p.northing < 30);

  // The boundary may come in pieces, as the lines of a polygon do.
  const std::vector<Ring> pieces = {{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}};
  ASSERT_TRUE(dlg::interiorPoint(pieces, p));
  EXPECT_TRUE(p.easting > 0 && p.easting < 10 && p.northing > 0 && p.northing < 10);

  EXPECT_FALSE(dlg::interiorPoint({}, p));
  EXPECT_FALSE(dlg::interiorPoint({{{0, 0}, {10, 0}}}, p));
}

// Distance from a point to the nearest segment of the rings.
double clearance(const std::vector<std::vector<dlg::UtmPoint>>& rings, const dlg::UtmPoint& p) {
  double best = 1e18;
  for (const auto& ring : rings)
    for (std::size_t i = 1; i < ring.size(); ++i) {
      const mapdata::DexPoint a{static_cast<std::int32_t>(ring[i - 1].easting * 100), static_cast<std::int32_t>(ring[i - 1].northing * 100)};
      const mapdata::DexPoint b{static_cast<std::int32_t>(ring[i].easting * 100), static_cast<std::int32_t>(ring[i].northing * 100)};
      best = std::min(best, distanceToSegment(p.easting * 100, p.northing * 100, a, b) / 100);
    }
  return best;
}

// The seed is the point farthest from the shore, which the drawing's fill test needs most where a
// pond is small or has a long arm.
TEST(Conversion, SeedIsThePointFarthestFromTheShore) {
  using Ring = std::vector<dlg::UtmPoint>;
  // A round pond of 29 m radius with an 8 m wide channel 2 km long leaving it eastward.
  Ring pond;
  const double pi = std::acos(-1.0);
  const double channel = std::asin(4.0 / 29.0);
  for (int i = 0; i <= 128; ++i) {
    const double a = channel + (2 * pi - 2 * channel) * i / 128;
    pond.push_back({29 * std::cos(a), 29 * std::sin(a)});
  }
  pond.push_back({2000, -4});
  pond.push_back({2000, 4});
  pond.push_back(pond.front());
  const Ring triangle = {{0, 0}, {100, 0}, {0, 100}, {0, 0}};
  const Ring l = {{0, 0}, {300, 0}, {300, 40}, {40, 40}, {40, 300}, {0, 300}, {0, 0}};
  struct Case {
    const char* what;
    Ring ring;
    dlg::UtmPoint pole;
    double radius;
  };
  const double incentre = (200 - std::hypot(100, 100)) / 2;
  const Case cases[] = {
      {"a pond with a long channel", pond, {0, 0}, 29 * std::cos(pi / 128)},
      {"a triangle", triangle, {incentre, incentre}, incentre},
      {"an L", l, {20, 20}, 20},
  };
  // The seed's clearance must reach 98% of the expected radius, and its position must lie within
  // 5% of the radius from the expected point.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dlg::UtmPoint p;
    ASSERT_TRUE(dlg::interiorPoint({c.ring}, p));
    EXPECT_GE(clearance({c.ring}, p), c.radius * 0.98);
    if (std::string(c.what) != "an L") {  // the L's widest places form a whole stretch
      EXPECT_NEAR(p.easting, c.pole.easting, c.radius * 0.05);
      EXPECT_NEAR(p.northing, c.pole.northing, c.radius * 0.05);
    }
  }
}

TEST(Conversion, LineFarOffTheSheetIsRefusedNamingItsRecord) {
  auto t = syntheticTransfer("RR");
  t.catalogPath = fs::path("somewhere") / "westford-ma" / "RR01CATD.DDF";
  // Lines may stray a little past the neatline, as digitized sheets do.
  t.lines.push_back(line(1, {{304456.85 - 3, 4693931.35}, {306000, 4700000}}));
  t.lines.back().module = "LE01";
  EXPECT_NO_THROW(dlg::convertTransfer(t));
  t.lines.push_back(line(7, {{306000, 4700000}, {306000 + 700000, 4700000}, {306100, 4700000}}));
  t.lines.back().module = "LE01";
  try {
    dlg::convertTransfer(t);
    FAIL() << "the line 700 km east was accepted";
  } catch (const dlg::ConversionError& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("westford-ma/RR01CATD.DDF: ", 0), 0u) << message;
    EXPECT_NE(message.find("record 7 of module LE01: point 2"), std::string::npos) << message;
    EXPECT_NE(message.find("outside the neatline"), std::string::npos) << message;
  }
}

// Lines starting with '#' and blank lines are skipped, and spaces around fields and a trailing CR
// are dropped. A quoted name may hold a comma, and an over-long name is cut to MAX_PLACE_NAME
// bytes.
TEST(Places, ParsedFromTheList) {
  const auto places = dlg::parsePlaces(
      "# category, name, latitude, longitude\n"
      "10, Concord, 42.4604, -71.3489\n"
      "\n"
      "  12 ,\"Walden Pond State Reservation, Visitor Center\", 42.4383,-71.3353\r\n"
      "99,An exceptionally long place name that does not fit in fifty bytes at all,42.4,-71.3",
      "places.txt");
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].category, 10);
  EXPECT_EQ(places[0].name, "Concord");
  EXPECT_DOUBLE_EQ(places[0].latitude, 42.4604);
  EXPECT_DOUBLE_EQ(places[0].longitude, -71.3489);
  EXPECT_EQ(places[1].name, "Walden Pond State Reservation, Visitor Center");
  EXPECT_EQ(places[2].name.size(), dlg::MAX_PLACE_NAME);

  for (const char* bad : {"Concord, 42.46, -71.35", "x, Concord, 42.46, -71.35", "10, , 42.46, -71.35",
                          "10, Concord, 91, -71.35", "10, Concord, 42.46, west"}) {
    SCOPED_TRACE(bad);
    try {
      dlg::parsePlaces(std::string("1, ok, 42, -71\n") + bad, "places.txt");
      ADD_FAILURE() << "accepted";
    } catch (const dlg::PlacesError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("places.txt:2: ", 0), 0u) << error.what();
    }
  }
}

// Billerica, at 42.5584 N, lies north of Concord's 42.5 edge, so the file holds two records, and
// the second one is Walden Pond. Its northing and easting must equal the geodesy library's first
// UTM entry.
TEST(Places, WrittenForTheSheetAndKeptWhenRoadsAreConvertedAgain) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C'});
  const auto list = drives.write("c:\\places.txt",
                                 "10, Concord, 42.4604, -71.3489\n"
                                 "12, Walden Pond, 42.4383, -71.3353\n"
                                 "10, Billerica, 42.5584, -71.2689\n");
  ASSERT_EQ(convert(drives.root('C'), {concord("RD")}, {"--places", list.string()}).status, 0);
  const auto placeFile = drives.root('C') / SHEET / "CONMSAXX.DEX";
  const std::string bytes = iso8211_builder::readFile(placeFile);
  ASSERT_EQ(bytes.size(), 2 * mapdata::PLACE_NAME_RECORD_SIZE);
  const auto walden = mapdata::decodePlaceNameRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()) + mapdata::PLACE_NAME_RECORD_SIZE);
  EXPECT_EQ(walden.category, 12);
  EXPECT_STREQ(walden.name.data(), "Walden Pond");
  const auto utm = geodesy::utmFromGeographic(42.4383, -71.3353).entry[0];
  EXPECT_EQ(utm.zone, 19);
  EXPECT_DOUBLE_EQ(walden.northing, utm.northing);
  EXPECT_DOUBLE_EQ(walden.easting, utm.easting);

  // Converting the roads again without --places leaves the place file's bytes as they were.
  ASSERT_EQ(convert(drives.root('C'), {concord("RD")}).status, 0);
  EXPECT_EQ(iso8211_builder::readFile(placeFile), bytes);

  // A fresh drive converted without a place list still gets the place file, with no record in it.
  TempDrives fresh({'D'});
  ASSERT_EQ(convert(fresh.root('D'), {concord("RD")}).status, 0);
  EXPECT_TRUE(fs::exists(fresh.root('D') / SHEET / "CONMSAXX.DEX"));
  EXPECT_EQ(fs::file_size(fresh.root('D') / SHEET / "CONMSAXX.DEX"), 0u);
}

// Both transfers are skipped with a note on standard output, and the run still succeeds. No file
// at all, not even an empty catalogue, is written.
TEST(Dlg2dex, BoundariesAndContoursAreSkipped) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C'});
  const auto run = convert(drives.root('C'), {concord("BD"), billerica("HP")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("BD01CATD.DDF: boundaries (BD) are not drawn on 100K maps; skipped"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("HP01CATD.DDF: contours (HP) are not drawn on 100K maps; skipped"), std::string::npos) << run.out;
  EXPECT_TRUE(snapshot(drives.root('C')).empty());
}

// A copy of a Concord transfer in a folder of the test, to damage.
fs::path copyTransfer(const fs::path& folder, const std::string& theme) {
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(concord(theme).parent_path()))
    if (entry.path().filename().string().rfind(theme + "01", 0) == 0)
      fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
  return folder / (theme + "01CATD.DDF");
}

// The damaged inputs are: a transfer without its ARDM module, one whose LE01 module is cut to
// 300000 bytes, 3000 bytes of a single repeated byte, a catalogue built with the ISO 8211 builder
// that names theme VG, and a place list whose second line has a latitude that is not a number.
// Each case must exit with 1, put a "dlg2dex: " message on standard error and leave the drive's
// files exactly as before.
TEST(Dlg2dex, BadInputLeavesTheDriveAsItWas) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C', 'D'});
  const fs::path drive = drives.root('C');
  const fs::path work = drives.root('D');
  ASSERT_EQ(convert(drive, {concord("HY"), concord("RD")}).status, 0);

  const auto missing = copyTransfer(work / "missing", "RD");
  fs::remove(work / "missing" / "RD01ARDM.DDF");
  const auto truncated = copyTransfer(work / "truncated", "RD");
  const auto lines = iso8211_builder::readFile(work / "truncated" / "RD01LE01.DDF");
  iso8211_builder::writeFile(work / "truncated" / "RD01LE01.DDF", lines.substr(0, 300000));
  const auto garbage = work / "XX01CATD.DDF";
  iso8211_builder::writeFile(garbage, std::string(3000, '\x7f'));
  using namespace iso8211_builder;
  const auto vegetation = work / "VG01CATD.DDF";
  writeFile(vegetation, descriptiveRecord("VG01CATD", {{"CATD", "1600;&", "CATALOG/DIRECTORY", "MODN!RCID!NAME!TYPE!FILE!EXTR!MVER", "(A,I,5A)"}}) +
                            dataRecord({{"0001", "1"},
                                        {"CATD", std::string("CATD") + UT + "1" + UT + "AVGF" + UT + "Attribute Primary" + UT +
                                                     "VG01AVGF.DDF" + UT + "N" + UT}}));
  const auto badPlaces = drives.write("d:\\places.txt", "10, Concord, 42.46, -71.35\n10, Nowhere, north, -71\n");

  struct Case {
    const char* what;
    std::vector<fs::path> transfers;
    std::vector<std::string> extra;
    std::string message;
  };
  const Case cases[] = {
      {"a missing module", {missing}, {}, "missing/RD01CATD.DDF: module ARDM is missing"},
      {"a truncated module", {truncated}, {}, "truncated/RD01LE01.DDF"},
      {"a file that is not ISO 8211", {garbage}, {}, "XX01CATD.DDF"},
      {"an unknown theme", {vegetation}, {}, "theme 'VG'"},
      {"two quadrangles", {concord("RR"), billerica("HY")}, {}, "billerica-ma/HY01CATD.DDF: it covers another quadrangle than concord-ma/RR01CATD.DDF"},
      {"one theme twice", {concord("RR"), concord("RR")}, {}, "a second RR"},
      {"a bad places list", {concord("RD")}, {"--places", badPlaces.string()}, "places.txt:2:"},
      {"a missing places list", {concord("RD")}, {"--places", (work / "none.txt").string()}, "none.txt: no such file"},
      {"a folder as places list", {concord("RD")}, {"--places", work.string()}, "no such file"},
      {"good and bad together", {concord("MT"), missing}, {}, "RD01ARDM.DDF"},
  };
  const auto before = snapshot(drive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = convert(drive, c.transfers, c.extra);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("dlg2dex: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(snapshot(drive), before);
  }
}

// A drive that fills up, fails or turns read-only at any file of a conversion: dlg2dex fails
// naming the file and why, and the drive is exactly as it was, with no piece of a map file,
// catalogue or temporary file left on it.
TEST(Dlg2dex, AWriteFaultAtAnyFileLeavesTheDriveAsItWas) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  using platform::FileCall;
  TempDrives drives({'C'});
  const fs::path drive = drives.root('C');
  ASSERT_EQ(convert(drive, {billerica("HY")}).status, 0);
  const auto before = snapshot(drive);
  const std::vector<fs::path> transfers = {concord("HY"), concord("RR")};

  test_support::FileFaults faults;
  ASSERT_EQ(convert(drive, transfers).status, 0);  // to count the files a conversion writes
  const int writes = faults.count(FileCall::Write);
  const int opens = faults.count(FileCall::Open);
  ASSERT_GE(writes, 4);  // the map files and the catalogues that are not empty
  fs::remove_all(drive);
  fs::create_directories(drive);
  ASSERT_EQ(convert(drive, {billerica("HY")}).status, 0);
  ASSERT_EQ(snapshot(drive), before);

  struct Fault {
    FileCall kind;
    int calls;
    int error;
  };
  // Every n from 1 to the counted number of calls is tried for both kinds of fault.
  for (const Fault& fault : {Fault{FileCall::Write, writes, ENOSPC}, Fault{FileCall::Open, opens, EROFS}}) {
    for (int n = 1; n <= fault.calls; ++n) {
      SCOPED_TRACE(std::string(fault.kind == FileCall::Write ? "write " : "open ") + std::to_string(n));
      faults.reset();
      faults.failAt(fault.kind, n, fault.error);
      const auto run = convert(drive, transfers);
      // A run may still succeed only when the failed open was not a write to the drive. Since it
      // then wrote the maps, the drive is rebuilt before the next n.
      if (run.status == 0) {
        // An open that is no write of the drive's (a transfer read as it is converted).
        EXPECT_EQ(fault.kind, FileCall::Open);
        fs::remove_all(drive);
        fs::create_directories(drive);
        ASSERT_EQ(convert(drive, {billerica("HY")}).status, 0);
        continue;
      }
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(": cannot be written (" + std::string(std::strerror(fault.error)) + ")"), std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find(drive.string()), std::string::npos) << "the message names the file: " << run.err;
      EXPECT_EQ(snapshot(drive), before);
    }
  }
}

// Drive C holds a damaged terrain catalogue and drive D a road catalogue with 125 other maps at
// quarter-degree steps. A road conversion on D must fail naming the limit and leave D's files
// unchanged.
TEST(Dlg2dex, DamagedOrFullCatalogueIsRefused) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C', 'D'});
  // A catalogue that is not a whole number of records, on any layer, stops the run.
  drives.write("c:\\100K\\MAPMTXXX.DEX", std::string(100, 'x'));
  // A catalogue of 125 other maps cannot take one more: the program would refuse them all.
  dexgen::CatalogueFileWriter full;
  for (int i = 0; i < 125; ++i)
    full.map(dexgen::catalogueRecord("c:\\100K\\MA\\S" + std::to_string(i) + "\\SRDA01.DEX", 19, {20.0 + 0.25 * i, -71.0},
                                     {20.25 + 0.25 * i, -71.0}, {20.25 + 0.25 * i, -70.75}, {20.0 + 0.25 * i, -70.75}));
  drives.write("d:\\100K\\MAPRDXXX.DEX", std::string(full.bytes.begin(), full.bytes.end()));
  const auto damagedBefore = snapshot(drives.root('C'));
  const auto fullBefore = snapshot(drives.root('D'));

  auto run = convert(drives.root('C'), {concord("RR")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("MAPMTXXX.DEX"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("partial record"), std::string::npos) << run.err;
  EXPECT_EQ(snapshot(drives.root('C')), damagedBefore);

  run = convert(drives.root('D'), {concord("RD")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("at most 125"), std::string::npos) << run.err;
  EXPECT_EQ(snapshot(drives.root('D')), fullBefore);
  // Other layers still have room.
  EXPECT_EQ(convert(drives.root('D'), {concord("RR")}).status, 0);
}

// Runs the built program through the shell, with each argument in single quotes and both streams
// sent to files in a temporary folder named after this process. The status is the exit code, or -1
// if the program did not exit normally. The folder is removed after both files are read.
Run runProgram(const std::vector<std::string>& arguments) {
  const auto folder = fs::temp_directory_path() / ("dlg2dex_run_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::string command = std::string("'") + DLG2DEX_PATH + "'";
  for (const auto& a : arguments) command += " '" + a + "'";
  command += " >'" + (folder / "out").string() + "' 2>'" + (folder / "err").string() + "'";
  const int raw = std::system(command.c_str());
  Run run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = iso8211_builder::readFile(folder / "out");
  run.err = iso8211_builder::readFile(folder / "err");
  fs::remove_all(folder);
  return run;
}

// With no arguments the program exits with 2 and prints its usage text. An absent drive folder
// gives 1. A railroad transfer with a boundary transfer gives 0, a skip note and 41 railroad
// records. A file that is not a transfer gives 1 and names that file.
TEST(Dlg2dexProgram, ExitStatusAndMessages) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C'});
  const std::string drive = drives.root('C').string();
  auto run = runProgram({});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(dlg::USAGE_TEXT), std::string::npos) << run.err;

  run = runProgram({"--drive", drive + "/absent", concord("RR").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no such folder"), std::string::npos) << run.err;

  run = runProgram({"--drive", drive, concord("RR").string(), concord("BD").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("skipped"), std::string::npos);
  EXPECT_NE(run.out.find("CONRRA01.DEX"), std::string::npos) << run.out;
  EXPECT_EQ(readLineFile(drives.root('C') / SHEET / "CONRRA01.DEX").size(), 41u);

  run = runProgram({"--drive", drive, testData("concord-ma", "README").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("README"), std::string::npos) << run.err;
}

}  // namespace
