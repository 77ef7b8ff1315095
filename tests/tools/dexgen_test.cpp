// dexgen: the text form, the writers behind it, and the program, read back with the program's
// own readers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "mapdata/catalogue.h"
#include "mapdata/dex_reader.h"
#include "mapdata/place_names.h"
#include "platform/message_box.h"
#include "tests/support/dex_fixtures.h"
#include "tests/support/process.h"
#include "tests/support/temp_drive.h"
#include "tests/support/temp_profile.h"
#include "tools/dexgen/text_format.h"

using dexgen::FileKind;
using test_support::fieldText;
using test_support::points;

namespace {

dexgen::Bytes onlyFile(std::string_view description, FileKind kind) {
  const auto files = dexgen::parseDescription(description);
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(files.at(0).kind, kind);
  EXPECT_EQ(files.at(0).path, "");
  return files.at(0).bytes;
}

dexgen::Bytes readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return dexgen::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DexgenText, EachRecordKindGivesTheWritersBytes) {
  {
    dexgen::LineFileWriter expected;
    expected.line(1700201, 81, -3, 2, 0, points({{1, 2}, {-3, INT_MIN}}));
    expected.point(-77230000, 39830000, 0, 2000410, 12);
    expected.point(5, 6);
    expected.line(1900201, 0, 0, 0, 0, points({{7, 8}}));
    EXPECT_EQ(onlyFile("# roads\n"
                       "line 1700201 81 -3 2 0 : 1 2 -3 -2147483648\n"
                       "  point -77230000 39830000 0 2000410 12   # a town\n"
                       "\n"
                       "point 5 6\n"
                       "line 1900201 : 7 8\r\n",
                       FileKind::Line),
              expected.bytes);
  }
  {
    dexgen::RouteNameFileWriter expected;
    expected.route(81, "I81");
    expected.route(15, "US 15");
    expected.route(7000, "ABCDEFGH");
    expected.route(2, std::string_view("a\"b\\\0\xff", 6));
    expected.route(0, "");
    EXPECT_EQ(onlyFile("route 81 I81\nroute 15 \"US 15\"\nroute 7000 ABCDEFGH\n"
                       "route 2 \"a\\\"b\\\\\\x00\\xFF\"\nroute 0 \"\"\n",
                       FileKind::RouteName),
              expected.bytes);
  }
  {
    dexgen::TownFileWriter expected;
    expected.town(12, "Gettysburg", 7620);
    expected.town(5000, "New Oxford", -1);
    EXPECT_EQ(onlyFile("town 12 Gettysburg 7620\ntown 5000 \"New Oxford\" -1\n", FileKind::Town), expected.bytes);
  }
  {
    dexgen::PlaceNameFileWriter expected;
    expected.place(9, "Eisenhower NHS", 4409050.0, 305950.0);
    expected.place(99, "x", -0.0, std::bit_cast<double>(0x7ff8000000000123ull));
    expected.place(1, "inf", INFINITY, -INFINITY);
    EXPECT_EQ(onlyFile("place 9 \"Eisenhower NHS\" 4409050.0 305950.0\n"
                       "place 99 x -0 raw:7ff8000000000123\n"
                       "place 1 inf inf -inf\n",
                       FileKind::PlaceName),
              expected.bytes);
  }
  {
    dexgen::CatalogueFileWriter expected;
    expected.map(dexgen::catalogueRecord("c:\\100K\\PA\\GETTYSBG\\RDGETT01.DEX", 18, {39.75, -77.5}, {40, -77.5},
                                         {40, -77.25}, {39.75, -77.25}));
    expected.map(dexgen::catalogueRecord("c:\\B.DEX", 17, {}, {}, {}, {}));
    EXPECT_EQ(onlyFile("map RD path c:\\100K\\PA\\GETTYSBG\\RDGETT01.DEX zone 18 "
                       "corners 39.75 -77.5 40 -77.5 40 -77.25 39.75 -77.25\n"
                       "map rr zone 17 path c:\\B.DEX\n",
                       FileKind::Catalogue),
              expected.bytes);
    EXPECT_EQ(expected.bytes.size(), 2 * mapdata::CATALOGUE_RECORD_SIZE);
  }
  {
    dexgen::CatalogueFileWriter expected;
    expected.waterMap(dexgen::waterCatalogueRecord(
        dexgen::catalogueRecord("c:\\100K\\HY.DEX", 18, {1, 2}, {3, 4}, {5, 6}, {7, 8}), {9, 10}, {11, 12},
        {13, 14}, {15, 16}));
    EXPECT_EQ(onlyFile("map HY path c:\\100K\\HY.DEX zone 18 corners 1 2 3 4 5 6 7 8 utm 9 10 11 12 13 14 15 16\n",
                       FileKind::WaterCatalogue),
              expected.bytes);
    EXPECT_EQ(expected.bytes.size(), mapdata::WATER_CATALOGUE_RECORD_SIZE);
  }
  EXPECT_EQ(onlyFile("# nothing\n\n", FileKind::Empty), dexgen::Bytes{});
}

TEST(DexgenText, FileLinesSplitTheOutput) {
  const auto files = dexgen::parseDescription(
      "file 100K/MAPRDXXX.DEX\nmap RD path c:\\A.DEX\nfile \"2000K/PA TRARDM.DEX\"\nroute 81 I81\nfile EMPTY.DEX\n");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].path, "100K/MAPRDXXX.DEX");
  EXPECT_EQ(files[0].kind, FileKind::Catalogue);
  EXPECT_EQ(files[1].path, "2000K/PA TRARDM.DEX");
  EXPECT_EQ(files[1].kind, FileKind::RouteName);
  EXPECT_EQ(files[1].bytes.size(), mapdata::ROUTE_NAME_RECORD_SIZE);
  EXPECT_EQ(files[2].kind, FileKind::Empty);
}

TEST(DexgenText, FaultsNameTheirLine) {
  std::string tooManyPoints = "line 1 :";
  for (int i = 0; i <= mapdata::MAX_DEX_POINTS; ++i) tooManyPoints += " 1 1";
  struct Case {
    std::string text;
    int line;
    const char* fragment;
  };
  const Case cases[] = {
      {"route 1 I81\nroad 2 US1\n", 2, "unknown record kind"},
      {"line 1 2 3 4 5 6 7\n", 1, "line CODE"},
      {"line 1 : 1 2 3\n", 1, "pairs"},
      {"line 1 :\n", 1, "pairs"},
      {tooManyPoints, 1, "at most 6000"},
      {"point 1\n", 1, "point X Y"},
      {"point 1 2 3 4 5 6\n", 1, "point X Y"},
      {"point 1 2147483648\n", 1, "32-bit integer"},
      {"point 1 x\n", 1, "32-bit integer"},
      {"point 1 \"2\"\n", 1, "32-bit integer"},
      {"route 1 ABCDEFGHI\n", 1, "longer than 8"},
      {"town 1 \"" + std::string(44, 'n') + "\" 5\n", 1, "longer than 43"},
      {"place 1 " + std::string(51, 'p') + " 1 2\n", 1, "longer than 50"},
      {"place 1 a 1.5.5 2\n", 1, "not a number"},
      {"place 1 a raw:7ff8 2\n", 1, "not a number"},
      {"route 1 \"I81\n", 1, "closing quote"},
      {"route 1 \"I\\q81\"\n", 1, "escape"},
      {"route 1 \"I81\"x\n", 1, "blank must follow"},
      {"route 1 I81\ntown 2 York 5\n", 2, "town record in a file of route records"},
      {"point 1 2\nmap RD path a\n", 2, "in a file of line and point"},
      {"map HY path a\nmap RD path b\n", 2, "in a file of map HY"},
      {"route 1 I81\nfile B.DEX\n", 2, "no file line"},
      {"map XX path a\n", 1, "none of HY"},
      {"map RD path a utm 1 2 3 4 5 6 7 8\n", 1, "unexpected \"utm\""},
      {"map RD zone 18\n", 1, "path is missing"},
      {"map RD path a zone 1 zone 2\n", 1, "unexpected \"zone\""},
      {"map RD path a corners 1 2 3\n", 1, "missing"},
      {"map RD path " + std::string(45, 'p') + "\n", 1, "longer than 44"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    try {
      dexgen::parseDescription(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const dexgen::DescriptionError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

TEST(DexgenWriter, NamesLongerThanTheirFieldAreRefused) {
  dexgen::RouteNameFileWriter routes;
  EXPECT_THROW(routes.route(1, "ABCDEFGHI"), std::length_error);
  dexgen::TownFileWriter towns;
  EXPECT_THROW(towns.town(1, std::string(44, 't'), 1), std::length_error);
  dexgen::PlaceNameFileWriter places;
  EXPECT_THROW(places.place(1, std::string(51, 'p'), 0, 0), std::length_error);
  EXPECT_THROW(dexgen::catalogueRecord(std::string(45, 'c'), 18, {}, {}, {}, {}), std::length_error);
  EXPECT_TRUE(routes.bytes.empty() && towns.bytes.empty() && places.bytes.empty());
}

// The program lays out a whole drive from one description; the program's readers read it back.
TEST(DexgenProgram, WritesADriveThatTheReadersReadBack) {
  test_support::TempDrives drives({'C'});
  const auto description = drives.root('C') / "demo.txt";
  std::ofstream(description) << "file 100K/MAPHYXXX.DEX\n"
                                "map HY path c:\\100K\\PA\\HYGETT01.DEX zone 18 corners 39.75 -77.5 40 -77.5 40 "
                                "-77.25 39.75 -77.25 utm 440100000 28300000 442900000 28400000 442900000 "
                                "30500000 440100000 30600000\n"
                                "file 100K/MAPMTXXX.DEX\n"
                                "file 100K/MAPRDXXX.DEX\n"
                                "map RD path c:\\100K\\PA\\RDGETT01.DEX zone 18\n"
                                "map RD path c:\\100K\\PA\\RDYORK01.DEX zone 18\n"
                                "file 100K/MAPRRXXX.DEX\n"
                                "file 2000K/PATRLE01.DEX\n"
                                "line 1700201 81 0 0 0 : -77500000 39750000 -77250000 40000000\n"
                                "point -77230000 39830000 0 2000410 12\n"
                                "file 2000K/PATRARDM.DEX\n"
                                "route 81 I81\n"
                                "route 0 \"\"\n"
                                "file 2000K/PAMSBMSP.DEX\n"
                                "town 12 Gettysburg 7620\n"
                                "file 100K/PA/GETTMSXX.DEX\n"
                                "place 9 \"Eisenhower NHS\" 4409050.0 305950.0\n";
  const auto result = testsupport::runProcess(testsupport::builtProgram("dexgen"),
                                              {"-C", drives.root('C').string(), description.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  platform::clearMessageLog();

  auto catalogue = std::make_unique<mapdata::MapCatalogue>();
  mapdata::loadMapCatalogue(*catalogue, 3);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(catalogue->catalogueCount, (std::array<std::int32_t, 6>{1, 0, 2, 0, 0, 0}));
  EXPECT_EQ(fieldText(catalogue->highwayCatalogue[1].path), "c:\\100K\\PA\\RDYORK01.DEX");
  EXPECT_EQ(catalogue->waterCatalogue[0].ne.longitude, -77.25);
  EXPECT_EQ(catalogue->waterCatalogue[0].neUtm.easting, 30500000.0);

  mapdata::DexLineReader reader;
  ASSERT_TRUE(reader.open("c:\\2000K\\PATRLE01.DEX"));
  mapdata::DexRecord record;
  ASSERT_EQ(reader.next(record), mapdata::DexRecordKind::Line);
  EXPECT_EQ(record.code, 1700201);
  EXPECT_EQ(record.attribute1, 81);
  EXPECT_EQ(std::vector<mapdata::DexPoint>(reader.points().begin(), reader.points().end()),
            points({{-77500000, 39750000}, {-77250000, 40000000}}));
  ASSERT_EQ(reader.next(record), mapdata::DexRecordKind::Point);
  EXPECT_EQ(record.sideA, 2000410);
  EXPECT_EQ(record.sideB, 12);
  EXPECT_EQ(reader.next(record), mapdata::DexRecordKind::End);

  auto routes = std::make_unique<mapdata::RouteNameTable>();
  EXPECT_TRUE(mapdata::loadRouteNames("c:\\2000K\\PATRARDM.DEX", 4, *routes));
  EXPECT_EQ(fieldText((*routes)[81][4]), "I81");
  auto towns = std::make_unique<mapdata::TownTable>();
  EXPECT_TRUE(mapdata::loadTowns("c:\\2000K\\PAMSBMSP.DEX", *towns));
  EXPECT_EQ(fieldText((*towns)[12].townName), "Gettysburg");
  EXPECT_EQ((*towns)[12].population, 7620);
  EXPECT_TRUE(platform::messageLog().empty());

  const auto places = readBytes(drives.root('C') / "100K/PA/GETTMSXX.DEX");
  ASSERT_EQ(places.size(), mapdata::PLACE_NAME_RECORD_SIZE);
  const auto place = mapdata::decodePlaceNameRecord(places.data());
  EXPECT_EQ(place.category, 9);
  EXPECT_EQ(fieldText(place.name), "Eisenhower NHS");
  EXPECT_EQ(place.northing, 4409050.0);
  EXPECT_EQ(place.easting, 305950.0);
}

TEST(DexgenProgram, ReportsFaultsWithTheirLineAndWritesNothing) {
  const std::string dir = testsupport::makeTempDir("dexgen-test");
  const std::string input = dir + "/bad.txt";
  std::ofstream(input) << "route 81 I81\nroute 82 TOOLONGNAME\n";
  const auto result = testsupport::runProcess(testsupport::builtProgram("dexgen"), {"-o", dir + "/OUT.DEX", input});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("line 2"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir + "/OUT.DEX"));

  // A description of one file needs -o.
  std::ofstream(input) << "route 81 I81\n";
  EXPECT_EQ(testsupport::runProcess(testsupport::builtProgram("dexgen"), {input}).exitCode, 2);
  std::filesystem::remove_all(dir);
}

// A file whose folder cannot be made (a read-only drive) fails with the folder's cause, not with
// the "No such file or directory" of the open that would follow. A child process without
// privileges, so that the folder's permissions hold when the tests run as root.
TEST(DexgenWriter, AFolderThatCannotBeMadeGivesItsOwnCause) {
  const auto top = test_support::makeTempFolder("dexgen-folder");
  ASSERT_EQ(chmod(top.c_str(), 0555), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    const dexgen::Bytes bytes = {1, 2, 3};
    const bool saved = dexgen::saveBytes(top / "100K" / "MA" / "S1.DEX", bytes);
    _exit(saved ? 101 : errno);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(top.c_str(), 0755);
  std::filesystem::remove_all(top);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 100) << "could not give up root";
  EXPECT_EQ(WEXITSTATUS(status), EACCES) << std::strerror(WEXITSTATUS(status));
}

}  // namespace
