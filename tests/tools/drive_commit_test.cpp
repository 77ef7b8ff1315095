// The commit that dlg2dex and osm2dex share: a run stopped at any step of it leaves every file of
// the drive either old or new (never missing), the program's catalogue loader still reads the
// drive, and the next run puts the drive back and then converts it as if nothing had happened,
// losing no sheet. Runs are stopped by ending a child process at a step of the commit.
#include "tools/dexgen/drive_commit.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "mapdata/catalogue.h"
#include "platform/message_box.h"
#include "tests/support/temp_drive.h"
#include "tests/support/testdata.h"
#include "tools/dlg2dex/dlg2dex.h"
#ifdef HAVE_OSM2DEX
#include "tools/osm2dex/osm2dex.h"
#endif

namespace {

namespace fs = std::filesystem;
using test_support::TempDrives;
using Files = std::map<std::string, std::string>;

const std::string STAGING(dexgen::STAGING_FOLDER);

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The drive's files, without the staging folder.
Files snapshot(const fs::path& root) {
  Files files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == STAGING) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files[fs::relative(it->path(), root).generic_string()] = readFile(it->path());
  }
  return files;
}

// The files in which two drives differ, by name: their bytes are too long to print.
std::vector<std::string> differences(const Files& a, const Files& b) {
  std::vector<std::string> names;
  for (const auto& [path, bytes] : a)
    if (const auto other = b.find(path); other == b.end() || other->second != bytes) names.push_back(path);
  for (const auto& [path, bytes] : b)
    if (a.count(path) == 0) names.push_back(path);
  return names;
}

void restore(const fs::path& root, const Files& files) {
  fs::remove_all(root);
  fs::create_directories(root);
  for (const auto& [path, bytes] : files) writeFile(root / path, bytes);
}

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file of the drive stopped part way is the old one or the new one: never missing, when it
// was there before, and never anything else.
void expectOldOrNew(const Files& stopped, const Files& before, const Files& after) {
  std::map<std::string, int> all;
  for (const auto* files : {&before, &after, &stopped})
    for (const auto& entry : *files) all[entry.first] = 0;
  for (const auto& [path, unused] : all) {
    SCOPED_TRACE(path);
    const auto now = stopped.find(path);
    const auto old = before.find(path);
    const auto fresh = after.find(path);
    if (now == stopped.end()) {
      EXPECT_EQ(old, before.end()) << "a file of the drive went missing";
      continue;
    }
    const bool isOld = old != before.end() && old->second == now->second;
    const bool isNew = fresh != after.end() && fresh->second == now->second;
    EXPECT_TRUE(isOld || isNew) << "neither the old file nor the new one";
  }
}

using Counts = std::array<std::int32_t, mapdata::CATALOGUE_COUNT_SLOTS>;

// The program's catalogue loader on drive C:, with no message; the counts of its maps.
Counts loadCatalogue() {
  platform::clearMessageLog();
  auto catalogue = std::make_unique<mapdata::MapCatalogue>();
  mapdata::loadMapCatalogue(*catalogue, 3);
  for (const auto& message : platform::messageLog()) ADD_FAILURE() << "the loader said: " << message.title << ": " << message.text;
  return catalogue->catalogueCount;
}

int stopAt = 0;
constexpr int STOPPED = 77;
void stopHere(int step) {
  if (step == stopAt) ::_exit(STOPPED);
}
int stepsSeen = 0;
void countStep(int step) { stepsSeen = std::max(stepsSeen, step); }

// Runs `work` in a child that ends at step `step` of its commit; true when it was stopped there,
// false when it ran to its end without reaching it.
bool runStoppedAt(int step, const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    stopAt = step;
    dexgen::setCommitStepHook(&stopHere);
    ::_exit(work() == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(WEXITSTATUS(status) == STOPPED || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  return WEXITSTATUS(status) == STOPPED;
}

// Stops the conversion at each step of its commit in turn, on a drive as `before`, and checks
// the drive after the stop and after the next run. Returns the steps a whole commit took.
int stopAtEveryStep(const fs::path& drive, const Files& before, const std::function<int(std::ostream&)>& convert) {
  // The whole conversion, to know its steps and its result.
  restore(drive, before);
  stepsSeen = 0;
  dexgen::setCommitStepHook(&countStep);
  {
    std::ostringstream err;
    EXPECT_EQ(convert(err), 0) << err.str();
  }
  dexgen::setCommitStepHook(nullptr);
  const int steps = stepsSeen;
  const Files after = snapshot(drive);
  EXPECT_FALSE(fs::exists(drive / STAGING));
  restore(drive, before);
  const Counts countsBefore = loadCatalogue();
  restore(drive, after);
  const Counts countsAfter = loadCatalogue();
  const auto beside = listing(drive.parent_path());

  for (int step = 1; step <= steps; ++step) {
    SCOPED_TRACE("stopped at step " + std::to_string(step) + " of " + std::to_string(steps));
    restore(drive, before);
    const bool stopped = runStoppedAt(step, [&] {
      std::ostringstream err;
      return convert(err);
    });
    EXPECT_TRUE(stopped) << "the run did not reach the step";
    if (!stopped) return steps;
    // Everything was staged inside the drive, nothing beside it.
    EXPECT_TRUE(fs::is_directory(drive / STAGING / "new"));
    EXPECT_EQ(listing(drive.parent_path()), beside);
    expectOldOrNew(snapshot(drive), before, after);
    const Counts counts = loadCatalogue();
    for (std::size_t kind = 0; kind < counts.size(); ++kind)
      EXPECT_TRUE(counts[kind] == countsBefore[kind] || counts[kind] == countsAfter[kind]) << "catalogue kind " << kind;

    // The next run puts the drive back, says so, and converts: no sheet of the drive is lost.
    std::ostringstream err;
    EXPECT_EQ(convert(err), 0) << err.str();
    EXPECT_NE(err.str().find("stopped"), std::string::npos) << err.str();
    EXPECT_EQ(differences(snapshot(drive), after), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(drive / STAGING));
  }
  return steps;
}

// ---- The commit itself ----

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(DriveCommit, StoppedAtAnyStepTheDriveIsOldOrNewAndIsPutBack) {
  TempDrives drives({'C'});
  const fs::path drive = drives.root('C');
  const Files before = {{"100K/MAPRDXXX.DEX", "old roads"}, {"100K/MAPHYXXX.DEX", "old water"}, {"SOURCES.txt", "old"}};
  const std::string roads = "new roads", added = "a new map", sources = "new";
  const Files after = {{"100K/MAPRDXXX.DEX", roads}, {"100K/MAPHYXXX.DEX", "old water"}, {"SOURCES.txt", sources},
                       {"100K/PA/X/XRDA01.DEX", added}};
  restore(drive, before);
  auto commit = [&] {
    std::ostringstream err;
    dexgen::DriveCommit hold(drive, "test: ", err);
    hold.commit({{drive / "100K/PA/X/XRDA01.DEX", bytesOf(added)},
                 {drive / "SOURCES.txt", bytesOf(sources)},
                 {drive / "100K/MAPRDXXX.DEX", bytesOf(roads)}});
    return 0;
  };
  stepsSeen = 0;
  dexgen::setCommitStepHook(&countStep);
  commit();
  dexgen::setCommitStepHook(nullptr);
  EXPECT_EQ(differences(snapshot(drive), after), std::vector<std::string>{});
  EXPECT_EQ(listing(drive), (std::vector<std::string>{"100K", "SOURCES.txt"}));
  ASSERT_EQ(stepsSeen, 5);  // the journal, three renames, the journal's removal

  for (int step = 1; step <= stepsSeen; ++step) {
    SCOPED_TRACE("stopped at step " + std::to_string(step));
    restore(drive, before);
    ASSERT_TRUE(runStoppedAt(step, commit));
    expectOldOrNew(snapshot(drive), before, after);
    // Putting back, stopped in turn at each of its own steps, can be taken up again.
    for (int again = 1;; ++again) {
      const Files stopped = snapshot(drive);
      if (!runStoppedAt(again, [&] {
            std::ostringstream err;
            dexgen::DriveCommit hold(drive, "test: ", err);
            return 0;
          }))
        break;
      expectOldOrNew(snapshot(drive), before, stopped);
    }
    std::ostringstream err;
    { dexgen::DriveCommit hold(drive, "test: ", err); }
    // Stopped anywhere before the journal is gone, the commit is undone.
    EXPECT_EQ(differences(snapshot(drive), before), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(drive / STAGING));
  }
}

TEST(DriveCommit, AFailedRenamePutsBackTheFilesBeforeIt) {
  TempDrives drives({'C'});
  const fs::path drive = drives.root('C');
  const Files before = {{"100K/MAPRDXXX.DEX", "old roads"}, {"SOURCES.txt", "old"}, {"100K/PA/X/XRDA01.DEX/y", "a folder"}};
  restore(drive, before);
  const std::string text = "new";
  std::ostringstream err;
  dexgen::DriveCommit hold(drive, "test: ", err);
  try {
    hold.commit({{drive / "SOURCES.txt", bytesOf(text)},
                 {drive / "100K/MAPRDXXX.DEX", bytesOf(text)},
                 {drive / "100K/PA/X/XRDA01.DEX", bytesOf(text)}});
    ADD_FAILURE() << "a file cannot go where a folder is";
  } catch (const dexgen::CommitError& error) {
    EXPECT_NE(std::string(error.what()).find("XRDA01.DEX: cannot be replaced"), std::string::npos) << error.what();
  }
  EXPECT_EQ(differences(snapshot(drive), before), std::vector<std::string>{});
  EXPECT_TRUE(err.str().empty()) << err.str();
}

TEST(DriveCommit, OneConverterAtATimeOnADrive) {
  TempDrives drives({'C'});
  std::ostringstream err;
  dexgen::DriveCommit first(drives.root('C'), "test: ", err);
  try {
    dexgen::DriveCommit second(drives.root('C'), "test: ", err);
    ADD_FAILURE() << "a second converter took the drive";
  } catch (const dexgen::CommitError& error) {
    EXPECT_NE(std::string(error.what()).find("another conversion is writing to this drive"), std::string::npos) << error.what();
  }
}

// Earlier converters moved a file aside as NAME.dlg2dex-PID.tmp.old before moving its new copy
// in, and staged osm2dex's files in a folder beside the drive: a run stopped between left NAME
// missing. The next run puts it back.
TEST(DriveCommit, LeftoversOfEarlierConvertersArePutBack) {
  TempDrives drives({'C'});
  const fs::path drive = drives.root('C');
  writeFile(drive / "100K/MAPRDXXX.DEX.dlg2dex-4242.tmp.old", "old roads");
  writeFile(drive / "100K/MAPHYXXX.DEX", "new water");
  writeFile(drive / "100K/MAPHYXXX.DEX.dlg2dex-4242.tmp.old", "old water");
  writeFile(drive / "100K/MAPRRXXX.DEX.dlg2dex-4242.tmp", "new railroads");
  const fs::path beside = drive.parent_path() / ("." + drive.filename().string() + ".osm2dex-2147483646");
  writeFile(beside / "100K/MAPRDXXX.DEX", "staged");
  std::ostringstream err;
  { dexgen::DriveCommit hold(drive, "test: ", err); }
  EXPECT_EQ(snapshot(drive), (Files{{"100K/MAPRDXXX.DEX", "old roads"}, {"100K/MAPHYXXX.DEX", "new water"}}));
  EXPECT_FALSE(fs::exists(beside));
  EXPECT_NE(err.str().find("test: the drive held 4 leftovers"), std::string::npos) << err.str();
}

// ---- The converters ----

TEST(DriveCommit, Dlg2dexStoppedAtAnyStepLosesNoSheet) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TempDrives drives({'C'});
  const fs::path drive = drives.root('C');
  auto transfer = [](const std::string& quad, const std::string& theme) {
    return test_support::testdataPath("dlg/" + quad + "/" + theme + "01CATD.DDF").string();
  };
  auto dlg2dex = [&](std::vector<std::string> transfers, std::ostream& err) {
    std::vector<std::string> arguments = {"--drive", drive.string()};
    arguments.insert(arguments.end(), transfers.begin(), transfers.end());
    std::ostringstream out;
    return dlg::runDlg2dex(arguments, out, err);
  };
  std::ostringstream ignored;
  ASSERT_EQ(dlg2dex({transfer("billerica-ma", "HY")}, ignored), 0);
  const Files before = snapshot(drive);
  const int steps = stopAtEveryStep(drive, before, [&](std::ostream& err) {
    return dlg2dex({transfer("concord-ma", "HY"), transfer("concord-ma", "RR")}, err);
  });
  EXPECT_EQ(steps, 9);  // the journal, three map files, four catalogues, the journal's removal
}

#ifdef HAVE_OSM2DEX
// Roads on two sheets (the edge at 76 W), a railroad and a town.
std::string extract(const std::string& route) {
  return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6' generator='test'>\n"
         "<node id='1' version='1' lat='40.20' lon='-76.10'/>\n"
         "<node id='2' version='1' lat='40.21' lon='-75.95'/>\n"
         "<node id='3' version='1' lat='40.30' lon='-76.15'/>\n"
         "<node id='4' version='1' lat='40.31' lon='-76.10'/>\n"
         "<node id='5' version='1' lat='40.24' lon='-76.12'><tag k='place' v='town'/><tag k='name' v='Steelton'/></node>\n"
         "<way id='10' version='1'><nd ref='1'/><nd ref='2'/><tag k='highway' v='primary'/><tag k='ref' v='" +
         route +
         "'/></way>\n"
         "<way id='11' version='1'><nd ref='3'/><nd ref='4'/><tag k='railway' v='rail'/></way>\n"
         "</osm>\n";
}

TEST(DriveCommit, Osm2dexStoppedAtAnyStepLosesNoSheet) {
  TempDrives drives({'C', 'D'});
  const fs::path drive = drives.root('C');
  const fs::path first = drives.write("d:\\first.osm", extract("US 22"));
  const fs::path second = drives.write("d:\\second.osm", extract("US 15"));
  auto osm2dex = [&](const fs::path& file, std::ostream& err) {
    std::ostringstream out;
    return osm2dex::runOsm2dex(std::vector<std::string>{"--drive", drive.string(), file.string()}, out, err);
  };
  std::ostringstream ignored;
  ASSERT_EQ(osm2dex(first, ignored), 0);
  const Files before = snapshot(drive);
  const int steps = stopAtEveryStep(drive, before, [&](std::ostream& err) { return osm2dex(second, err); });
  // The journal, the road, route-name and place files of two sheets, the railroad of one,
  // SOURCES.txt, four catalogues, the journal's removal.
  EXPECT_EQ(steps, 14);
}
#endif

}  // namespace
