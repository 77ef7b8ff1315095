/*
 * Tests the fixed-width trace record, its scanner, and the trace writer and simulation playback
 * that work on platform::File. The first two tests check formatTraceRecord and
 * scanSimulationRecord alone, over tables of cases. The TraceFiles fixture then gives each test a
 * new temporary folder, with helpers that write and read whole files byte for byte. The file tests
 * inject faults through test_support::FileFaults, whose counts are expected to start afresh with
 * each FileFaults object, and pass Write, Resize or Sync failures to writeTraceRecord. They check
 * that the file ends up holding only whole records, and that takeSimulationRecord takes one line
 * per cycle, keeps the last record at the end of the file and closes the file when it reads
 * nothing.
 */
#include "gps/trace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/file_faults.h"
#include "tests/support/process.h"

namespace {

using gps::SimulationPlayback;
using gps::SimulationResult;
using gps::TRACE_RECORD_SIZE;

// Copies exactly record.size() bytes, so the text keeps the trailing "\r\n" and needs no
// terminating zero.
std::string recordText(const gps::TraceRecord& record) {
  return std::string(record.data(), record.size());
}

// Half a unit of the last decimal written: five decimals below 100, four up to 10000, and
// about three significant digits beyond.
double writtenPrecision(double value) {
  const double magnitude = std::fabs(value);
  // The bounds sit just below 100 and 10000 because rounding can add a digit: 99.999999 is written
  // "100.0000" with four decimals, and since it is above 99.99999 it gets the wider 5e-5.
  if (magnitude < 99.99999) return 5e-6;
  if (magnitude < 9999.9999) return 5e-5;
  // For -1234567890, written "-1.23e+09", this gives about 6.2e6, which covers the three
  // significant digits the exponent form keeps.
  return magnitude * 5e-3;
}

// One input of four values and the 36 characters expected for it, four nine-character fields.
struct LayoutCase {
  double latitude, longitude, speed, time;
  const char* text;  // without the carriage return and line feed
};

TEST(TraceRecord, LayoutOfFourNineCharacterFields) {
  // Rounding can carry into a new digit and cost a decimal: 999.999996 becomes "1000.000" and
  // -89.999999 becomes "-90.00000".
  const LayoutCase cases[] = {
      {39.93772, -77.10432, 12.5, 5.25, " 39.93772-77.10432 12.50000  5.25000"},
      {0.0, 0.0, 0.0, 0.0, "  0.00000  0.00000  0.00000  0.00000"},
      {39.937716666, -77.104333333, 5.5, 0.0, " 39.93772-77.10433  5.50000  0.00000"},
      {-89.999999, -99.999999, 99.999999, 59.99, "-90.00000-100.0000 100.0000 59.99000"},
      // Values wider than nine characters keep fewer decimals.
      {39.5, -104.683967, 1234.5, 1.0, " 39.50000-104.6840 1234.500  1.00000"},
      {39.5, -179.999999, 99999.5, 1.0, " 39.50000-180.0000 99999.50  1.00000"},
      {39.5, -77.5, 12345678.0, 1.0, " 39.50000-77.50000 12345678  1.00000"},
      {39.5, -77.5, -12345678.0, 1.0, " 39.50000-77.50000-12345678  1.00000"},
      // A value beginning with a digit keeps a blank before it, or it would join the field
      // before it when scanned: "-45.45763167.15275" reads as -45.45763167 and .15275.
      {-45.45763, 167.15276, 0.0, 59.99, "-45.45763 167.1528  0.00000 59.99000"},
      {39.5, -77.10432, 123.45678, 1.0, " 39.50000-77.10432 123.4568  1.00000"},
      {39.5, 100.0, 999.999996, 1.0, " 39.50000 100.0000 1000.000  1.00000"},
      // Beyond any decimals: exponent form.
      {39.5, 100.0, 123456789.0, 1.0, " 39.50000 100.0000 1.23e+08  1.00000"},
      {39.5, 100.0, -1234567890.0, 1.0, " 39.50000 100.0000-1.23e+09  1.00000"},
      {39.5, 100.0, 1e300, 1.0, " 39.50000 100.0000 1.0e+300  1.00000"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string record =
        recordText(gps::formatTraceRecord(c.latitude, c.longitude, c.speed, c.time));
    // Checked with ASSERT so that a record of the wrong width stops the test before the text
    // comparison.
    ASSERT_EQ(record.size(), TRACE_RECORD_SIZE);
    EXPECT_EQ(record, std::string(c.text) + "\r\n");
    // Every record scans back to its values, to the precision written.
    double latitude = 0, longitude = 0, speed = 0;
    // The record is scanned with its line end and with fields that touch, as in "
    // 39.93772-77.10432", so the scanner must split on the sign.
    ASSERT_TRUE(gps::scanSimulationRecord(record, latitude, longitude, speed));
    EXPECT_NEAR(latitude, c.latitude, writtenPrecision(c.latitude));
    EXPECT_NEAR(longitude, c.longitude, writtenPrecision(c.longitude));
    EXPECT_NEAR(speed, c.speed, writtenPrecision(c.speed));
  }
}

// When readable is false, the scan must fail and must leave its outputs as they were.
struct ScanCase {
  const char* text;
  bool readable;
  double latitude, longitude, speed;
};

TEST(TraceRecord, ScanningSimulationRecords) {
  // Any whitespace separates fields and a plus sign is accepted. A fourth field is not required.
  // Fewer than three numbers, a word among them, nan or inf, a latitude beyond 90 or a longitude
  // beyond 180 is rejected. Exactly -90 and 180 are accepted.
  const ScanCase cases[] = {
      {" 39.93772-77.10432 12.50000  5.25000\r\n", true, 39.93772, -77.10432, 12.5},
      {"39.5 -77.25 3\n", true, 39.5, -77.25, 3.0},
      {"\t+39.5\t-77.25\t3", true, 39.5, -77.25, 3.0},
      {"39.5 -77.25\r\n", false, 0, 0, 0},
      {"latitude longitude speed\r\n", false, 0, 0, 0},
      {"39.5 x -77.25 3", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"nan -77.25 3", false, 0, 0, 0},
      {"39.5 -77.25 inf", false, 0, 0, 0},
      {"91 -77.25 3", false, 0, 0, 0},
      {"39.5 180.5 3", false, 0, 0, 0},
      {"-90 180 0", true, -90, 180, 0},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The -1 sentinels show whether a failed scan wrote anything.
    double latitude = -1, longitude = -1, speed = -1;
    EXPECT_EQ(gps::scanSimulationRecord(c.text, latitude, longitude, speed), c.readable);
    if (c.readable) {
      EXPECT_DOUBLE_EQ(latitude, c.latitude);
      EXPECT_DOUBLE_EQ(longitude, c.longitude);
      EXPECT_DOUBLE_EQ(speed, c.speed);
    } else {
      EXPECT_EQ(latitude, -1);  // untouched
    }
  }
}

class TraceFiles : public ::testing::Test {
 protected:
  // Each test gets its own folder, and TearDown removes it with everything in it, so no file
  // carries over to another test.
  void SetUp() override { folder_ = testsupport::makeTempDir("trace_test"); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path path(const char* name) const { return folder_ / name; }
  std::string contents(const char* name) const {
    // Binary mode, so "\r\n" is compared as stored, with no line-end translation.
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void writeFile(const char* name, const std::string& text) const {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the code under test opens it.
    std::ofstream(path(name), std::ios::binary) << text;
  }

  std::filesystem::path folder_;
};

struct Fix {
  double latitude, longitude, speed;
};

// The fixes cover the layout cases: fields that touch, an eastern longitude that needs its leading
// blank, a speed above 1000 written with fewer decimals, and a zero fix.
const std::vector<Fix> JOURNEY = {
    {39.82812, -77.23311, 0.0},    {39.82855, -77.23290, 12.5},  {39.82921, -77.23247, 24.25},
    {39.83010, -77.23190, 31.0},   {-45.45763, 167.15275, 2.0},  {39.0, -104.68397, 1500.75},
    {0.0, 0.0, 31.0},  // a cycle without a fix is recorded as well
};

TEST_F(TraceFiles, RecordsAreAppendedToWhatTheFileHolds) {
  // A record is already in the file, and ReadWrite does not truncate, so the new records must go
  // after it and not over the start of the file.
  writeFile("tracfile.txt", recordText(gps::formatTraceRecord(1, 2, 3, 4)));
  platform::File trace;
  ASSERT_TRUE(trace.openHost(path("tracfile.txt"), platform::OpenMode::ReadWrite));
  EXPECT_TRUE(gps::writeTraceRecord(trace, 39.93772, -77.10432, 12.5, 5.25));
  EXPECT_TRUE(gps::writeTraceRecord(trace, 39.93775, -77.10430, 13.0, 6.25));
  trace.close();
  EXPECT_EQ(contents("tracfile.txt"), "  1.00000  2.00000  3.00000  4.00000\r\n"
                                      " 39.93772-77.10432 12.50000  5.25000\r\n"
                                      " 39.93775-77.10430 13.00000  6.25000\r\n");
}

// The trace reaches the disk with its first record and then whenever it has not for the interval,
// so a power cut loses at most the last few seconds of the journey; a flush that fails is told
// like a failed write and tried again with the next record.
TEST_F(TraceFiles, RecordsAreFlushedToTheDiskAtMostAnIntervalApart) {
  using platform::FileCall;
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    std::chrono::steady_clock::duration interval;
    // Expected Sync calls for three records written back to back. With the usual interval or one
    // hour, only the first record is flushed. With zero, every record is.
    int flushesOfThree;
  };
  const Case cases[] = {
      {"the usual interval: the first record at once, the next within seconds not", gps::TRACE_SYNC_INTERVAL, 1},
      {"a long interval", 1h, 1},
      {"no interval: every record", 0s, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is emptied for each case, so the last case leaves exactly three records for the
    // part below.
    writeFile("tracfile.txt", "");
    platform::File trace;
    ASSERT_TRUE(trace.openHost(path("tracfile.txt"), platform::OpenMode::ReadWrite));
    test_support::FileFaults faults;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(gps::writeTraceRecord(trace, 39.9, -77.1, 1.0 * i, 0.0, c.interval));
    EXPECT_EQ(faults.count(FileCall::Sync), c.flushesOfThree);
  }

  // A new File starts without a flush, so its first record is flushed even with the one-hour
  // interval.
  platform::File trace;
  ASSERT_TRUE(trace.openHost(path("tracfile.txt"), platform::OpenMode::ReadWrite));
  test_support::FileFaults faults;
  // The first Sync from here on fails with EIO. The record is still written, but the call reports
  // false.
  faults.failAt(FileCall::Sync, 1, EIO);
  EXPECT_FALSE(gps::writeTraceRecord(trace, 39.9, -77.1, 3.0, 0.0, 1h)) << "a record that may not be on the disk";
  // No flush has succeeded yet, so this record is flushed although the hour has not passed. The
  // one after it is not.
  EXPECT_TRUE(gps::writeTraceRecord(trace, 39.9, -77.1, 4.0, 0.0, 1h));
  EXPECT_EQ(faults.count(FileCall::Sync), 2) << "flushed again with the next record";
  EXPECT_TRUE(gps::writeTraceRecord(trace, 39.9, -77.1, 5.0, 0.0, 1h));
  EXPECT_EQ(faults.count(FileCall::Sync), 2);
  // Three records from the last case above plus three written here, including the one whose flush
  // failed.
  EXPECT_EQ(contents("tracfile.txt").size(), 6 * TRACE_RECORD_SIZE) << "no record is taken back for a failed flush";
}

TEST_F(TraceFiles, AFailedWriteLeavesTheFileAsItWas) {
  writeFile("tracfile.txt", "  1.00000  2.00000  3.00000  4.00000\r\n");
  platform::File trace;
  // A read-only file makes the write fail, and the file keeps its one record.
  ASSERT_TRUE(trace.openHost(path("tracfile.txt"), platform::OpenMode::ReadOnly));
  EXPECT_FALSE(gps::writeTraceRecord(trace, 39.93772, -77.10432, 12.5, 5.25));
  EXPECT_EQ(contents("tracfile.txt").size(), TRACE_RECORD_SIZE);
}

// A full or failing drive in the middle of a record: the piece written is cut off again, so the
// file holds what it held, whole 38-byte records only.
TEST_F(TraceFiles, AWriteThatFailsPartWayIsCutOff) {
  using platform::FileCall;
  const std::string before = recordText(gps::formatTraceRecord(1, 2, 3, 4));
  // A full drive and an I/O error must both leave the file as it was.
  for (const int error : {ENOSPC, EIO}) {
    SCOPED_TRACE(error);
    writeFile("tracfile.txt", before);
    platform::File trace;
    ASSERT_TRUE(trace.openHost(path("tracfile.txt"), platform::OpenMode::ReadWrite));
    test_support::FileFaults faults;
    faults.failAt(FileCall::Write, 1, error);
    EXPECT_FALSE(gps::writeTraceRecord(trace, 39.93772, -77.10432, 12.5, 5.25));
    EXPECT_EQ(contents("tracfile.txt"), before);
    // The next write succeeds at once, and the result holds only that record after the old one, so
    // the cut left the end of the file on a record boundary.
    EXPECT_TRUE(gps::writeTraceRecord(trace, 39.93775, -77.10430, 13.0, 6.25));
    EXPECT_EQ(contents("tracfile.txt"), before + " 39.93775-77.10430 13.00000  6.25000\r\n");
  }
}

// When the piece cannot be cut off at once either, it goes before the next record is written;
// the user's own last line, or a line too long to be a record of ours, is never cut.
TEST_F(TraceFiles, APieceLeftByAFailedCutGoesBeforeTheNextRecord) {
  using platform::FileCall;
  const std::string record = recordText(gps::formatTraceRecord(1, 2, 3, 4));
  const std::string next = " 39.93775-77.10430 13.00000  6.25000\r\n";
  struct Case {
    const char* what;
    std::string before;
    // When failWrite is false, no fault is injected, and before already ends with what a failed
    // write could leave.
    bool failWrite;  // else the file is laid out with its ending
    std::string after;
  };
  const Case cases[] = {
      {"a piece after records", record, true, record + next},
      {"a piece that is the whole file", "", true, next},
      {"a piece laid out after records", record + " 39.9377", false, record + next},
      {"the user's own last line", record + "end of day", false, record + "end of day" + next},
      {"a long last line", std::string(40, '1'), false, std::string(40, '1') + next},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("tracfile.txt", c.before);
    platform::File trace;
    ASSERT_TRUE(trace.openHost(path("tracfile.txt"), platform::OpenMode::ReadWrite));
    test_support::FileFaults faults;
    if (c.failWrite) {
      faults.failAt(FileCall::Write, 1, ENOSPC);
      // The first write fails part way, and the Resize that would cut it off fails as well, so the
      // piece stays for the next call to remove.
      faults.failAt(FileCall::Resize, 1, EIO);
      EXPECT_FALSE(gps::writeTraceRecord(trace, 39.93772, -77.10432, 12.5, 5.25));
      // The fault is expected to leave half a record on disk: 19 of the 38 bytes.
      EXPECT_EQ(contents("tracfile.txt").size(), c.before.size() + TRACE_RECORD_SIZE / 2);
    }
    EXPECT_TRUE(gps::writeTraceRecord(trace, 39.93775, -77.10430, 13.0, 6.25));
    EXPECT_EQ(contents("tracfile.txt"), c.after);
  }
}

TEST_F(TraceFiles, ARecordedTraceReplaysTheSamePositionsAndKeepsTheLast) {
  {
    platform::File trace;
    ASSERT_TRUE(trace.openHost(path("journey.txt"), platform::OpenMode::CreateTruncate));
    double time = 0.0;
    for (const Fix& fix : JOURNEY) {
      ASSERT_TRUE(gps::writeTraceRecord(trace, fix.latitude, fix.longitude, fix.speed, time));
      time += 1.5;
    }
  }
  EXPECT_EQ(contents("journey.txt").size(), JOURNEY.size() * TRACE_RECORD_SIZE);

  platform::File simulation;
  ASSERT_TRUE(simulation.openHost(path("journey.txt"), platform::OpenMode::ReadOnly));
  SimulationPlayback playback;
  for (const Fix& fix : JOURNEY) {
    // Each call takes the next line in the order written, one fix per cycle.
    ASSERT_EQ(gps::takeSimulationRecord(simulation, playback), SimulationResult::RecordTaken);
    EXPECT_NEAR(playback.fixLatitude, fix.latitude, writtenPrecision(fix.latitude));
    EXPECT_NEAR(playback.fixLongitude, fix.longitude, writtenPrecision(fix.longitude));
    EXPECT_NEAR(playback.fixSpeed, fix.speed, writtenPrecision(fix.speed));
  }
  // The end of the file: the last record stays in effect, cycle after cycle.
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_EQ(gps::takeSimulationRecord(simulation, playback), SimulationResult::RecordTaken);
    EXPECT_EQ(playback.fixLatitude, 0.0);
    EXPECT_EQ(playback.fixSpeed, 31.0);
  }
  // Repeating the last record at the end does not close the file.
  EXPECT_TRUE(simulation.isOpen());
}

TEST_F(TraceFiles, UnreadableRecordsCostOneCycleEach) {
  // Lines of record width, shorter and much longer lines, a free-form line ending in LF only, an
  // empty line and a last line without a line end. Each line costs one cycle, whatever its length.
  writeFile("simmfile.txt",
            " 39.82812-77.23311  0.00000  0.00000\r\n"
            "GARBAGE LINE OF THE SAME WIDTH.......\r\n"
            " 39.82855-77.23290 12.50000  1.00000\r\n"
            "short junk\r\n"
            "39.829 -77.232 24.25\n" +
                std::string(300, '9') + "\r\n" +
                "\r\n"
                " 39.83010-77.23190 31.00000  3.00000");  // the last line has no line end
  platform::File simulation;
  ASSERT_TRUE(simulation.openHost(path("simmfile.txt"), platform::OpenMode::ReadOnly));
  SimulationPlayback playback;
  const SimulationResult expected[] = {
      SimulationResult::RecordTaken,      SimulationResult::RecordUnreadable,
      SimulationResult::RecordTaken,      SimulationResult::RecordUnreadable,
      SimulationResult::RecordTaken,      SimulationResult::RecordUnreadable,
      SimulationResult::RecordUnreadable, SimulationResult::RecordTaken,
      SimulationResult::RecordTaken,
  };
  // After an unreadable line, the fix taken before stays in effect, so the latitude repeats.
  const double latitudes[] = {39.82812, 39.82812, 39.82855, 39.82855, 39.829,
                              39.829,   39.829,   39.83010, 39.83010};
  for (std::size_t cycle = 0; cycle < std::size(expected); ++cycle) {
    SCOPED_TRACE(cycle);
    EXPECT_EQ(gps::takeSimulationRecord(simulation, playback), expected[cycle]);
    EXPECT_DOUBLE_EQ(playback.fixLatitude, latitudes[cycle]);
  }
  // The full speed of the unterminated last line shows that the line was read to its end and not
  // dropped.
  EXPECT_DOUBLE_EQ(playback.fixSpeed, 31.0);
}

TEST_F(TraceFiles, AFileWithNoRecordEndsTheSimulation) {
  const struct {
    const char* name;
    std::string text;
    std::vector<SimulationResult> results;
  } cases[] = {
      {"empty", "", {SimulationResult::SimulationEnded}},
      {"junk only",
       "not a record\r\n",
       {SimulationResult::RecordUnreadable, SimulationResult::SimulationEnded}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("simmfile.txt", c.text);
    platform::File simulation;
    ASSERT_TRUE(simulation.openHost(path("simmfile.txt"), platform::OpenMode::ReadOnly));
    SimulationPlayback playback;
    for (SimulationResult result : c.results) {
      EXPECT_EQ(gps::takeSimulationRecord(simulation, playback), result);
    }
    // In both cases the file is closed once the simulation has ended.
    EXPECT_FALSE(simulation.isOpen());
  }
}

TEST_F(TraceFiles, AReadErrorEndsTheSimulationAndClosesTheFile) {
  // The process's own memory opens, but reading its first page fails.
  platform::File simulation;
  ASSERT_TRUE(simulation.openHost("/proc/self/mem", platform::OpenMode::ReadOnly));
  SimulationPlayback playback;
  // A record is already in hand, yet the read error must still end the simulation rather than
  // repeat that fix.
  playback.haveRecord = true;
  playback.fixLatitude = 39.5;
  EXPECT_EQ(gps::takeSimulationRecord(simulation, playback), SimulationResult::SimulationEnded);
  EXPECT_FALSE(simulation.isOpen());
  // Calls made after the file has closed keep reporting that the simulation has ended.
  EXPECT_EQ(gps::takeSimulationRecord(simulation, playback), SimulationResult::SimulationEnded);
}

}  // namespace
