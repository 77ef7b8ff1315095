#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/file_faults.h"
#include "tests/support/temp_data_folder.h"
#include "tests/support/temp_drive.h"
#include "tests/support/temp_profile.h"

using platform::FindFileOnDrives;
using platform::resolveDosPath;
using test_support::TempDrives;

namespace {

constexpr int C = 3, D = 4, E = 5, G = 7, S = 19;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1); else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(Files, DosPathsMatchExistingComponentsInAnyCase) {
  TempDrives drives({'C', 'E'});
  drives.write("c:\\100K\\MapHyXXX.DEX", "m");
  drives.write("c:\\100K\\ZodiZudo\\PlacesFl.txt", "p");
  drives.write("e:\\Pictures\\Map1.BMP", "b");
  const auto c = drives.root('C');
  struct Case {
    const char* dos;
    std::filesystem::path expected;  // relative to C:, or empty for "nothing"
  };
  const Case cases[] = {
      {"c:\\100k\\maphyxxx.dex", "100K/MapHyXXX.DEX"},
      {"C:\\100K\\MAPHYXXX.DEX", "100K/MapHyXXX.DEX"},
      {"\\100k\\MAPHYxxx.dex", "100K/MapHyXXX.DEX"},        // the current drive
      {"c:/100k//maphyxxx.dex", "100K/MapHyXXX.DEX"},
      {"c:\\100k\\.\\zodizudo\\..\\maphyxxx.dex", "100K/MapHyXXX.DEX"},
      {"..zodizudo\\placesfl.txt", "100K/ZodiZudo/PlacesFl.txt"},
      {"..ZODIZUDO\\PLACESFL.TXT", "100K/ZodiZudo/PlacesFl.txt"},
      {"..zodizudo\\TracFile.Txt", "100K/ZodiZudo/TracFile.Txt"},  // new: case as written
      {"c:\\100k\\NewDir\\Sub\\x.TXT", "100K/NewDir/Sub/x.TXT"},
      {"pictures\\map1.bmp", "pictures/map1.bmp"},         // relative: the current drive's root
      {"..zodizudox\\y", "..zodizudox/y"},                  // not the tour folder
      {"c:\\..\\etc\\passwd", ""},
      {"\\100k\\..\\..\\x", ""},
      {"..zodizudo\\..\\..\\..\\x", ""},
      {"a:\\x", ""},
      {"t:\\x", ""},
      {"d:\\x", ""},                                        // not in the map
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.dos);
    const auto got = resolveDosPath(k.dos);
    if (k.expected.empty()) {
      EXPECT_FALSE(got.has_value()) << *got;
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c / k.expected);
    }
  }
  EXPECT_EQ(resolveDosPath("E:\\PICTURES\\MAP1.bmp"), drives.root('E') / "Pictures/Map1.BMP");
  EXPECT_FALSE(resolveDosPath(std::string_view("c:\\100k\0x", 9)).has_value());
  platform::setCurrentDrive(E);
  EXPECT_EQ(resolveDosPath("pictures\\map1.bmp"), drives.root('E') / "Pictures/Map1.BMP");
}

TEST(Files, ExactSpellingWinsOverACaseVariant) {
  TempDrives drives({'C'});
  drives.write("c:\\DATA\\file.txt", "upper");
  drives.write("c:\\Data\\file.txt", "mixed");
  const auto c = drives.root('C');
  EXPECT_EQ(resolveDosPath("c:\\DATA\\file.txt"), c / "DATA/file.txt");
  EXPECT_EQ(resolveDosPath("c:\\Data\\file.txt"), c / "Data/file.txt");
  // Neither spelling: the same one every time (first in name order).
  EXPECT_EQ(resolveDosPath("c:\\data\\FILE.TXT"), c / "DATA/file.txt");
}

TEST(Files, DriveNamingAMissingFolderIsAbsent) {
  TempDrives drives({'C'});
  const auto missing = drives.root('C') / "no-such-folder";
  platform::setDriveMap({{'c', drives.root('C')}, {'D', missing}});
  EXPECT_EQ(platform::driveRoot(C), drives.root('C'));
  EXPECT_FALSE(platform::driveRoot(D).has_value());
  EXPECT_FALSE(resolveDosPath("d:\\x.txt").has_value());
  platform::setCurrentDrive(D);
  EXPECT_FALSE(resolveDosPath("\\x.txt").has_value());
  platform::File file;
  EXPECT_FALSE(file.open("d:\\x.txt", platform::OpenMode::CreateTruncate));
  // The drive appears once its folder does.
  std::filesystem::create_directory(missing);
  EXPECT_EQ(platform::driveRoot(D), missing);
  EXPECT_FALSE(platform::driveRoot(2).has_value());
  EXPECT_FALSE(platform::driveRoot(20).has_value());
}

TEST(Files, FindFileOnDrivesMakesTheHitCurrent) {
  TempDrives drives({'C', 'E', 'G'});
  drives.write("e:\\100K\\MAPHYXXX.DEX", "e");
  drives.write("g:\\100k\\maphyxxx.dex", "g");
  drives.write("e:\\100K\\ZODIZUDO\\placesfl.txt", "e");
  drives.makeFolder("c:\\100k\\maphyxxx.dex");  // a folder of that name is no hit

  EXPECT_EQ(FindFileOnDrives("\\100k\\maphyxxx.dex"), E);
  EXPECT_EQ(platform::currentDrive(), E);
  // Tour paths then resolve on the drive of the hit.
  EXPECT_EQ(resolveDosPath("..zodizudo\\PLACESFL.TXT"), drives.root('E') / "100K/ZODIZUDO/placesfl.txt");
  EXPECT_EQ(platform::driveLetter(E), 'e');

  EXPECT_EQ(platform::driveLetter(S), 's');

  EXPECT_EQ(FindFileOnDrives("k:\\100k\\maphyxxx.dex"), E) << "a template's letter is ignored";
}

// A search that finds nothing must leave the tour folder where it was: the places file and the
// tour configuration are read and written on the current drive afterwards.
TEST(Files, FindFileOnDrivesLeavesTheCurrentDriveAloneAfterAMiss) {
  TempDrives drives({'C', 'E', 'G'});
  const auto notes = drives.write("e:\\100k\\zodizudo\\placesfl.txt", "notes");
  struct Case { int before; int expected; };
  const Case cases[] = {{C, C}, {E, E}, {G, G}, {S, S}, {6, 6} /* an absent drive stays current too */};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    platform::setCurrentDrive(c.before);
    EXPECT_EQ(FindFileOnDrives("\\100k\\zodizudo\\tracfile.txt"), 0);
    EXPECT_EQ(platform::currentDrive(), c.expected);
  }
  platform::setCurrentDrive(E);
  ASSERT_EQ(FindFileOnDrives("\\100k\\zodizudo\\simmfile.txt"), 0);
  EXPECT_EQ(resolveDosPath("..zodizudo\\placesfl.txt"), notes);
}

TEST(Files, ConcurrentSearchesFindTheirOwnDrive) {
  TempDrives drives({'C', 'E', 'G'});
  drives.write("e:\\a.txt", "a");
  drives.write("g:\\b.txt", "b");
  std::vector<std::thread> threads;
  std::vector<int> found(4, -1);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&found, t] {
      int result = 0;
      for (int i = 0; i < 50; ++i) {
        const int drive = FindFileOnDrives(t % 2 ? "\\a.txt" : "\\b.txt");
        if (i == 0) result = drive;
        else if (drive != result) result = -2;
      }
      found[t] = result;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(found, (std::vector<int>{G, E, G, E}));
}

TEST(Files, DriveMapComesFromEnvironmentThenProfileThenDefault) {
  TempDrives keep({'C'});  // puts the program's map back afterwards
  test_support::TempProfile profile("[Drives]\nc=/profile/c\nD=/profile/d\nZ=/ignored\n");
  const auto cwd = std::filesystem::current_path();
  {
    ScopedEnv env("QUENDREL_DRIVES", " C=/data/c ; e:=/data/e;junk;Z=/zz;D=;f=relative/f;g=/data/g=x");
    platform::setCurrentDrive(G);
    platform::loadDriveMap();
    EXPECT_EQ(platform::currentDrive(), C);
    const std::map<char, std::filesystem::path> expected = {
        {'C', "/data/c"}, {'E', "/data/e"}, {'F', cwd / "relative/f"}, {'G', "/data/g=x"}};
    EXPECT_EQ(platform::driveMap(), expected);
    EXPECT_FALSE(platform::driveRoot(C).has_value()) << "/data/c does not exist";
  }
  {
    ScopedEnv env("QUENDREL_DRIVES", nullptr);
    platform::loadDriveMap();
    const std::map<char, std::filesystem::path> expected = {{'C', "/profile/c"}, {'D', "/profile/d"}};
    EXPECT_EQ(platform::driveMap(), expected);
  }
  {
    ScopedEnv env("QUENDREL_DRIVES", "");
    ScopedEnv xdg("XDG_DATA_HOME", profile.folder().c_str());
    profile.write("[ZE_ZAV]\nCOMM_PORT=COM1\n");
    // No data folder of the user's yet: the demo drive of the source tree (a test program is
    // not installed) stands in as C:.
    platform::loadDriveMap();
    const auto demo = std::filesystem::path(std::getenv("QUENDREL_SOURCE_DIR")) / "data" / "demo";
    EXPECT_EQ(platform::driveMap(), (std::map<char, std::filesystem::path>{{'C', demo.lexically_normal()}}));
    EXPECT_TRUE(platform::resolveDosPath("c:\\100K\\MAPHYXXX.DEX").has_value());
    // Once the folder exists it is C:, the demo drive no more.
    std::filesystem::create_directory(profile.folder() / "quendrel");
    platform::loadDriveMap();
    const std::map<char, std::filesystem::path> expected = {{'C', profile.folder() / "quendrel"}};
    EXPECT_EQ(platform::driveMap(), expected);
    EXPECT_EQ(platform::driveRoot(C), profile.folder() / "quendrel");
  }
}

TEST(Files, FileReadsWritesAndCreatesWithTheCaseAsWritten) {
  using platform::OpenMode;
  TempDrives drives({'C'});
  drives.makeFolder("c:\\100K\\ZODIZUDO");
  platform::File file;
  EXPECT_FALSE(file.open("..zodizudo\\placesfl.txt", OpenMode::ReadOnly));
  ASSERT_TRUE(file.open("..zodizudo\\PlacesFl.txt", OpenMode::ReadWrite));
  EXPECT_TRUE(std::filesystem::exists(drives.root('C') / "100K/ZODIZUDO/PlacesFl.txt"));
  EXPECT_EQ(file.write("0123456789", 10), 10);
  EXPECT_EQ(file.seekEnd(), 10);
  ASSERT_TRUE(file.seek(4));
  char buffer[16] = {};
  EXPECT_EQ(file.read(buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(file.read(buffer, sizeof buffer), 0);
  EXPECT_FALSE(file.seek(-1));
  EXPECT_TRUE(file.truncate(3));
  EXPECT_EQ(file.size(), 3);

  // ReadWrite keeps the content, CreateTruncate empties it.
  platform::File again;
  ASSERT_TRUE(again.open("c:\\100k\\zodizudo\\placesfl.txt", OpenMode::ReadWrite));
  EXPECT_EQ(again.size(), 3);
  ASSERT_TRUE(again.open("c:\\100k\\zodizudo\\placesfl.txt", OpenMode::CreateTruncate));
  EXPECT_EQ(again.size(), 0);

  // Moving hands the descriptor over; the moved-from file is closed.
  platform::File moved(std::move(again));
  EXPECT_FALSE(again.isOpen());
  EXPECT_TRUE(moved.isOpen());
  EXPECT_EQ(again.read(buffer, 1), -1);
  file = std::move(moved);
  EXPECT_TRUE(file.isOpen());
  file.close();
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.size(), -1);

  EXPECT_FALSE(file.open("c:\\100k", OpenMode::ReadOnly)) << "a folder is no file";
  EXPECT_FALSE(file.open("c:\\nofolder\\x.txt", OpenMode::ReadWrite));
}

// The test-only faults act as the system would: the armed call fails with its error, once, and
// only that call; a failed write leaves the part that fitted.
TEST(FileFaults, TheArmedCallFailsOnceWithItsError) {
  using platform::FileCall;
  using platform::OpenMode;
  TempDrives drives({'C'});
  const auto host = drives.write("c:\\data.bin", "old contents");
  auto contents = [&] {
    std::ifstream in(host, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  test_support::FileFaults faults;
  platform::File file;

  faults.failAt(FileCall::Open, 2, EROFS);
  EXPECT_TRUE(file.open("c:\\data.bin", OpenMode::ReadOnly));
  errno = 0;
  EXPECT_FALSE(file.open("c:\\data.bin", OpenMode::CreateTruncate));
  EXPECT_EQ(errno, EROFS);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(contents(), "old contents") << "a refused open truncates nothing";
  EXPECT_TRUE(file.open("c:\\data.bin", OpenMode::ReadOnly)) << "the fault is spent";
  EXPECT_EQ(faults.count(FileCall::Open), 3);

  ASSERT_TRUE(file.open("c:\\data.bin", OpenMode::ReadWrite));
  ASSERT_EQ(file.seekEnd(), 12);
  faults.failAt(FileCall::Write, 2, ENOSPC);
  EXPECT_EQ(file.write("+1", 2), 2);
  errno = 0;
  EXPECT_EQ(file.write("abcdefgh", 8), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(file.write("!", 1), 1) << "only the armed call fails";
  EXPECT_EQ(contents(), "old contents+1abcd!");

  faults.failAt(FileCall::Resize, 1, EIO);
  errno = 0;
  EXPECT_FALSE(file.truncate(3));
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(file.size(), 19);
  EXPECT_TRUE(file.truncate(3));
  EXPECT_EQ(contents(), "old");

  // Disarmed, or armed for a call that never comes, nothing fails.
  faults.failAt(FileCall::Write, 5, EIO);
  faults.failAt(FileCall::Write, 0, EIO);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(file.write("x", 1), 1);
  faults.failAt(FileCall::Write, 1, EIO);
  faults.reset();
  EXPECT_EQ(file.write("y", 1), 1);
  EXPECT_EQ(faults.count(FileCall::Write), 1);
}

// A flush is counted and can be failed like the other calls; the file knows how long ago it was
// last flushed, and a new file's folder entry is flushed with it.
TEST(FileFaults, ASyncIsCountedAndTheArmedOneFails) {
  using platform::FileCall;
  using namespace std::chrono_literals;
  TempDrives drives({'C'});
  test_support::FileFaults faults;
  platform::File file;
  EXPECT_FALSE(file.sync()) << "nothing open";
  ASSERT_TRUE(file.open("c:\\new.bin", platform::OpenMode::ReadWrite));
  EXPECT_EQ(file.sinceSync(), std::chrono::steady_clock::duration::max());
  ASSERT_EQ(file.write("abc", 3), 3);

  faults.failAt(FileCall::Sync, 1, EIO);
  errno = 0;
  EXPECT_FALSE(file.sync());
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(file.sinceSync(), std::chrono::steady_clock::duration::max()) << "a failed flush is no flush";
  EXPECT_TRUE(file.sync());
  EXPECT_LT(file.sinceSync(), 1h);
  EXPECT_EQ(faults.count(FileCall::Sync), 2) << "the failed one counts";

  // A file moved keeps its time; one opened again has not been flushed.
  platform::File moved = std::move(file);
  EXPECT_LT(moved.sinceSync(), 1h);
  ASSERT_TRUE(moved.open("c:\\new.bin", platform::OpenMode::ReadOnly));
  EXPECT_EQ(moved.sinceSync(), std::chrono::steady_clock::duration::max());
}

}  // namespace

namespace {

using platform::TravellerFile;

std::string contentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::filesystem::path sourceDemoDrive() {
  return (std::filesystem::path(std::getenv("QUENDREL_SOURCE_DIR")) / "data" / "demo").lexically_normal();
}

}  // namespace

// Where the traveller's files go: the drive's own tour folder while it can be written, else the
// data folder, laid out as a drive.
TEST(TravellerFiles, AWritableDriveKeepsItsFilesWhereTheyAre) {
  test_support::TempDataFolder data;
  TempDrives drives({'C', 'D'});
  const auto onD = drives.write("d:\\100K\\ZodiZudo\\PlacesFl.txt", "notes");
  for (const auto name : {platform::PLACES_FILE, platform::TRACE_FILE}) {
    SCOPED_TRACE(name);
    const auto file = platform::travellerFile(D, name);
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(file->inDataFolder());
    EXPECT_EQ(file->kept, file->onDrive);
  }
  EXPECT_EQ(platform::travellerFile(D, platform::PLACES_FILE)->kept, onD) << "matched in any case";
  // A drive without a tour folder yet gets one.
  const auto onC = platform::travellerFile(C, platform::TRACE_FILE);
  ASSERT_TRUE(onC.has_value());
  EXPECT_EQ(onC->kept, drives.root('C') / "100k" / "zodizudo" / "tracfile.txt");
  EXPECT_TRUE(platform::prepareToWrite(*onC, platform::CarryOver::DriveContent));
  EXPECT_TRUE(std::filesystem::is_directory(onC->kept.parent_path()));
  EXPECT_FALSE(std::filesystem::exists(data.quendrel()));
  EXPECT_FALSE(platform::travellerFile(E, platform::PLACES_FILE).has_value()) << "an absent drive";
}

// Root writes through folder modes, so this case needs an ordinary user; the shipped demo drive
// below holds for root as well.
TEST(TravellerFiles, AReadOnlyDriveHasItsFilesKeptInTheDataFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  test_support::TempDataFolder data;
  TempDrives drives({'C', 'D'});
  const auto notes = drives.write("d:\\100k\\zodizudo\\placesfl.txt", "drive notes");
  const auto readOnlyFile = drives.write("c:\\100k\\zodizudo\\tracfile.txt", "");
  std::filesystem::permissions(readOnlyFile, std::filesystem::perms::owner_read);
  std::filesystem::permissions(notes, std::filesystem::perms::owner_read);
  std::filesystem::permissions(drives.root('D') / "100k" / "zodizudo",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

  const auto places = platform::travellerFile(D, platform::PLACES_FILE);
  ASSERT_TRUE(places.has_value());
  EXPECT_EQ(places->kept, data.tourFile("placesfl.txt"));
  EXPECT_EQ(places->readFrom(), notes) << "the drive's notes are read until the user writes one";
  ASSERT_TRUE(platform::prepareToWrite(*places, platform::CarryOver::DriveContent));
  EXPECT_EQ(contentOf(places->kept), "drive notes");
  EXPECT_EQ(places->readFrom(), places->kept);
  // A new file in a folder that cannot be written goes to the data folder as well.
  EXPECT_TRUE(platform::travellerFile(D, platform::TRACE_FILE)->inDataFolder());
  // A file that cannot be written in a folder that can.
  EXPECT_EQ(platform::travellerFile(C, platform::TRACE_FILE)->kept, data.tourFile("tracfile.txt"));
  EXPECT_FALSE(platform::travellerFile(C, platform::PLACES_FILE)->inDataFolder());
  std::filesystem::permissions(drives.root('D') / "100k" / "zodizudo", std::filesystem::perms::owner_all);
}

TEST(TravellerFiles, TheShippedDemoDriveIsNeverWritten) {
  test_support::TempDataFolder data;
  TempDrives keep({'D'});
  const auto demo = sourceDemoDrive();
  const std::string demoNotes = contentOf(demo / "100K" / "zodizudo" / "placesfl.txt");
  platform::setDriveMap({{'C', demo}, {'D', keep.root('D')}});
  EXPECT_TRUE(platform::isShippedDemoDrive(demo));
  EXPECT_FALSE(platform::isShippedDemoDrive(keep.root('D')));

  const auto places = platform::travellerFile(C, platform::PLACES_FILE);
  ASSERT_TRUE(places.has_value());
  EXPECT_EQ(places->kept, data.tourFile("placesfl.txt"));
  EXPECT_EQ(places->readFrom(), demo / "100K" / "zodizudo" / "placesfl.txt");
  ASSERT_TRUE(platform::prepareToWrite(*places, platform::CarryOver::DriveContent));
  EXPECT_TRUE(std::filesystem::is_regular_file(places->kept));
  EXPECT_EQ(contentOf(places->kept), demoNotes);
  EXPECT_EQ(contentOf(demo / "100K" / "zodizudo" / "placesfl.txt"), demoNotes);
  const auto trace = platform::travellerFile(C, platform::TRACE_FILE);
  ASSERT_TRUE(platform::prepareToWrite(*trace, platform::CarryOver::Nothing));
  EXPECT_EQ(trace->kept, data.tourFile("tracfile.txt"));
  EXPECT_FALSE(std::filesystem::exists(trace->kept)) << "a trace of the user's starts empty";
}

// The data folder holding only what the program kept there for the demo drive is no drive of
// maps: without it the next run would find no maps at all.
TEST(TravellerFiles, ADataFolderOfTravellerFilesOnlyLeavesTheDemoDriveAsC) {
  TempDrives keep({'C'});
  test_support::TempDataFolder data;
  test_support::TempProfile profile;
  ScopedEnv env("QUENDREL_DRIVES", nullptr);
  std::filesystem::create_directories(data.tourFile("x").parent_path());
  std::ofstream(data.tourFile("placesfl.txt")) << "n";
  std::ofstream(data.tourFile("tracfile.txt")) << "t";
  platform::loadDriveMap();
  EXPECT_EQ(platform::driveRoot(C), sourceDemoDrive());

  // Maps of the user's make it C:.
  std::filesystem::create_directories(data.quendrel() / "100K");
  std::ofstream(data.quendrel() / "100K" / "MAPHYXXX.DEX") << "m";
  platform::loadDriveMap();
  EXPECT_EQ(platform::driveRoot(C), data.quendrel());
}
