#include "mapdata/dex_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "tests/support/dex_fixtures.h"
#include "tests/support/temp_drive.h"

using mapdata::DexLineReader;
using mapdata::DexPoint;
using mapdata::DexRecord;
using mapdata::DexRecordKind;
using test_support::asText;
using test_support::countingPoints;
using test_support::fieldText;
using test_support::points;
using test_support::TempDrives;

namespace {

constexpr const char* LINE_FILE = "c:\\2000K\\PATRLE01.DEX";

struct Failure {
  std::string text;
  std::string title;
};

// A failure report that records what it was given and returns, as the tools' report does.
struct Recorder {
  std::vector<Failure> failures;
  mapdata::FailureReport report() {
    return [this](std::string_view text, std::string_view title) {
      failures.push_back({std::string(text), std::string(title)});
    };
  }
};

// The drawing thread's kind of report: it never returns.
struct DrawingEnded {};
void endDrawing(std::string_view text, std::string_view title) {
  mapdata::showFailure(text, title);
  throw DrawingEnded{};
}

int openDescriptorCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class DexReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::clearMessageLog(); }
  TempDrives drives{'C'};
  Recorder recorder;
  // The reader holds its buffers in place; keep it off the stack.
  std::unique_ptr<DexLineReader> reader = std::make_unique<DexLineReader>(recorder.report());
};

TEST_F(DexReaderTest, EmptyFileGivesEndAtOnce) {
  drives.write(LINE_FILE, "");
  ASSERT_TRUE(reader->open(LINE_FILE));
  DexRecord record;
  EXPECT_EQ(reader->next(record), DexRecordKind::End);
  EXPECT_FALSE(reader->isOpen());
  EXPECT_EQ(reader->next(record), DexRecordKind::End);
  EXPECT_FALSE(reader->failed());
  EXPECT_TRUE(recorder.failures.empty());
}

TEST_F(DexReaderTest, ReadsLinesAndPointsFieldByField) {
  dexgen::LineFileWriter dex;
  dex.line(1700201, 81, -7, 2, 3, points({{-77500000, 39750000}, {INT_MIN, INT_MAX}, {5, -5}}));
  dex.point(-77230000, 39830000, 11, 2000410, 12);
  dex.line(1900201, 0, 0, 0, 0, points({{1, 2}}));
  drives.write(LINE_FILE, asText(dex.bytes));
  ASSERT_EQ(dex.bytes.size(), 24u + 3 * 8 + 24 + 24 + 8);

  ASSERT_TRUE(reader->open("C:\\2000k\\patrle01.dex"));
  DexRecord r;
  ASSERT_EQ(reader->next(r), DexRecordKind::Line);
  EXPECT_EQ(r.code, 1700201);
  EXPECT_EQ(r.attribute1, 81);
  EXPECT_EQ(r.attribute2, -7);
  EXPECT_EQ(r.sideA, 2);
  EXPECT_EQ(r.sideB, 3);
  EXPECT_EQ(r.pointCount, 3);
  EXPECT_EQ(std::vector<DexPoint>(reader->points().begin(), reader->points().end()),
            points({{-77500000, 39750000}, {INT_MIN, INT_MAX}, {5, -5}}));

  // A point record takes no point bytes: the record after it is read whole.
  ASSERT_EQ(reader->next(r), DexRecordKind::Point);
  EXPECT_EQ(r.code, -77230000);
  EXPECT_EQ(r.attribute1, 39830000);
  EXPECT_EQ(r.attribute2, 11);
  EXPECT_EQ(r.sideA, 2000410);
  EXPECT_EQ(r.sideB, 12);
  EXPECT_EQ(r.pointCount, 0);
  EXPECT_TRUE(reader->points().empty());

  ASSERT_EQ(reader->next(r), DexRecordKind::Line);
  EXPECT_EQ(r.code, 1900201);
  ASSERT_EQ(reader->points().size(), 1u);
  EXPECT_EQ(reader->points()[0], (DexPoint{1, 2}));

  // The file ends exactly after the record.
  EXPECT_EQ(reader->next(r), DexRecordKind::End);
  EXPECT_FALSE(reader->isOpen());
  EXPECT_TRUE(recorder.failures.empty());
}

TEST_F(DexReaderTest, RecordsOfEverySizeSurviveTheReadBuffer) {
  // Records of up to 6000 points straddle the read buffer's refills at every offset.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> count(0, mapdata::MAX_DEX_POINTS);
  dexgen::LineFileWriter dex;
  std::vector<int> counts;
  for (int i = 0; i < 60; ++i) {
    const int n = i == 0 ? mapdata::MAX_DEX_POINTS : count(random);
    counts.push_back(n);
    if (n == 0) {
      dex.point(i, -i);
    } else {
      dex.line(i, 0, 0, 0, 0, countingPoints(n, i * 10000));
    }
  }
  drives.write(LINE_FILE, asText(dex.bytes));
  ASSERT_GT(dex.bytes.size(), 4 * DexLineReader::READ_BUFFER_SIZE);

  ASSERT_TRUE(reader->open(LINE_FILE));
  DexRecord r;
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    const auto kind = reader->next(r);
    ASSERT_EQ(kind, counts[i] == 0 ? DexRecordKind::Point : DexRecordKind::Line);
    EXPECT_EQ(r.code, i);
    ASSERT_EQ(reader->points().size(), static_cast<std::size_t>(counts[i]));
    if (counts[i] > 0) {
      EXPECT_EQ(reader->points().front(), (DexPoint{i * 10000, -i * 10000}));
      EXPECT_EQ(reader->points().back(), (DexPoint{i * 10000 + counts[i] - 1, -(i * 10000 + counts[i] - 1)}));
    }
  }
  EXPECT_EQ(reader->next(r), DexRecordKind::End);
  EXPECT_TRUE(recorder.failures.empty());
}

TEST_F(DexReaderTest, DamagedFilesFailWithTheirMessage) {
  const std::string header = "Error or EOF on *.DEX file read; processing terminated.";
  const std::string count = "Bytes Read not equal to stored bytes; processing terminated.";
  struct Case {
    const char* name;
    dexgen::Bytes bytes;
    int goodRecords;  // records read before the bad one
    std::string text;
    const char* title;
  };
  auto lineThen = [](auto damage) {
    dexgen::LineFileWriter dex;
    dex.line(1700201, 81, 0, 0, 0, points({{1, 1}, {2, 2}}));
    damage(dex);
    return dex.bytes;
  };
  auto headerOf = [](std::int32_t pointCount) { return DexRecord{1700201, 0, 0, 0, 0, pointCount}; };
  const Case cases[] = {
      {"file ends inside the points",
       lineThen([&](auto& dex) { dex.record(headerOf(3), points({{1, 1}, {2, 2}})); }), 1, count,
       "Digital Line Graphs 6"},
      {"file ends inside a point", lineThen([&](auto& dex) {
         dex.record(headerOf(1));
         dex.bytes.resize(dex.bytes.size() + 5);
       }),
       1, count, "Digital Line Graphs 6"},
      {"header of 1 byte", lineThen([](auto& dex) { dex.bytes.push_back(7); }), 1, header,
       "Digital Line Graphs 4"},
      {"header of 23 bytes", lineThen([&](auto& dex) {
         dex.record(headerOf(1), points({{3, 3}}));
         dex.bytes.resize(dex.bytes.size() - 8 - 1);
       }),
       1, header, "Digital Line Graphs 4"},
      {"only a short header", dexgen::Bytes(12, 0), 0, header, "Digital Line Graphs 4"},
      {"point count 6001", lineThen([&](auto& dex) { dex.record(headerOf(6001), countingPoints(6001)); }), 1,
       count, "Digital Line Graphs 6"},
      {"point count -1", lineThen([&](auto& dex) { dex.record(headerOf(-1), countingPoints(4)); }), 1, count,
       "Digital Line Graphs 6"},
      {"point count INT_MIN", lineThen([&](auto& dex) { dex.record(headerOf(INT_MIN)); }), 1, count,
       "Digital Line Graphs 6"},
      {"point count INT_MAX", lineThen([&](auto& dex) { dex.record(headerOf(INT_MAX), countingPoints(10)); }), 1,
       count, "Digital Line Graphs 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drives.write(LINE_FILE, asText(c.bytes));
    Recorder local;
    reader = std::make_unique<DexLineReader>(local.report());
    DexLineReader& r = *reader;
    ASSERT_TRUE(r.open(LINE_FILE));
    DexRecord record;
    for (int i = 0; i < c.goodRecords; ++i) ASSERT_EQ(r.next(record), DexRecordKind::Line);
    EXPECT_EQ(r.next(record), DexRecordKind::End);
    ASSERT_EQ(local.failures.size(), 1u);
    EXPECT_EQ(local.failures[0].text, c.text + "\n" + LINE_FILE) << "the message names the file";
    EXPECT_EQ(local.failures[0].title, c.title);
    EXPECT_TRUE(r.failed());
    EXPECT_FALSE(r.isOpen());
    EXPECT_TRUE(r.points().empty());
    // Nothing more is read or reported after a failure.
    EXPECT_EQ(r.next(record), DexRecordKind::End);
    EXPECT_EQ(local.failures.size(), 1u);
  }
}

TEST_F(DexReaderTest, SixThousandPointsIsTheLargestLine) {
  dexgen::LineFileWriter dex;
  dex.line(1700201, 0, 0, 0, 0, countingPoints(6000));
  drives.write(LINE_FILE, asText(dex.bytes));
  ASSERT_TRUE(reader->open(LINE_FILE));
  DexRecord r;
  ASSERT_EQ(reader->next(r), DexRecordKind::Line);
  EXPECT_EQ(reader->points().size(), 6000u);
  EXPECT_EQ(reader->points()[5999], (DexPoint{5999, -5999}));
  EXPECT_EQ(reader->next(r), DexRecordKind::End);
  EXPECT_TRUE(recorder.failures.empty());
}

TEST_F(DexReaderTest, OpenFailureAndReadErrorAreReported) {
  EXPECT_FALSE(reader->open("c:\\2000K\\NONE.DEX"));
  // A file that opens but cannot be read: a process's memory at address 0.
  drives.makeFolder("c:\\2000K");
  std::filesystem::create_symlink("/proc/self/mem", drives.hostPath(LINE_FILE));
  ASSERT_TRUE(reader->open(LINE_FILE));
  DexRecord r;
  EXPECT_EQ(reader->next(r), DexRecordKind::End);
  ASSERT_EQ(recorder.failures.size(), 2u);
  EXPECT_EQ(recorder.failures[0].text, "Unable to open *.DEX input file; processing terminated.\nc:\\2000K\\NONE.DEX");
  EXPECT_EQ(recorder.failures[0].title, "Digital Line Graphs 1");
  EXPECT_EQ(recorder.failures[1].text, std::string("Error or EOF on *.DEX file read; processing terminated.\n") + LINE_FILE);
  EXPECT_EQ(recorder.failures[1].title, "Digital Line Graphs 4");
}

TEST_F(DexReaderTest, DefaultReportShowsAnErrorBox) {
  reader = std::make_unique<DexLineReader>();
  DexLineReader& plain = *reader;
  EXPECT_FALSE(plain.open("c:\\NONE.DEX"));
  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Unable to open *.DEX input file; processing terminated.\nc:\\NONE.DEX");
  EXPECT_EQ(log[0].title, "Digital Line Graphs 1");
  EXPECT_EQ(log[0].style, 0x4040u);
}

TEST_F(DexReaderTest, ReportThatThrowsLeavesNothingOpen) {
  dexgen::LineFileWriter dex;
  dex.line(1700201, 0, 0, 0, 0, countingPoints(3));
  dex.record({1700201, 0, 0, 0, 0, 9});
  drives.write(LINE_FILE, asText(dex.bytes));
  const int descriptors = openDescriptorCount();
  {
    reader = std::make_unique<DexLineReader>(endDrawing);
    DexLineReader& drawing = *reader;
    ASSERT_TRUE(drawing.open(LINE_FILE));
    DexRecord r;
    ASSERT_EQ(drawing.next(r), DexRecordKind::Line);
    EXPECT_THROW(drawing.next(r), DrawingEnded);
    EXPECT_FALSE(drawing.isOpen());
    EXPECT_EQ(openDescriptorCount(), descriptors);
    // The same reader serves the next drawing.
    dexgen::LineFileWriter good;
    good.point(1, 2);
    drives.write("c:\\2000K\\GOOD.DEX", asText(good.bytes));
    ASSERT_TRUE(drawing.open("c:\\2000K\\GOOD.DEX"));
    EXPECT_FALSE(drawing.failed());
    EXPECT_EQ(drawing.next(r), DexRecordKind::Point);
    EXPECT_EQ(drawing.next(r), DexRecordKind::End);
  }
  EXPECT_THROW(mapdata::loadRouteNames("c:\\none", 0, *std::make_unique<mapdata::RouteNameTable>(), endDrawing),
               DrawingEnded);
  EXPECT_EQ(openDescriptorCount(), descriptors);
  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].title, "Digital Line Graphs 6");
  EXPECT_EQ(log[1].title, "Digital Line Graphs 12");
}

TEST_F(DexReaderTest, ReopeningStartsTheNewFileFromItsBeginning) {
  dexgen::LineFileWriter first, second;
  first.line(1, 0, 0, 0, 0, countingPoints(100));
  first.line(2, 0, 0, 0, 0, countingPoints(100));
  second.point(3, 4);
  drives.write("c:\\A.DEX", asText(first.bytes));
  drives.write("c:\\B.DEX", asText(second.bytes));
  ASSERT_TRUE(reader->open("c:\\A.DEX"));
  DexRecord r;
  ASSERT_EQ(reader->next(r), DexRecordKind::Line);
  ASSERT_TRUE(reader->open("c:\\B.DEX"));
  ASSERT_EQ(reader->next(r), DexRecordKind::Point);
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(reader->next(r), DexRecordKind::End);
}

class TableTest : public DexReaderTest {
 protected:
  std::unique_ptr<mapdata::RouteNameTable> routes = std::make_unique<mapdata::RouteNameTable>();
  std::unique_ptr<mapdata::TownTable> towns = std::make_unique<mapdata::TownTable>();
};

TEST_F(TableTest, RouteNamesFillOneColumn) {
  (*routes)[15][2] = {'O', 'L', 'D', 0, 0, 0, 0, 0};
  (*routes)[30][2] = {'K', 'E', 'P', 'T', 0, 0, 0, 0};
  (*routes)[15][3] = {'O', 'T', 'H', 'E', 'R', 0, 0, 0};
  dexgen::RouteNameFileWriter file;
  file.route(81, "I81");
  file.route(15, "US15");
  file.route(7000, "ABCDEFGH");  // all 8 bytes used, no terminator
  file.route(1, std::string_view("I8\0XY", 5));
  drives.write("c:\\2000K\\PATRARDM.DEX", asText(file.bytes));

  EXPECT_TRUE(mapdata::loadRouteNames("c:\\2000K\\PATRARDM.DEX", 2, *routes, recorder.report()));

  EXPECT_TRUE(recorder.failures.empty());
  EXPECT_EQ(fieldText((*routes)[81][2]), "I81");
  EXPECT_EQ(fieldText((*routes)[15][2]), "US15");
  EXPECT_EQ((*routes)[7000][2], (mapdata::RouteName{'A', 'B', 'C', 'D', 'E', 'F', 'G', 0}));
  EXPECT_EQ((*routes)[1][2], (mapdata::RouteName{'I', '8', 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(fieldText((*routes)[30][2]), "KEPT");
  EXPECT_EQ(fieldText((*routes)[15][3]), "OTHER");
  EXPECT_EQ(fieldText((*routes)[81][1]), "");
}

TEST_F(TableTest, RouteNumberZeroEndsTheTable) {
  dexgen::RouteNameFileWriter file;
  file.route(0, "I95");
  file.route(95, "I95");
  file.route(9999, "BAD");  // never read
  drives.write("c:\\R.DEX", asText(file.bytes));
  EXPECT_TRUE(mapdata::loadRouteNames("c:\\R.DEX", 0, *routes, recorder.report()));
  EXPECT_TRUE(recorder.failures.empty());
  EXPECT_EQ(fieldText((*routes)[95][0]), "");
  EXPECT_EQ(fieldText((*routes)[0][0]), "");
}

TEST_F(TableTest, RouteNumberOutsideTheTableFails) {
  for (const std::int32_t bad : {7001, INT_MAX, -1, INT_MIN}) {
    SCOPED_TRACE(bad);
    dexgen::RouteNameFileWriter file;
    file.route(70, "I70");
    file.route(bad, "X");
    file.route(83, "I83");
    drives.write("c:\\R.DEX", asText(file.bytes));
    Recorder local;
    EXPECT_FALSE(mapdata::loadRouteNames("c:\\R.DEX", 4, *routes, local.report()));
    ASSERT_EQ(local.failures.size(), 1u);
    EXPECT_EQ(local.failures[0].text, "Number of Highways > HIGHWAY_MAX; processing terminated.\nc:\\R.DEX");
    EXPECT_EQ(local.failures[0].title, "Digital Line Graphs 13");
    EXPECT_EQ(fieldText((*routes)[70][4]), "I70");  // rows already copied stay
    EXPECT_EQ(fieldText((*routes)[83][4]), "");
  }
}

TEST_F(TableTest, RouteFileThatCannotBeOpenedOrReadFails) {
  EXPECT_FALSE(mapdata::loadRouteNames("c:\\NONE.DEX", 0, *routes, recorder.report()));
  ASSERT_EQ(recorder.failures.size(), 1u);
  EXPECT_EQ(recorder.failures[0].text, "Unable to open ARDM.DEX input file; processing terminated.\nc:\\NONE.DEX");
  EXPECT_EQ(recorder.failures[0].title, "Digital Line Graphs 12");

  // A read error ends the file quietly.
  std::filesystem::create_symlink("/proc/self/mem", drives.hostPath("c:\\MEM.DEX"));
  EXPECT_TRUE(mapdata::loadRouteNames("c:\\MEM.DEX", 0, *routes, recorder.report()));
  EXPECT_EQ(recorder.failures.size(), 1u);
}

TEST_F(TableTest, ColumnOutsideTheTableStoresNothing) {
  dexgen::RouteNameFileWriter file;
  file.route(81, "I81");
  drives.write("c:\\R.DEX", asText(file.bytes));
  for (const int column : {-1, 50, INT_MAX}) {
    EXPECT_TRUE(mapdata::loadRouteNames("c:\\R.DEX", column, *routes, recorder.report()));
  }
  for (const auto& cell : (*routes)[81]) EXPECT_EQ(fieldText(cell), "");
}

TEST_F(TableTest, ShortLastRecordReadsAsZeros) {
  dexgen::RouteNameFileWriter file;
  file.route(81, "I81");
  file.route(82, "US1");
  file.bytes.resize(file.bytes.size() - 6);  // "US" of the name left
  drives.write("c:\\R.DEX", asText(file.bytes));
  EXPECT_TRUE(mapdata::loadRouteNames("c:\\R.DEX", 0, *routes, recorder.report()));
  EXPECT_EQ(fieldText((*routes)[81][0]), "I81");
  EXPECT_EQ(fieldText((*routes)[82][0]), "US");
}

TEST_F(TableTest, TownsFillTheirRows) {
  (*towns)[3] = {{'K', 'E', 'P', 'T'}, 99};
  const std::string longName(43, 'N');  // the whole field, no terminator
  dexgen::TownFileWriter file;
  file.town(12, "Gettysburg", 7620);
  file.town(5000, longName, -1);
  file.town(0, "End", 1);
  file.town(6, "Never", 1);
  drives.write("c:\\2000K\\PAMSBMSP.DEX", asText(file.bytes));

  EXPECT_TRUE(mapdata::loadTowns("c:\\2000K\\PAMSBMSP.DEX", *towns, recorder.report()));

  EXPECT_TRUE(recorder.failures.empty());
  EXPECT_EQ(fieldText((*towns)[12].townName), "Gettysburg");
  EXPECT_EQ((*towns)[12].population, 7620);
  EXPECT_EQ(fieldText((*towns)[5000].townName), std::string(42, 'N'));
  EXPECT_EQ((*towns)[5000].townName[42], '\0');
  EXPECT_EQ((*towns)[5000].population, -1);
  EXPECT_EQ(fieldText((*towns)[3].townName), "KEPT");
  EXPECT_EQ((*towns)[3].population, 99);
  EXPECT_EQ(fieldText((*towns)[6].townName), "");
}

TEST_F(TableTest, TownFailuresHaveTheirMessages) {
  EXPECT_FALSE(mapdata::loadTowns("c:\\NONE.DEX", *towns, recorder.report()));
  for (const std::int32_t bad : {5001, -5}) {
    dexgen::TownFileWriter file;
    file.town(1, "York", 40000);
    file.town(bad, "Too far", 1);
    drives.write("c:\\T.DEX", asText(file.bytes));
    EXPECT_FALSE(mapdata::loadTowns("c:\\T.DEX", *towns, recorder.report()));
  }
  ASSERT_EQ(recorder.failures.size(), 3u);
  EXPECT_EQ(recorder.failures[0].text, "Unable to open BMSP.DEX input file; processing terminated.\nc:\\NONE.DEX");
  EXPECT_EQ(recorder.failures[0].title, "Digital Line Graphs 10");
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(recorder.failures[i].text, "Number of Towns > TOWN_MAX; processing terminated.\nc:\\T.DEX");
    EXPECT_EQ(recorder.failures[i].title, "Digital Line Graphs 11");
  }
  EXPECT_EQ(fieldText((*towns)[1].townName), "York");
}

}  // namespace
