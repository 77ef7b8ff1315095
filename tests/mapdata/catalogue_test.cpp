/*
 * Tests loadMapCatalogue, which reads four catalogue files from a drive's \100K folder into the
 * per-kind tables and counts of a MapCatalogue. Each test creates drives with TempDrives and
 * writes files built by dexgen::CatalogueFileWriter. It then loads them and checks catalogueCount,
 * the decoded records and the messages in platform's message log, which SetUp clears. The cases
 * cover whole and partial records, a full table, an unopenable or unreadable file, a path field
 * without a terminator, and the drive letter that replaces the first character of the stored paths
 * and the two path templates.
 */
#include "mapdata/catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/message_box.h"
#include "tests/support/dex_fixtures.h"
#include "tests/support/temp_drive.h"

using mapdata::MapCatalogue;
using test_support::asText;
using test_support::fieldText;
using test_support::squareMap;
using test_support::squareWaterMap;
using test_support::TempDrives;

namespace {

// Drive numbers passed to loadMapCatalogue, paired in the tests with drive letters 'C' and 'E'.
constexpr int DRIVE_C = 3;
constexpr int DRIVE_E = 5;

// Indexed by the kind constants in writeCatalogue and in the damaged-file messages, so the order
// here must follow the values of CatalogueHy, CatalogueMt, CatalogueRd and CatalogueRr.
const char* const FILE_NAMES[] = {"\\100K\\MAPHYXXX.DEX", "\\100K\\MAPMTXXX.DEX", "\\100K\\MAPRDXXX.DEX",
                                  "\\100K\\MAPRRXXX.DEX"};

// A catalogue file of n records of the kind, with paths "c:\100K\K\MAPnnn.DEX".
dexgen::Bytes catalogueFile(int kind, int n) {
  dexgen::CatalogueFileWriter writer;
  for (int i = 0; i < n; ++i) {
    // The path embeds the kind and the index, so a test can tell which record of which file ended
    // up where. For example, kind 3, record 4 gives "c:\100K\3\MAP4.DEX".
    const std::string path = "c:\\100K\\" + std::to_string(kind) + "\\MAP" + std::to_string(i) + ".DEX";
    if (kind == mapdata::CatalogueHy) {
      // Water records are written by their own call and have their own record size,
      // WATER_CATALOGUE_RECORD_SIZE.
      writer.waterMap(squareWaterMap(path, 17 + i % 2));
    } else {
      // i % 2 alternates the second argument between 17 and 18, so record 2 gets 17 and record 3
      // gets 18, as the zone checks below expect.
      writer.map(squareMap(path, 17 + i % 2));
    }
  }
  return writer.bytes;
}

// Writes the four files with the given record counts on the drive (a count below 0: no file).
void writeCatalogue(const TempDrives& drives, char letter, const int (&counts)[4]) {
  for (int kind = 0; kind < 4; ++kind) {
    if (counts[kind] >= 0) {
      // The lower-case drive letter is joined to the upper-case names, so a file is named, for
      // example, "c:\100K\MAPRDXXX.DEX".
      drives.write(std::string(1, letter) + ":" + FILE_NAMES[kind], asText(catalogueFile(kind, counts[kind])));
    }
  }
}

// Returns the path of record 0 in the table of the kind. Any kind beyond the first three reads the
// railroad table.
std::string firstPath(const MapCatalogue& catalogue, int kind) {
  switch (kind) {
    case mapdata::CatalogueHy: return fieldText(catalogue.waterCatalogue[0].path);
    case mapdata::CatalogueMt: return fieldText(catalogue.mtCatalogue[0].path);
    case mapdata::CatalogueRd: return fieldText(catalogue.highwayCatalogue[0].path);
    default: return fieldText(catalogue.railroadCatalogue[0].path);
  }
}

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::clearMessageLog(); }
  // Each test starts from a new value-initialised catalogue.
  std::unique_ptr<MapCatalogue> catalogue = std::make_unique<MapCatalogue>();
};

TEST_F(CatalogueTest, LoadsEveryKindAndDecodesTheFields) {
  TempDrives drives({'C'});
  writeCatalogue(drives, 'c', {2, 3, 4, 5});

  mapdata::loadMapCatalogue(*catalogue, DRIVE_C);

  EXPECT_TRUE(platform::messageLog().empty());
  // Only the first four counts are loaded, and the last two stay 0.
  EXPECT_EQ(catalogue->catalogueCount, (std::array<std::int32_t, 6>{2, 3, 4, 5, 0, 0}));
  const auto& water = catalogue->waterCatalogue[1];
  EXPECT_EQ(fieldText(water.path), "c:\\100K\\0\\MAP1.DEX");
  EXPECT_EQ(water.zone, 18);
  EXPECT_EQ(water.sw.latitude, 39.0);
  EXPECT_EQ(water.sw.longitude, -78.0);
  EXPECT_EQ(water.nw.latitude, 40.0);
  EXPECT_EQ(water.ne.longitude, -77.0);
  EXPECT_EQ(water.se.latitude, 39.0);
  EXPECT_EQ(water.se.longitude, -77.0);
  EXPECT_EQ(water.swUtm.northing, 431700000.0);
  EXPECT_EQ(water.swUtm.easting, 27700000.0);
  EXPECT_EQ(water.nwUtm.northing, 442800000.0);
  EXPECT_EQ(water.neUtm.easting, 36500000.0);
  EXPECT_EQ(water.seUtm.northing, 431800000.0);
  // The fifth and last railroad record, from kind 3.
  EXPECT_EQ(fieldText(catalogue->railroadCatalogue[4].path), "c:\\100K\\3\\MAP4.DEX");
  EXPECT_EQ(catalogue->highwayCatalogue[3].zone, 18);
  EXPECT_EQ(catalogue->highwayCatalogue[2].zone, 17);
}

TEST_F(CatalogueTest, EmptyFileGivesCountZeroWithoutMessage) {
  TempDrives drives({'C'});
  writeCatalogue(drives, 'c', {0, 1, 0, 1});
  // The counts of 9 show that an empty file sets its count to 0 instead of keeping the earlier
  // value, and does so with no message.
  catalogue->catalogueCount = {9, 9, 9, 9, 0, 0};

  mapdata::loadMapCatalogue(*catalogue, DRIVE_C);

  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(catalogue->catalogueCount, (std::array<std::int32_t, 6>{0, 1, 0, 1, 0, 0}));
}

TEST_F(CatalogueTest, OnlyALengthThatIsNotWholeRecordsIsToldNamingTheFile) {
  struct Case {
    const char* what;
    int kind;
    std::size_t bytes;
    int count;
    bool told;
  };
  const Case cases[] = {
      {"empty roads: no maps of the layer", mapdata::CatalogueRd, 0, 0, false},
      {"roads of 57 bytes", mapdata::CatalogueRd, 57, 1, true},
      {"two whole road records", mapdata::CatalogueRd, 2 * mapdata::CATALOGUE_RECORD_SIZE, 2, false},
      {"one record and a byte of railroads", mapdata::CatalogueRr, mapdata::CATALOGUE_RECORD_SIZE + 1, 2, true},
      {"water of one plain record's length", mapdata::CatalogueHy, mapdata::CATALOGUE_RECORD_SIZE, 1, true},
      {"one whole water record", mapdata::CatalogueHy, mapdata::WATER_CATALOGUE_RECORD_SIZE, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::clearMessageLog();
    TempDrives drives({'E'});
    writeCatalogue(drives, 'e', {1, 1, 1, 1});
    dexgen::Bytes file = catalogueFile(c.kind, 3);
    // Cuts the three-record file down to the length of the case.
    file.resize(c.bytes);
    drives.write(std::string("e:") + FILE_NAMES[c.kind], asText(file));

    mapdata::loadMapCatalogue(*catalogue, DRIVE_E);

    EXPECT_EQ(catalogue->catalogueCount[c.kind], c.count);
    const auto log = platform::messageLog();
    if (!c.told) {
      // The streamed text is evaluated only when the expectation fails, that is when log is not
      // empty, so log[0] exists.
      EXPECT_TRUE(log.empty()) << log[0].text;
      continue;
    }
    ASSERT_EQ(log.size(), 1u);
    // The message gives the damaged file's drive and name on a second line.
    EXPECT_EQ(log[0].text, std::string(mapdata::CATALOGUE_DAMAGED_TEXT) + "\ne:" + FILE_NAMES[c.kind]);
    EXPECT_EQ(log[0].title, mapdata::CATALOGUE_DAMAGED_TITLE);
    EXPECT_EQ(log[0].style, platform::MB_ERROR_STYLE);
  }
}

TEST_F(CatalogueTest, FullTableLoadsAndOneMoreRecordKeepsTheEarlierCount) {
  struct Case {
    int kind;
    const char* text;
    const char* title;
  };
  const Case cases[] = {
      {mapdata::CatalogueHy, "Number MAPS >= MAX_WATER.", "Digital Line Graphs 13"},
      {mapdata::CatalogueMt, "Number MAPS >= MAX_MT.", "Digital Line Graphs 14"},
      {mapdata::CatalogueRd, "Number MAPS >= MAX_HIGHWAY.", "Digital Line Graphs 15"},
      {mapdata::CatalogueRr, "Number MAPS >= MAX_RR.", "Digital Line Graphs 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDrives drives({'C'});
    int counts[4] = {1, 1, 1, 1};
    // 125 records still load without a message. The check below shows that 126 does not.
    counts[c.kind] = 125;
    writeCatalogue(drives, 'c', counts);
    auto loaded = std::make_unique<MapCatalogue>();
    platform::clearMessageLog();
    mapdata::loadMapCatalogue(*loaded, DRIVE_C);
    EXPECT_TRUE(platform::messageLog().empty());
    EXPECT_EQ(loaded->catalogueCount[c.kind], 125);

    // A later start finds one record too many: the kind keeps the 125 of before, the rest load.
    counts[c.kind] = 126;
    for (int k = 0; k < 4; ++k) {
      if (k != c.kind) counts[k] = 2;
    }
    writeCatalogue(drives, 'c', counts);
    mapdata::loadMapCatalogue(*loaded, DRIVE_C);
    const auto log = platform::messageLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, c.text);
    EXPECT_EQ(log[0].title, c.title);
    // The same style value is expected for the unopenable-file message.
    EXPECT_EQ(log[0].style, 0x4040u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(loaded->catalogueCount[k], k == c.kind ? 125 : 2) << "kind " << k;

    // At the first load the overfull kind has no maps at all.
    auto first = std::make_unique<MapCatalogue>();
    mapdata::loadMapCatalogue(*first, DRIVE_C);
    EXPECT_EQ(first->catalogueCount[c.kind], 0);
  }
}

TEST_F(CatalogueTest, DriveLetterGoesOverEveryPathAndBothTemplates) {
  TempDrives drives({'C', 'E'});
  dexgen::CatalogueFileWriter water, roads;
  // The stored paths begin with 'X', 'c' and 'C'. Each first character is replaced by the loading
  // drive's letter.
  water.waterMap(squareWaterMap("X:\\100K\\PA\\GETTYSBG\\HYGETT01.DEX"));
  water.waterMap(squareWaterMap("c:\\100K\\PA\\CARLISLE\\HYCARL01.DEX"));
  roads.map(squareMap("C:\\100K\\PA\\GETTYSBG\\RDGETT01.DEX"));
  drives.write("e:\\100k\\maphyxxx.dex", asText(water.bytes));
  // The same road bytes serve the Mt, Rd and Rr files, and the names are written in mixed case,
  // yet every file must still be found.
  for (const char* name : {"e:\\100k\\MAPMTXXX.DEX", "e:\\100k\\maprdxxx.dex", "e:\\100k\\MapRrXxx.Dex"}) {
    drives.write(name, asText(roads.bytes));
  }

  mapdata::loadMapCatalogue(*catalogue, DRIVE_E);

  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(catalogue->catalogueCount, (std::array<std::int32_t, 6>{2, 1, 1, 1, 0, 0}));
  EXPECT_EQ(fieldText(catalogue->waterCatalogue[0].path), "e:\\100K\\PA\\GETTYSBG\\HYGETT01.DEX");
  EXPECT_EQ(fieldText(catalogue->waterCatalogue[1].path), "e:\\100K\\PA\\CARLISLE\\HYCARL01.DEX");
  for (int kind = 1; kind < 4; ++kind) EXPECT_EQ(firstPath(*catalogue, kind), "e:\\100K\\PA\\GETTYSBG\\RDGETT01.DEX");
  EXPECT_EQ(std::string(catalogue->twoMillionPathTemplate.data()), "e:\\2000K\\xxxxxxxx.xxx");
  EXPECT_EQ(std::string(catalogue->hundredKPathTemplate.data()), "e:\\100K\\NC\\RALEIGHE\\xxxxxxxx.xxx");
  // Every catalogue file name is rewritten for drive E as well.
  for (const auto& name : catalogue->catalogueFileNames) EXPECT_EQ(name[0], 'e');
}

TEST_F(CatalogueTest, UnopenableFileStopsTheLaterKindsWhichKeepTheirCounts) {
  TempDrives drives({'C'});
  // The Mt file is missing, so water loads and the Mt file fails to open.
  writeCatalogue(drives, 'c', {3, -1, 4, 5});
  catalogue->catalogueCount = {7, 6, 5, 4, 0, 0};

  mapdata::loadMapCatalogue(*catalogue, DRIVE_C);

  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Unable to open MAP MASTER file.");
  EXPECT_EQ(log[0].title, "Digital Line Graphs 12");
  EXPECT_EQ(log[0].style, 0x4040u);
  // Water took its 3 from the file. Mt and every kind after it keep the counts set before the
  // load.
  EXPECT_EQ(catalogue->catalogueCount, (std::array<std::int32_t, 6>{3, 6, 5, 4, 0, 0}));
  // RD was not read: its table still holds nothing.
  EXPECT_EQ(firstPath(*catalogue, mapdata::CatalogueRd), "");
  // The templates are completed all the same.
  EXPECT_EQ(catalogue->hundredKPathTemplate[0], 'c');
}

TEST_F(CatalogueTest, ShortLastRecordCountsAsARecordCompletedWithZeros) {
  TempDrives drives({'C'});
  writeCatalogue(drives, 'c', {1, 1, 1, 1});
  dexgen::Bytes roads = catalogueFile(mapdata::CatalogueRd, 2);
  roads.resize(mapdata::CATALOGUE_RECORD_SIZE + 50);  // second record: path and zone, no corners
  drives.write("c:\\100K\\MAPRDXXX.DEX", asText(roads));
  // Stale corner values are put in record 1 first, to show that the cut record overwrites them
  // with zeros.
  auto before = squareMap("c:\\stale");
  catalogue->highwayCatalogue[1] = before;

  mapdata::loadMapCatalogue(*catalogue, DRIVE_C);

  EXPECT_EQ(catalogue->catalogueCount[mapdata::CatalogueRd], 2);
  ASSERT_EQ(platform::messageLog().size(), 1u);
  EXPECT_EQ(platform::messageLog()[0].text, std::string(mapdata::CATALOGUE_DAMAGED_TEXT) + "\nc:\\100K\\MAPRDXXX.DEX");
  const auto& cut = catalogue->highwayCatalogue[1];
  // The path and zone come from the 50 bytes that exist. The corner fields beyond them read as
  // zero.
  EXPECT_EQ(fieldText(cut.path), "c:\\100K\\2\\MAP1.DEX");
  EXPECT_EQ(cut.zone, 18);
  EXPECT_EQ(cut.sw.latitude, 0.0);
  EXPECT_EQ(cut.se.longitude, 0.0);
}

TEST_F(CatalogueTest, PathWithoutTerminatorIsCutToThirtyNineCharacters) {
  TempDrives drives({'C'});
  writeCatalogue(drives, 'c', {1, 1, 1, 1});
  const std::string longPath(mapdata::CATALOGUE_PATH_SIZE, 'P');  // 44 bytes, no zero
  dexgen::CatalogueFileWriter roads;
  roads.map(squareMap(longPath));
  drives.write("c:\\100K\\MAPRDXXX.DEX", asText(roads.bytes));

  mapdata::loadMapCatalogue(*catalogue, DRIVE_C);

  ASSERT_EQ(catalogue->catalogueCount[mapdata::CatalogueRd], 1);
  // The first character becomes the drive letter, and only 39 characters of the 44-byte field are
  // kept: "c" and 38 'P's.
  EXPECT_EQ(fieldText(catalogue->highwayCatalogue[0].path), "c" + std::string(38, 'P'));
}

TEST_F(CatalogueTest, ReadErrorKeepsTheCountSilentlyAndLoadingGoesOn) {
  TempDrives drives({'C'});
  writeCatalogue(drives, 'c', {1, 2, 2, 2});
  // Reading a process's memory at address 0 fails with an I/O error: a file that opens but
  // cannot be read.
  const auto mt = drives.hostPath("c:\\100K\\MAPMTXXX.DEX");
  std::filesystem::remove(mt);
  // The Mt file name now leads to a file that opens but cannot be read.
  std::filesystem::create_symlink("/proc/self/mem", mt);
  catalogue->catalogueCount = {0, 8, 0, 0, 0, 0};

  mapdata::loadMapCatalogue(*catalogue, DRIVE_C);

  EXPECT_TRUE(platform::messageLog().empty());
  // Mt keeps its preset 8 with no message, and the kinds after it still load.
  EXPECT_EQ(catalogue->catalogueCount, (std::array<std::int32_t, 6>{1, 8, 2, 2, 0, 0}));
}

}  // namespace
