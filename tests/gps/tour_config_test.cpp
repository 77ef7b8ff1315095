/*
 * Checks how a collection's tour is read from a maps file and a sites file. Records are scanned by
 * fixed field widths, and those of other collections are dropped. Up to a hundred of each are
 * kept, sites are ordered by latitude and by longitude, and a site area is built with latitude and
 * longitude margins. Picture-map lookup tries scale codes in a given order against edges moved by
 * each map's offsets, and records left out are counted by cause and told through the platform
 * message log, one message per file. The load helper hands file texts straight to
 * loadConfigurationFrom, while the drive tests write files under temporary drives, set the current
 * drive and then call LoadConfiguration or findTour.
 */
#include "gps/tour_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/message_box.h"
#include "tests/support/temp_drive.h"
#include "tests/support/tour_files.h"

namespace {

using test_support::mapsFile;
using test_support::siteRecord;
using test_support::sitesFile;

// A map record over the given edges, its picture 640 by 480 pels.
std::string mapRecord(int number, const std::string& file, const std::string& title, int collection, int scale,
                      double north = 39.85, double south = 39.80, double east = -77.20, double west = -77.25,
                      double latOffset = 0.0, double lonOffset = 0.0) {
  // The edge defaults are shared, so maps that don't name their edges all cover the same ground
  // with no offsets.
  return test_support::mapRecord(number, file, title, collection, scale,
                                 {north, south, east, west, latOffset, lonOffset, 0, 0, 640, 480});
}

// Reads the two texts as the maps and sites files without any drive or folder and returns the
// configuration by value; tests pass an empty text where a file doesn't matter to them.
gps::TourConfiguration load(int collection, const std::string& maps, const std::string& sites) {
  gps::TourConfiguration c;
  gps::loadConfigurationFrom(collection, maps, sites, c);
  return c;
}

TEST(TourConfig, KeepsOnlyTheCollectionsRecordsWithoutGaps) {
  const gps::TourConfiguration c =
      load(2,
           mapsFile({mapRecord(1, "travel1.bmp", "Travel_One", 1, 1), mapRecord(1, "gett1.bmp", "Gettysburg_1", 2, 2),
                     mapRecord(2, "travel2.bmp", "Travel_Two", 1, 3), mapRecord(2, "gett2.bmp", "Gettysburg_2", 2, 3)}),
           sitesFile({siteRecord(1, "Elsewhere", 1, 39.0, -77.0), siteRecord(1, "Seminary", 2, 39.83, -77.24),
                      siteRecord(2, "Elsewhere_2", 1, 39.1, -77.1), siteRecord(2, "Cemetery", 2, 39.82, -77.23)}));

  // Interleaved collection-1 records are dropped, and pictureMap counts from one, so pictureMap(1)
  // is gett1.bmp although it is the second line of the file.
  ASSERT_EQ(c.pictureMapCount, 2);
  EXPECT_EQ(gps::fieldText(c.pictureMap(1).fileName), "gett1.bmp");
  EXPECT_EQ(gps::fieldText(c.pictureMap(2).fileName), "gett2.bmp");
  EXPECT_EQ(c.pictureMap(1).scaleCode, 2);
  EXPECT_EQ(c.pictureMap(2).scaleCode, 3);
  // A record of another collection is scanned into the free entry and then overwritten.
  EXPECT_EQ(gps::fieldText(c.pictureMaps[2].fileName), "");

  ASSERT_EQ(c.siteCount, 2);
  EXPECT_EQ(c.site(1).number, 1);
  EXPECT_EQ(c.site(2).number, 2);
  EXPECT_EQ(gps::fieldText(c.site(1).name), "Seminary");
  EXPECT_EQ(gps::fieldText(c.site(2).name), "Cemetery");
  // The default siteRecord carries one media item, 1001, which both checks read back.
  EXPECT_EQ(c.site(2).mediaCount, 1);
  EXPECT_EQ(c.site(2).mediaItems[0], 1001);
}

TEST(TourConfig, UnderscoresBecomeBlanksOnlyInTheFirstTwelveCharacters) {
  const gps::TourConfiguration c =
      load(2, mapsFile({mapRecord(1, "my_map.bmp", "Little_Round_Top_North", 2, 1)}),
           sitesFile({siteRecord(1, "Devils_Den_X", 2, 39.79, -77.24)}));
  // The first twelve characters of the title are "Little_Round", so its one underscore is the only
  // one replaced.
  ASSERT_EQ(c.pictureMapCount, 1);
  // The thirteenth character and those after it keep their underscores; file names keep theirs.
  EXPECT_EQ(gps::fieldText(c.pictureMap(1).title), "Little Round_Top_North");
  EXPECT_EQ(gps::fieldText(c.pictureMap(1).fileName), "my_map.bmp");
  ASSERT_EQ(c.siteCount, 1);
  // "Devils_Den_X" is exactly twelve characters long, so every underscore in it falls within the
  // converted span.
  EXPECT_EQ(gps::fieldText(c.site(1).name), "Devils Den X");
}

TEST(TourConfig, OrdersBySiteLatitudeAndLongitudeKeepFileOrderForEqualValues) {
  const gps::TourConfiguration c = load(3, "",
                                        sitesFile({
                                            siteRecord(1, "A", 3, 39.50, -77.70),
                                            siteRecord(2, "B", 3, 39.40, -77.75),
                                            siteRecord(3, "C", 3, 39.50, -77.60),
                                            siteRecord(4, "D", 3, 39.40, -77.70, {1001}, 0, 0.5, 0.5),
                                        }));
  ASSERT_EQ(c.siteCount, 4);
  // Stored values only: D's offsets do not move it.
  EXPECT_EQ((std::vector<int>(c.latitudeOrder.begin(), c.latitudeOrder.begin() + 4)), (std::vector<int>{2, 4, 1, 3}));
  EXPECT_EQ((std::vector<int>(c.longitudeOrder.begin(), c.longitudeOrder.begin() + 4)),
            (std::vector<int>{2, 1, 4, 3}));
}

TEST(TourConfig, OneSiteGivesItsPositionWidenedByTheMargins) {
  const gps::TourConfiguration c =
      load(2, "", sitesFile({siteRecord(1, "Only", 2, 39.8, -77.2, {1001}, 0, 0.0001, -0.0002)}));
  // The area is built from the offset position, 39.8 + 0.0001 = 39.8001 and -77.2 - 0.0002 =
  // -77.2002, unlike the sort orders, which use stored values.
  ASSERT_EQ(c.siteCount, 1);
  EXPECT_DOUBLE_EQ(c.siteLatMargin, 0.000833);
  // The latitude margin is the fixed 0.000833; the longitude margin divides it by the cosine of
  // about 39.8 degrees, roughly 0.7683, giving about 0.001084.
  EXPECT_NEAR(c.siteLonMargin, 0.001084, 0.0000005);
  EXPECT_NEAR(c.siteArea.south, 39.8001 - 0.000833, 1e-9);
  EXPECT_NEAR(c.siteArea.north, 39.8001 + 0.000833, 1e-9);
  EXPECT_NEAR(c.siteArea.west, -77.2002 - c.siteLonMargin, 1e-9);
  EXPECT_NEAR(c.siteArea.east, -77.2002 + c.siteLonMargin, 1e-9);
}

TEST(TourConfig, AreaSpansTheOuterSitesAndAveragesTheirLongitudeMargins) {
  const gps::TourConfiguration c = load(2, "",
                                        sitesFile({
                                            siteRecord(1, "North", 2, 41.0, -77.0),
                                            siteRecord(2, "West", 2, 39.0, -78.0),
                                            siteRecord(3, "South", 2, 38.0, -76.5),
                                        }));
  // The west edge takes its margin from the westernmost site's latitude (39.0) and the east edge
  // from the easternmost site's (38.0); the South site is also the eastern one, so one site can
  // set two edges.
  const double westMargin = gps::longitudeMargin(39.0);
  const double eastMargin = gps::longitudeMargin(38.0);
  EXPECT_NEAR(c.siteArea.south, 38.0 - 0.000833, 1e-12);
  EXPECT_NEAR(c.siteArea.north, 41.0 + 0.000833, 1e-12);
  EXPECT_NEAR(c.siteArea.west, -78.0 - westMargin, 1e-12);
  EXPECT_NEAR(c.siteArea.east, -76.5 + eastMargin, 1e-12);
  // siteLonMargin is the mean of the west and east margins, not the margin at any single latitude.
  EXPECT_NEAR(c.siteLonMargin, (westMargin + eastMargin) / 2, 1e-15);
  EXPECT_GT(westMargin, eastMargin);  // the margin widens towards the pole
}

TEST(TourConfig, LongitudeMarginFollowsTheParallel) {
  // On the sphere the margin is close to the latitude margin over the cosine of the latitude.
  for (const double latitude : {0.0, 30.0, 39.8, 60.0, -45.0}) {
    SCOPED_TRACE(latitude);
    // Converts degrees to radians; the sine of ninety minus the latitude is its cosine, which
    // nears zero towards the poles.
    const double k = gps::SITE_PI / 180.0;
    EXPECT_NEAR(gps::longitudeMargin(latitude), 0.000833 / std::sin((90.0 - latitude) * k), 1e-8);
  }
  // At 90 degrees that cosine is zero, so only a finite result is asked for, not a particular
  // value.
  EXPECT_TRUE(std::isfinite(gps::longitudeMargin(90.0)));
}

TEST(TourConfig, NoSitesGiveAnEmptyArea) {
  const gps::TourConfiguration c = load(2, "", sitesFile({siteRecord(1, "Other", 4, 39.8, -77.2)}));
  // The one site belongs to collection 4, so with no sites every edge and both margins stay at
  // zero instead of coming from the extremes of an empty set.
  EXPECT_EQ(c.siteCount, 0);
  EXPECT_EQ(c.siteArea.south, 0.0);
  EXPECT_EQ(c.siteArea.north, 0.0);
  EXPECT_EQ(c.siteArea.west, 0.0);
  EXPECT_EQ(c.siteArea.east, 0.0);
  EXPECT_EQ(c.siteLatMargin, 0.0);
  EXPECT_EQ(c.siteLonMargin, 0.0);
}

TEST(TourConfig, LookupTakesAFixOnTheEffectiveEdgeAsInside) {
  // Effective bounds: north 39.86, south 39.81, east -77.19, west -77.24.
  const gps::TourConfiguration c =
      load(2, mapsFile({mapRecord(1, "m.bmp", "M", 2, 3, 39.85, 39.80, -77.20, -77.25, 0.01, 0.01)}), "");
  // Scale codes to try in turn; the only map here has code 3.
  const std::array<int, 3> order{3, 2, 1};
  struct Case {
    const char* name;
    double latitude, longitude;
    int map;
  };
  // Fixes on the effective edge count as inside; 39.855 lies past the stored north but inside the
  // effective one, and 39.805 inside the stored south but outside the effective one, so only the
  // moved edges are used.
  const Case cases[] = {
      {"north-west corner", 39.86, -77.24, 1}, {"south-east corner", 39.81, -77.19, 1},
      {"inside", 39.83, -77.21, 1},           {"stored north edge only", 39.855, -77.21, 1},
      {"beyond the north edge", 39.8600001, -77.21, 0}, {"below the effective south", 39.805, -77.21, 0},
      {"beyond the east edge", 39.83, -77.1899999, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The result is the map's table position counted from one, or 0 when no map of the tried codes
    // contains the fix.
    EXPECT_EQ(gps::LookupPictureMap(c, order, k.latitude, k.longitude), k.map);
  }
}

TEST(TourConfig, LookupTriesTheScaleCodesInTheResolutionsOrder) {
  // Three maps over the same ground, one per scale code, and a small code-3 map elsewhere.
  const gps::TourConfiguration c = load(2,
                                        mapsFile({
                                            mapRecord(1, "s1.bmp", "Scale_1", 2, 1, 40.0, 39.0, -77.0, -78.0),
                                            mapRecord(2, "s3.bmp", "Scale_3", 2, 3, 39.9, 39.8, -77.1, -77.3),
                                            mapRecord(3, "s2.bmp", "Scale_2", 2, 2, 39.95, 39.7, -77.0, -77.5),
                                        }),
                                        "");
  struct Case {
    const char* name;
    std::array<int, 3> order;
    double latitude, longitude;
    int map;
  };
  // The answer is a table position, so the code-2 map answers 3. At 39.85 all three maps hold the
  // fix and the first code in the order decides; at 39.75 the code-3 map (south 39.8) misses and
  // the code-2 map (south 39.7) catches it; at 39.5 only the code-1 map reaches; at 41.0 none
  // does.
  const Case cases[] = {
      {"levels 2, 3, 5, 6 try 3, 2, 1", {3, 2, 1}, 39.85, -77.2, 2},
      {"level 4 tries 2, 1, 3", {2, 1, 3}, 39.85, -77.2, 3},
      {"level 1 tries 1, 2, 3", {1, 2, 3}, 39.85, -77.2, 1},
      {"outside the code-3 map, 3 2 1 falls to code 2", {3, 2, 1}, 39.75, -77.2, 3},
      {"outside codes 3 and 2, 3 2 1 falls to code 1", {3, 2, 1}, 39.5, -77.2, 1},
      {"outside every map", {3, 2, 1}, 41.0, -77.2, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(gps::LookupPictureMap(c, k.order, k.latitude, k.longitude), k.map);
  }
}

TEST(TourConfig, RecordsThatDoNotScanWholeOrHaveNoMeaningfulMediaCountAreLeftOut) {
  // Of the maps, the cut record, the shifted long name and the word in a latitude field are
  // counted unreadable and take no table slot. Of the sites, counts of 21 and -1 are bad media
  // counts, while the cut record, the fifteen-character name, an item too large for an int and the
  // latitude written as inf are unreadable.
  const gps::TourConfiguration c = load(
      2,
      mapsFile({
          mapRecord(1, "good1.bmp", "Good", 2, 1),
          "2 short.bmp Short 2 1 39.85 39.80 -77.20 -77.25 0 0 0 0 640",  // the last pel missing
          // A file name longer than its 14 characters runs into the next field and shifts the rest.
          mapRecord(3, "averyverylongname.bmp", "Long", 2, 1),
          "4 text.bmp Text 2 1 39.85 north -77.20 -77.25 0 0 0 0 640 480",
          mapRecord(5, "good2.bmp", "Good_2", 2, 1),
      }),
      sitesFile({
          siteRecord(1, "Good", 2, 39.8, -77.2),
          siteRecord(2, "TooMany", 2, 39.8, -77.2, {1001}, 0, 0, 0, 21),
          siteRecord(3, "Negative", 2, 39.8, -77.2, {1001}, 0, 0, 0, -1),
          "4 Cut 0 2 39.8 -77.2 0 0 1 1001 0 0",  // media items missing
          siteRecord(5, "Twenty", 2, 39.81, -77.21, std::vector<int>(20, 2001)),
          siteRecord(6, "LongNameOfASite", 2, 39.8, -77.2),
          "7 Huge 0 2 39.8 -77.2 0 0 1 99999999999 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
          "8 Inf 0 2 inf -77.2 0 0 1 1001 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
      }));
  ASSERT_EQ(c.pictureMapCount, 2);
  EXPECT_EQ(gps::fieldText(c.pictureMap(2).fileName), "good2.bmp");
  EXPECT_EQ(c.skippedMaps.unreadable, 3);

  ASSERT_EQ(c.siteCount, 2);
  EXPECT_EQ(gps::fieldText(c.site(2).name), "Twenty");
  // Twenty items are taken in full, so twenty is within range while 21 is not.
  EXPECT_EQ(c.site(2).mediaCount, 20);
  EXPECT_EQ(c.site(2).mediaItems[19], 2001);
  EXPECT_EQ(c.skippedSites.badMediaCount, 2);
  EXPECT_EQ(c.skippedSites.unreadable, 4);
}

TEST(TourConfig, ScanningFollowsTheFieldWidths) {
  gps::PictureMapRecord m;
  // Numbers end where they stop reading; a text takes its width and leaves the rest of the word.
  ASSERT_TRUE(gps::scanPictureMapRecord("7 abcdefghijklmnop 1 2 +39.5 39.25 -77 -78.5 0 0 1 2 3 4", m));
  EXPECT_EQ(m.number, 7);
  EXPECT_EQ(gps::fieldText(m.fileName), "abcdefghijklmn");
  EXPECT_EQ(gps::fieldText(m.title), "op");
  EXPECT_EQ(m.collection, 1);
  EXPECT_EQ(m.scaleCode, 2);
  EXPECT_EQ(m.north, 39.5);
  EXPECT_EQ(m.pelTop, 4.0);

  gps::SiteRecord s;
  // The number stops at the first letter, so the name starts right after it with no blank between;
  // a media count of 0 is followed by twenty item fields.
  std::string text = "12abc 0 2 39.8 -77.2 0 0 0";
  for (int i = 0; i < 20; ++i) text += " 0";
  ASSERT_TRUE(gps::scanSiteRecord(text, s));
  EXPECT_EQ(s.number, 12);
  EXPECT_EQ(gps::fieldText(s.name), "abc");
  // A zero byte ends the record.
  text[6] = '\0';
  // Index 6 is the first character after the name's trailing blank, so the record ends before its
  // numbers and fails to scan.
  EXPECT_FALSE(gps::scanSiteRecord(text, s));
  // Leading blanks are skipped, and text that doesn't start a number reads as zero.
  EXPECT_EQ(gps::scanRecordCount("     12 "), 12);
  EXPECT_EQ(gps::scanRecordCount("  x"), 0);
}

TEST(TourConfig, CountFieldLimitsTheRecordsAndTheFileEndStopsReading) {
  const std::vector<std::string> sites = {siteRecord(1, "One", 2, 39.8, -77.2), siteRecord(2, "Two", 2, 39.9, -77.3),
                                          siteRecord(3, "Three", 2, 39.7, -77.1)};
  // The count field caps the records read: 2 reads two of three, 9 reads until the file runs out
  // at three, and zero or a negative count reads none.
  EXPECT_EQ(load(2, "", sitesFile(sites, 2)).siteCount, 2);
  EXPECT_EQ(load(2, "", sitesFile(sites, 9)).siteCount, 3);
  EXPECT_EQ(load(2, "", sitesFile(sites, 0)).siteCount, 0);
  EXPECT_EQ(load(2, "", sitesFile(sites, -3)).siteCount, 0);
  // A last record without its line end is still read.
  std::string cut = sitesFile(sites);
  cut.resize(cut.size() - 2);
  EXPECT_EQ(load(2, "", cut).siteCount, 3);
  // A count field cut short gives nothing.
  EXPECT_EQ(load(2, "", "   3").siteCount, 0);
}

TEST(TourConfig, TablesKeepAHundredRecordsOfTheCollection) {
  std::vector<std::string> sites;
  // Latitudes rise with the record number, so the latitude order matches the table and its
  // hundredth entry is site 100; site 101 is turned away as table-full and never enters the order.
  for (int i = 1; i <= 101; ++i) sites.push_back(siteRecord(i, "S" + std::to_string(i), 5, 39.0 + i * 0.001, -77.0));
  std::vector<std::string> maps;
  for (int i = 1; i <= 102; ++i) maps.push_back(mapRecord(i, "m" + std::to_string(i) + ".bmp", "M", 5, 1));
  const gps::TourConfiguration c = load(5, mapsFile(maps), sitesFile(sites));
  EXPECT_EQ(c.siteCount, 100);
  EXPECT_EQ(gps::fieldText(c.site(100).name), "S100");
  EXPECT_EQ(c.skippedSites.tableFull, 1);
  EXPECT_EQ(c.latitudeOrder[99], 100);
  EXPECT_EQ(c.pictureMapCount, 100);
  // The two map records past the hundredth are counted as tableFull, not unreadable.
  EXPECT_EQ(c.skippedMaps.tableFull, 2);
}

TEST(TourConfig, LoadsBothFilesFromTheCurrentDrivesTourFolder) {
  // Drive numbers count C: as 3, so E: is 5, as the findTour paths further down show.
  test_support::TempDrives drives({'C', 'E'});
  drives.write("e:\\100k\\zodizudo\\MAPSFILE.CFG", mapsFile({mapRecord(1, "gmap.bmp", "Gettysburg", 2, 1)}));
  drives.write("e:\\100k\\zodizudo\\sitefile.cfg", sitesFile({siteRecord(1, "Seminary", 2, 39.83, -77.24)}));
  gps::TourConfiguration c;

  platform::setCurrentDrive(3);  // the files are on E:
  gps::LoadConfiguration(2, c);
  // LoadConfiguration reads only the current drive's folder: with C: current nothing is found,
  // though E: holds both files.
  EXPECT_EQ(c.pictureMapCount, 0);
  EXPECT_EQ(c.siteCount, 0);

  platform::setCurrentDrive(5);
  gps::LoadConfiguration(2, c);
  // The upper-case MAPSFILE.CFG is still read, so file names match whatever their case.
  EXPECT_EQ(c.pictureMapCount, 1);
  ASSERT_EQ(c.siteCount, 1);
  EXPECT_GT(c.siteArea.north, c.siteArea.south);
}

// What the tour leaves out is told once a file, naming the file and each record by its number.
TEST(TourConfig, RecordsLeftOutAreToldWithTheFileAndTheirNumbers) {
  const std::string goodMaps = mapsFile({mapRecord(1, "g.bmp", "Gettysburg", 2, 1)});
  const std::string goodSites = sitesFile({siteRecord(1, "Seminary", 2, 39.83, -77.24)});
  // A site name of 5000 characters runs over its record, and the bytes after it make 29 records
  // beyond the count.
  std::string hugeName = "2 " + std::string(5000, 'N') + " 0 2 39.8 -77.2 0 0 1 1001";
  for (int i = 1; i < gps::MAX_MEDIA_ITEMS; ++i) hugeName += " 0";
  // The count field of 2 makes the overlong record number 2, so everything after it lies beyond
  // the count.
  std::string hugeSites = sitesFile({siteRecord(1, "Seminary", 2, 39.83, -77.24)}, 2) + hugeName + "\r\n";
  const std::string unreadable = std::string(gps::SKIPPED_UNREADABLE_TEXT);
  struct Case {
    const char* name;
    std::string maps, sites;
    std::string mapsTold, sitesTold;  // after the file's name; empty: nothing told
  };
  // Each told text joins its parts with "; ": every unreadable or bad-count record as "record N
  // (reason)", then the number of records past the count. Bad media counts are told only for the
  // loaded collection, so the collection-3 record 3 stays silent.
  const Case cases[] = {
      {"good files", goodMaps, goodSites, "", ""},
      {"a picture name of 16 characters",
       mapsFile({mapRecord(1, "g.bmp", "Gettysburg", 2, 1), mapRecord(2, "sixteen_chars.bm", "Gettysburg_2", 2, 1)}),
       goodSites, "record 2 (" + unreadable + ")", ""},
      {"a site name of 5000 characters", goodMaps, hugeSites, "",
       "record 2 (" + unreadable + "); 29 records" + gps::UNCOUNTED_TEXT},
      {"media counts out of range, of the collection only", goodMaps,
       sitesFile({siteRecord(1, "Seminary", 2, 39.83, -77.24), siteRecord(2, "TooMany", 2, 39.8, -77.2, {1001}, 0, 0, 0, 21),
                  siteRecord(3, "Elsewhere", 3, 39.8, -77.2, {1001}, 0, 0, 0, 21),
                  siteRecord(4, "Negative", 2, 39.8, -77.2, {1001}, 0, 0, 0, -1)}),
       "", "record 2 (" + std::string(gps::SKIPPED_MEDIA_COUNT_TEXT) + "); record 4 (" + gps::SKIPPED_MEDIA_COUNT_TEXT + ")"},
      {"a count field that is no number", "      many" + goodMaps.substr(gps::MAPS_COUNT_FIELD), goodSites,
       gps::BAD_COUNT_FIELD_TEXT, ""},
      {"records beyond the count", goodMaps,
       sitesFile({siteRecord(1, "Seminary", 2, 39.83, -77.24), siteRecord(2, "Forgotten", 2, 39.8, -77.2)}, 1), "",
       std::string("1 record") + gps::UNCOUNTED_TEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDrives drives({'C'});
    // write returns the host path, and the message names that path rather than the drive path.
    const auto mapsPath = drives.write("c:\\100k\\zodizudo\\mapsfile.cfg", c.maps);
    const auto sitesPath = drives.write("c:\\100k\\zodizudo\\sitefile.cfg", c.sites);
    platform::setCurrentDrive(3);
    platform::clearMessageLog();
    gps::TourConfiguration config;
    gps::LoadConfiguration(2, config);
    std::vector<std::string> expected;
    // At most one message per file, the maps file's first, each under TOUR_FILES_TITLE; a file
    // with nothing left out tells nothing.
    if (!c.mapsTold.empty())
      expected.push_back(std::string(gps::TOUR_RECORDS_SKIPPED_TEXT) + mapsPath.string() + ": " + c.mapsTold);
    if (!c.sitesTold.empty())
      expected.push_back(std::string(gps::TOUR_RECORDS_SKIPPED_TEXT) + sitesPath.string() + ": " + c.sitesTold);
    std::vector<std::string> told;
    for (const auto& m : platform::messageLog()) {
      EXPECT_EQ(m.title, gps::TOUR_FILES_TITLE);
      told.push_back(m.text);
    }
    EXPECT_EQ(told, expected);
  }
}

TEST(TourConfig, ATourFileThatIsThereButCannotBeReadIsTold) {
  test_support::TempDrives drives({'C'});
  drives.write("c:\\100k\\zodizudo\\mapsfile.cfg", mapsFile({mapRecord(1, "g.bmp", "Gettysburg", 2, 1)}));
  // A folder under the sites file's name is there but cannot be read as a file.
  const auto sites = drives.makeFolder("c:\\100k\\zodizudo\\sitefile.cfg");
  platform::setCurrentDrive(3);
  platform::clearMessageLog();
  gps::TourConfiguration config;
  gps::LoadConfiguration(2, config);
  // The maps file still loads, so one unreadable file doesn't stop the other; the message ends
  // with the system's reason after the host path.
  EXPECT_EQ(config.pictureMapCount, 1);
  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, std::string(gps::TOUR_FILE_UNREADABLE_TEXT) + sites.string() + ": Is a directory");

  // A file that is not there is no fault: a collection may have no sites.
  std::filesystem::remove(sites);
  platform::clearMessageLog();
  gps::LoadConfiguration(2, config);
  EXPECT_TRUE(platform::messageLog().empty());
}

TEST(TourConfig, LongListsOfRecordsLeftOutAreCutShort) {
  std::vector<std::string> sites;
  // Each record stops after its latitude, so all fourteen are unreadable.
  for (int i = 1; i <= 14; ++i) sites.push_back(std::to_string(i) + " Cut 0 2 39.8");
  const gps::TourConfiguration c = load(2, "", sitesFile(sites));
  EXPECT_EQ(c.skippedSites.unreadable, 14);
  std::string expected = std::string(gps::TOUR_RECORDS_SKIPPED_TEXT) + "F: ";
  for (int i = 1; i <= 10; ++i)
    expected += (i > 1 ? "; record " : "record ") + std::to_string(i) + " (" + gps::SKIPPED_UNREADABLE_TEXT + ")";
  // Only the first ten records are named; the other four are summed as "and 4 more records".
  expected += "; and 4 more records";
  EXPECT_EQ(gps::skippedRecordsText("F", c.skippedSites), expected);
  // A file with nothing left out gives an empty text.
  EXPECT_EQ(gps::skippedRecordsText("F", load(2, "", sitesFile({siteRecord(1, "A", 2, 39.8, -77.2)})).skippedSites), "");
}

// Where a collection's tour is looked for: the current drive first, then C: to S:, a drive counting
// only when its maps file lists a picture map of the collection.
TEST(TourConfig, FindTourLooksAtTheCurrentDriveFirstAndNeedsAMapOfTheCollection) {
  test_support::TempDrives drives({'C', 'D', 'E', 'F'});
  // C: has no tour folder; D: a maps file of Parks only; E: and F: both hold Gettysburg.
  drives.write("d:\\100K\\zodizudo\\mapsfile.cfg", mapsFile({mapRecord(1, "p.bmp", "Parks", 5, 1)}));
  drives.write("e:\\100k\\zodizudo\\mapsfile.cfg", mapsFile({mapRecord(1, "g.bmp", "Gettysburg", 2, 1)}));
  drives.write("f:\\100k\\ZODIZUDO\\MAPSFILE.CFG", mapsFile({mapRecord(1, "g.bmp", "Gettysburg", 2, 1)}));
  using F = gps::TourFileFinding;
  struct Case {
    int current;
    int collection;
    int found;
    // looks holds each drive examined, in order, with what was found there.
    std::vector<std::pair<int, F>> looks;
  };
  // The search stops at the first drive holding the tour. When C: is current it is looked at once,
  // not again as the first drive of the scan. For collection 3 no drive qualifies, so found is 0
  // after all four existing drives; drives without a root get no entry.
  const Case cases[] = {
      {3, 2, 5, {{3, F::NotThere}, {4, F::NoMapsOfCollection}, {5, F::HoldsTheTour}}},
      {6, 2, 6, {{6, F::HoldsTheTour}}},  // the current drive wins
      {4, 5, 4, {{4, F::HoldsTheTour}}},
      {3, 3, 0, {{3, F::NotThere}, {4, F::NoMapsOfCollection}, {5, F::NoMapsOfCollection}, {6, F::NoMapsOfCollection}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.collection));
    platform::setCurrentDrive(c.current);
    const gps::TourSearch search = gps::findTour(c.collection);
    EXPECT_EQ(search.drive, c.found);
    EXPECT_EQ(platform::currentDrive(), c.current);  // the caller decides what becomes current
    ASSERT_EQ(search.looks.size(), c.looks.size());
    for (std::size_t i = 0; i < c.looks.size(); ++i) {
      EXPECT_EQ(search.looks[i].drive, c.looks[i].first) << i;
      EXPECT_EQ(search.looks[i].finding, c.looks[i].second) << i;
    }
  }
  // The paths are the host files, found whatever their case, for the user to look at.
  platform::setCurrentDrive(3);
  const gps::TourSearch search = gps::findTour(3);
  ASSERT_EQ(search.looks.size(), 4u);
  // The paths keep the host files' case, so D:'s shows "100K" and F:'s is all upper case.
  EXPECT_EQ(search.looks[0].path, (drives.root('C') / "100k" / "zodizudo" / "mapsfile.cfg").string());
  EXPECT_EQ(search.looks[1].path, (drives.root('D') / "100K" / "zodizudo" / "mapsfile.cfg").string());
  EXPECT_EQ(search.looks[3].path, (drives.root('F') / "100k" / "ZODIZUDO" / "MAPSFILE.CFG").string());
}

TEST(TourConfig, FindTourTellsAMapsFileThatCannotBeRead) {
  test_support::TempDrives drives({'C'});
  // A folder where the file should be: it is there but cannot be read as a file.
  drives.makeFolder("c:\\100k\\zodizudo\\mapsfile.cfg");
  const gps::TourSearch search = gps::findTour(2);
  // An unreadable maps file doesn't count as holding the tour: the search records Unreadable and
  // returns drive 0.
  EXPECT_EQ(search.drive, 0);
  ASSERT_EQ(search.looks.size(), 1u);
  EXPECT_EQ(search.looks[0].finding, gps::TourFileFinding::Unreadable);
}

TEST(TourConfig, FindTourWithoutDrivesLooksAtNothing) {
  test_support::TempDrives drives({'C'});
  // With C: gone there is no drive at all, so nothing is looked at and the search returns drive 0.
  std::filesystem::remove_all(drives.root('C'));
  const gps::TourSearch search = gps::findTour(2);
  EXPECT_EQ(search.drive, 0);
  EXPECT_TRUE(search.looks.empty());
}

}  // namespace
