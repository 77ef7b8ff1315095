#include "gps/places_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mapdraw/drawing_service.h"
#include "platform/message_box.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_drive.h"

namespace {

// The places file of the current drive's tour folder, as the program names it.
std::filesystem::path placesFileHost() { return *platform::resolveDosPath("..zodizudo\\placesfl.txt"); }

using mapdata::PlaceRecord;

// A places file as captures write it: each place's 36 bytes, then its 476-byte description.
std::string placesFile(const std::vector<PlaceRecord>& places, std::size_t lastDescription = 476) {
  std::string bytes;
  for (std::size_t i = 0; i < places.size(); ++i) {
    std::uint8_t head[mapdata::PLACE_RECORD_SIZE];
    mapdata::encodePlaceRecord(places[i], head);
    bytes.append(reinterpret_cast<const char*>(head), sizeof head);
    std::string description = "Notes on place " + std::to_string(i);
    description.resize(i + 1 == places.size() ? lastDescription : mapdata::PLACE_DESCRIPTION_SIZE, '\0');
    bytes += description;
  }
  return bytes;
}

PlaceRecord place(int index, double latitude, double longitude, std::string_view tag) {
  PlaceRecord p;
  p.index = index;
  p.latitude = latitude;
  p.longitude = longitude;
  std::copy(tag.begin(), tag.end(), p.tag.begin());
  return p;
}

constexpr const char* PLACES_PATH = "c:\\100k\\zodizudo\\placesfl.txt";

class PlacesFile : public ::testing::Test {
 protected:
  void SetUp() override { platform::clearMessageLog(); }
  std::vector<PlaceRecord> read() { return gps::readPlacesFile(placesFileHost()); }
  test_support::TempDrives drives{'C'};
  // Loading fills the settings' places: each test has settings of its own.
  mapdraw::DrawingSettings settings;
};

TEST_F(PlacesFile, RecordsAreReadPastTheirDescriptions) {
  drives.write(PLACES_PATH, placesFile({place(0, 39.83, -77.23, "Seminary Ridge"),
                                        place(1, 39.8123456789, -77.2, "ABCDEFGHIJKLMNO"),
                                        place(1, -12.5, 130.25, "")}));
  const auto places = read();
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].index, 0);
  EXPECT_DOUBLE_EQ(places[0].latitude, 39.83);
  EXPECT_DOUBLE_EQ(places[0].longitude, -77.23);
  EXPECT_EQ(places[0].tagText(), "Seminary Ridge");
  EXPECT_EQ(places[1].latitude, 39.8123456789);
  EXPECT_EQ(places[1].tagText(), "ABCDEFGHIJKLMNO") << "fifteen characters, terminated in memory";
  EXPECT_EQ(places[1].tag[15], '\0');
  EXPECT_EQ(places[2].index, 1) << "two captures in one GPS mode share their index";
  EXPECT_EQ(places[2].tagText(), "");
  EXPECT_TRUE(platform::messageLog().empty());
}

// Only whole 512-byte records are places: a file cut short by a crash or a copy ends in a partial
// record whose head, even when whole, is followed by no description and is no note.
TEST_F(PlacesFile, APartialRecordAtTheEndIsNoPlace) {
  struct Case {
    const char* what;
    std::size_t places;
    std::size_t lastDescription;  // bytes of the last record's description
    std::size_t cut;              // bytes cut off the end
    std::size_t expected;
  };
  const Case cases[] = {
      {"whole records", 2, 476, 0, 2},
      {"a head with no description (548 bytes)", 2, 0, 0, 1},
      {"a head and part of its description (612 bytes)", 2, 64, 0, 1},
      {"a head cut short (532 bytes)", 2, 0, 16, 1},
      {"a description short by one byte", 3, 475, 0, 2},
      {"a lone partial record", 1, 100, 0, 0},
      {"an empty file", 0, 476, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PlaceRecord> list;
    for (std::size_t i = 0; i < c.places; ++i) list.push_back(place(static_cast<int>(i), 39.0 + i, -77.0, "P"));
    std::string bytes = placesFile(list, c.lastDescription);
    bytes.resize(bytes.size() - c.cut);
    drives.write(PLACES_PATH, bytes);
    const auto places = read();
    ASSERT_EQ(places.size(), c.expected);
    for (std::size_t i = 0; i < places.size(); ++i) EXPECT_DOUBLE_EQ(places[i].latitude, 39.0 + i);
  }
}

gps::PlaceDescription description(std::string_view text) { return gps::placeDescription(text); }

// A note is written at the end of the last whole record, over a partial one, so that the next
// GPS start finds it and no phantom place appears.
TEST_F(PlacesFile, ANewNoteFollowsTheLastWholeRecord) {
  const std::size_t lengths[] = {0, 512, 532, 612, 1023, 1024};
  for (const std::size_t length : lengths) {
    SCOPED_TRACE(length);
    std::string bytes = placesFile({place(0, 39.5, -77.5, "First"), place(1, 39.6, -77.6, "Second")});
    bytes.resize(length);
    const auto host = drives.write(PLACES_PATH, bytes);
    ASSERT_TRUE(gps::appendPlaceRecord(placesFileHost(), place(7, 42.46, -71.35, "New"), description("by the bridge")));
    const std::size_t whole = length / 512;
    EXPECT_EQ(std::filesystem::file_size(host), (whole + 1) * 512);
    const auto places = read();
    ASSERT_EQ(places.size(), whole + 1);
    EXPECT_EQ(places.back().tagText(), "New");
    EXPECT_DOUBLE_EQ(places.back().latitude, 42.46);
    EXPECT_EQ(places.back().index, 7);
    if (whole > 0) {
      EXPECT_EQ(places[0].tagText(), "First");
    }
    gps::PlaceDescription text{};
    ASSERT_TRUE(gps::readPlaceDescription(placesFileHost(), static_cast<int>(whole), text));
    EXPECT_STREQ(text.data(), "by the bridge");
  }
}

TEST_F(PlacesFile, ANoteIsWrittenIntoANewFileAndALongDescriptionIsCut) {
  drives.makeFolder("c:\\100k\\zodizudo");
  const std::string longText(600, 'x');
  ASSERT_TRUE(gps::appendPlaceRecord(placesFileHost(), place(0, 39.5, -77.5, "Only"), description(longText)));
  gps::PlaceDescription text{};
  ASSERT_TRUE(gps::readPlaceDescription(placesFileHost(), 0, text));
  EXPECT_EQ(std::string(text.data()), std::string(475, 'x'));
  EXPECT_EQ(read().size(), 1u);
}

// Where the note cannot go, the caller hears so (and tells the user); the file keeps its records.
TEST_F(PlacesFile, ANoteThatCannotBeWrittenIsReported) {
  EXPECT_FALSE(gps::appendPlaceRecord(placesFileHost(), place(0, 1, 2, "No folder"), description("x")));
  EXPECT_FALSE(std::filesystem::exists(drives.hostPath("c:\\100k\\zodizudo\\placesfl.txt")));

  drives.makeFolder("c:\\100k\\zodizudo\\placesfl.txt");  // a folder where the file should be
  EXPECT_FALSE(gps::appendPlaceRecord(placesFileHost(), place(0, 1, 2, "Folder"), description("x")));
}

TEST_F(PlacesFile, ADescriptionIsRewrittenOnlyInAWholeRecord) {
  std::string bytes = placesFile({place(0, 39.5, -77.5, "First"), place(1, 39.6, -77.6, "Second")});
  bytes.resize(612);
  const auto host = drives.write(PLACES_PATH, bytes);
  EXPECT_TRUE(gps::writePlaceDescription(placesFileHost(), 0, description("")));
  gps::PlaceDescription text{};
  ASSERT_TRUE(gps::readPlaceDescription(placesFileHost(), 0, text));
  EXPECT_STREQ(text.data(), "");
  EXPECT_FALSE(gps::writePlaceDescription(placesFileHost(), 1, description("into the partial record")));
  EXPECT_FALSE(gps::writePlaceDescription(placesFileHost(), 2, description("beyond the end")));
  EXPECT_EQ(std::filesystem::file_size(host), 612u);
}

// However many notes the traveller has written, GPS start knows every one of them.
TEST_F(PlacesFile, EveryNoteOfTheFileIsLoaded) {
  std::vector<PlaceRecord> list;
  for (int i = 0; i < 250; ++i) list.push_back(place(i, 39.0, -77.0 + i * 0.01, "P"));
  drives.write(PLACES_PATH, placesFile(list));
  gps::loadPlaces(settings);
  const mapdraw::DrawingSettings& s = settings;
  ASSERT_EQ(s.places.size(), 250u);
  for (int i : {99, 100, 249}) {
    EXPECT_EQ(s.places[static_cast<std::size_t>(i)].index, i);
    EXPECT_DOUBLE_EQ(s.places[static_cast<std::size_t>(i)].longitude, -77.0 + i * 0.01);
  }
}

TEST_F(PlacesFile, LoadingFillsTheSettingsAndAMissingFileLeavesNoPlace) {
  const mapdraw::DrawingSettings& s = settings;
  drives.write(PLACES_PATH, placesFile({place(0, 39.83, -77.23, "One"), place(1, 39.84, -77.24, "Two")}));
  gps::loadPlaces(settings);
  ASSERT_EQ(s.places.size(), 2u);
  EXPECT_EQ(s.places[1].tagText(), "Two");

  std::filesystem::remove(drives.hostPath(PLACES_PATH));
  gps::loadPlaces(settings);
  EXPECT_TRUE(s.places.empty());
  EXPECT_TRUE(platform::messageLog().empty());
}

TEST_F(PlacesFile, TheFileIsFoundInTheTourFolderOfTheCurrentDrive) {
  test_support::TempDrives two{'C', 'E'};
  two.write("e:\\100K\\ZODIZUDO\\PLACESFL.TXT", placesFile({place(0, 39.83, -77.23, "On E")}));
  EXPECT_EQ(platform::FindFileOnDrives("\\100k\\zodizudo\\placesfl.txt"), 5);
  gps::loadPlaces(settings);
  ASSERT_EQ(settings.places.size(), 1u);
  EXPECT_EQ(settings.places[0].tagText(), "On E");
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A full, failing or read-only drive at the note's open or write: the note is refused (the
// dialogs tell the user so), and the file is exactly what it was: no piece of a record, no
// description half rewritten.
TEST_F(PlacesFile, AFailedNoteOrDescriptionLeavesTheFileAsItWas) {
  using platform::FileCall;
  struct Case {
    const char* what;
    FileCall kind;
    int error;
    bool rewriteDescription;
  };
  const Case cases[] = {
      {"a note on a full drive", FileCall::Write, ENOSPC, false},
      {"a note on a failing drive", FileCall::Write, EIO, false},
      {"a note on a read-only drive", FileCall::Open, EROFS, false},
      {"a description on a failing drive", FileCall::Write, EIO, true},
      {"a description on a read-only drive", FileCall::Open, EROFS, true},
      // Taken back, so that OK pressed again does not write the note twice.
      {"a note that does not reach the disk", FileCall::Sync, EIO, false},
      {"a description that does not reach the disk", FileCall::Sync, EIO, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto host = drives.write(PLACES_PATH, placesFile({place(0, 39.5, -77.5, "First"), place(1, 39.6, -77.6, "Second")}));
    const std::string before = fileBytes(host);
    test_support::FileFaults faults;
    faults.failAt(c.kind, 1, c.error);
    const bool written =
        c.rewriteDescription
            ? gps::writePlaceDescription(placesFileHost(), 1, description(std::string(400, 'n')))
            : gps::appendPlaceRecord(placesFileHost(), place(2, 42.46, -71.35, "New"), description("by the bridge"));
    EXPECT_FALSE(written);
    EXPECT_EQ(fileBytes(host), before);
  }
}

// A note and a rewritten description are on the disk once they are taken: a power cut right
// after OK or Done loses neither.
TEST_F(PlacesFile, ANoteAndADescriptionAreFlushedToTheDisk) {
  drives.makeFolder("c:\\100k\\zodizudo");
  test_support::FileFaults faults;
  ASSERT_TRUE(gps::appendPlaceRecord(placesFileHost(), place(0, 39.5, -77.5, "First"), description("a")));
  EXPECT_EQ(faults.count(platform::FileCall::Sync), 1);
  ASSERT_TRUE(gps::appendPlaceRecord(placesFileHost(), place(1, 39.6, -77.6, "Second"), description("b")));
  EXPECT_EQ(faults.count(platform::FileCall::Sync), 2);
  ASSERT_TRUE(gps::writePlaceDescription(placesFileHost(), 0, description("rewritten")));
  EXPECT_EQ(faults.count(platform::FileCall::Sync), 3);
  EXPECT_EQ(read().size(), 2u);
}

// The worst case: the piece of the failed note cannot be cut off either. It is no place, and the
// next note takes its room, so the file is whole records again.
TEST_F(PlacesFile, APieceThatCannotBeCutOffIsOverwrittenByTheNextNote) {
  using platform::FileCall;
  const auto host = drives.write(PLACES_PATH, placesFile({place(0, 39.5, -77.5, "First"), place(1, 39.6, -77.6, "Second")}));
  const std::string before = fileBytes(host);
  test_support::FileFaults faults;
  faults.failAt(FileCall::Write, 1, ENOSPC);
  faults.failAt(FileCall::Resize, 1, EIO);
  EXPECT_FALSE(gps::appendPlaceRecord(placesFileHost(), place(2, 42.46, -71.35, "Lost"), description("x")));
  ASSERT_EQ(fileBytes(host).size(), 1024u + 256u);
  EXPECT_EQ(read().size(), 2u);

  ASSERT_TRUE(gps::appendPlaceRecord(placesFileHost(), place(2, 42.47, -71.36, "Kept"), description("y")));
  const std::string after = fileBytes(host);
  EXPECT_EQ(after.size(), 1536u);
  EXPECT_EQ(after.substr(0, 1024), before);
  const auto places = read();
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[2].tagText(), "Kept");
}

}  // namespace
