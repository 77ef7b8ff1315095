/*
 * Tests profileQueryString and profileWriteString against an INI-style profile that TempProfile
 * sets up for each test, with case-insensitive section and key names. Reads fall back to the
 * caller's default for anything missing or unreadable. Each kind of trouble is told once through
 * the shared message log. Writes keep every line they do not replace and either finish or leave
 * the old file untouched. Because the message log is global, each test clears it right before the
 * calls whose messages it counts.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "tests/support/temp_profile.h"

using platform::profileQueryString;
using platform::profileWriteString;
using test_support::TempProfile;

namespace {

// Each line exercises one reading rule: a comment, an entry before any section, a padded entry
// ending in CR, a junk line, the same key in two spellings, an empty value, a '#' comment holding
// '=', a header missing its ']' and a lower-case section name; the write test reuses it.
const char* const kHandEdited =
    "; written by hand\n"
    "stray=before any section\n"
    "[ZE_ZAV]\n"
    "  COMM_PORT = COM1  \r\n"
    "this line is junk\n"
    "BAUD_RATE=19200\n"
    "baud_rate=300\n"
    "EMPTY=\n"
    "# a comment=with an equals sign\n"
    "[Drives\n"
    "[drives]\n"
    "c=/data/c\n"
    "[Other]\n"
    "COMM_PORT=COM4\n";

TEST(Profile, ReadsKeysAndGivesDefaultsForWhatIsMissing) {
  TempProfile profile(kHandEdited);
  struct Case {
    const char* application;
    const char* key;
    const char* expected;
  };
  // Every lookup passes "dflt", so an expected "dflt" marks a key the reader must treat as absent,
  // while EMPTY must give "" rather than the default.
  const Case cases[] = {
      {"ZE_ZAV", "COMM_PORT", "COM1"},   // blanks and a CR around the entry dropped
      {"ze_zav", "comm_port", "COM1"},   // names match in any case
      {"ZE_ZAV", "BAUD_RATE", "19200"},  // the first of two spellings wins
      {"ZE_ZAV", "EMPTY", ""},           // present but empty is not missing
      {"ZE_ZAV", "stray", "dflt"},       // entries before any section belong to none
      {"ZE_ZAV", "# a comment", "dflt"},
      {"Drives", "C", "/data/c"},        // "[Drives" without its bracket is junk
      {"Other", "COMM_PORT", "COM4"},
      {"ZE_ZAV", "NMEA", "dflt"},
      {"Missing", "COMM_PORT", "dflt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.application) + "/" + c.key);
    EXPECT_EQ(profileQueryString(c.application, c.key, "dflt"), c.expected);
  }
}

// A missing file counts as a normal first run: the default comes back and, unlike the unreadable
// cases below, nothing is logged.
TEST(Profile, AMissingFileGivesDefaultsWithoutAWord) {
  TempProfile profile;
  platform::clearMessageLog();
  EXPECT_EQ(profileQueryString("ZE_ZAV", "COMM_PORT", "COM3"), "COM3");
  EXPECT_TRUE(platform::messageLog().empty());
}

TEST(Profile, UnreadableFileGivesDefaults) {
  // Mode 0 does not stop root, so the read would succeed and the test would prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  TempProfile profile("[ZE_ZAV]\nCOMM_PORT=COM1\n");
  // With neither read nor write permission, the query gives the default and the write reports
  // failure instead of replacing the file.
  ASSERT_EQ(chmod(profile.path().c_str(), 0), 0);
  EXPECT_EQ(profileQueryString("ZE_ZAV", "COMM_PORT", "COM3"), "COM3");
  EXPECT_FALSE(profileWriteString("ZE_ZAV", "COMM_PORT", "COM2"));
}

// Collects every logged text in order, checking on the way that each message carries the profile
// title.
std::vector<std::string> loggedTexts() {
  std::vector<std::string> texts;
  for (const auto& m : platform::messageLog()) {
    EXPECT_EQ(m.title, platform::PROFILE_MESSAGE_TITLE);
    texts.push_back(m.text);
  }
  return texts;
}

// Lines that cannot be read are skipped, told once with the file and their numbers, and kept as
// they are when the profile is written; the lines around them still count.
TEST(Profile, UnreadableLinesAreSkippedToldAndKept) {
  struct Case {
    const char* name;
    std::string content;
    const char* lines;  // what the message names after the file; nullptr: no message
  };
  const Case cases[] = {
      {"one NUL byte", std::string("[ZE_ZAV]\nCOMM_PORT=COM1\nBAUD_RATE=19\0" "200\nLAST_LATITUDE=39.8\n", 60),
       ", line 3"},
      {"binary junk around an entry",
       std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n[ZE_ZAV]\nCOMM_PORT=COM1\nLAST_LATITUDE=39.8\n\xff\xfe", 57),
       ", lines 1, 5"},
      {"a section without its bracket and a line that is no entry",
       "[Drives\n[ZE_ZAV]\nCOMM_PORT=COM1\nLAST_LATITUDE=39.8\nthis line is junk\n", ", lines 1, 5"},
      {"a control character", "[ZE_ZAV]\nCOMM_PORT=COM1\nLAST_LATITUDE=39.8\nX=\x1b[0m\n", ", line 4"},
      {"comments, blank lines and CR line ends are no fault",
       "; mine\r\n\r\n# more\n[ZE_ZAV]\r\n COMM_PORT = COM1 \r\nLAST_LATITUDE=39.8\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProfile profile(c.content);
    platform::clearMessageLog();
    // Three rounds of queries over three keys must still yield a single message for the file, as
    // checked below.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(profileQueryString("ZE_ZAV", "COMM_PORT", "COM3"), "COM1");
      EXPECT_EQ(profileQueryString("ZE_ZAV", "LAST_LATITUDE", ""), "39.8");
      // BAUD_RATE sits only on the skipped line of the first case and is absent elsewhere, so the
      // default must win.
      EXPECT_EQ(profileQueryString("ZE_ZAV", "BAUD_RATE", "4800"), "4800");
    }
    const std::vector<std::string> told = loggedTexts();
    if (!c.lines) {
      EXPECT_TRUE(told.empty());
    } else {
      ASSERT_EQ(told.size(), 1u) << "told once, not once a key";
      EXPECT_EQ(told[0], std::string(platform::PROFILE_LINES_SKIPPED_TEXT) + profile.path().string() + c.lines);
    }

    // The write must succeed in spite of the bad lines and read back alongside the old entries.
    ASSERT_TRUE(profileWriteString("ZE_ZAV", "LAST_LONGITUDE", "-77.2"));
    EXPECT_EQ(profileQueryString("ZE_ZAV", "LAST_LONGITUDE", ""), "-77.2");
    EXPECT_EQ(profileQueryString("ZE_ZAV", "COMM_PORT", "COM3"), "COM1");
    EXPECT_EQ(profileQueryString("ZE_ZAV", "LAST_LATITUDE", ""), "39.8");
    // Every line of the old file is still there, byte for byte.
    const std::string written = profile.content();
    // Splits the original on '\n' and requires each piece, binary and unterminated ones included,
    // to appear somewhere in the new file; this checks presence, not order.
    std::size_t start = 0;
    while (start < c.content.size()) {
      std::size_t end = c.content.find('\n', start);
      if (end == std::string::npos) end = c.content.size();
      const std::string line = c.content.substr(start, end - start);
      EXPECT_NE(written.find(line), std::string::npos) << "line lost: " << line;
      start = end + 1;
    }
    // The write parses the file again, yet it must log nothing beyond what the reads already told.
    EXPECT_EQ(loggedTexts().size(), told.size()) << "the write tells nothing new";
  }
}

TEST(Profile, LongListsOfBadLinesAreCutShort) {
  std::string content = "[ZE_ZAV]\n";
  for (int i = 0; i < 14; ++i) content += "junk\n";
  TempProfile profile(content);
  platform::clearMessageLog();
  // The result is ignored here; only the message it causes is checked.
  profileQueryString("ZE_ZAV", "COMM_PORT", "COM3");
  const std::vector<std::string> told = loggedTexts();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], std::string(platform::PROFILE_LINES_SKIPPED_TEXT) + profile.path().string() +
                         ", lines 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 4 more");
}

TEST(Profile, AProfileThatCannotBeReadIsToldAndNotWrittenOver) {
  // A folder where the file should be.
  TempProfile profile;
  // A directory at the path makes reading fail with a system error rather than "missing". Two
  // queries and two writes must then give exactly one unreadable and one write-failed message,
  // both ending in the system's error text.
  std::filesystem::create_directory(profile.path());
  platform::clearMessageLog();
  EXPECT_EQ(profileQueryString("ZE_ZAV", "BAUD_RATE", "4800"), "4800");
  EXPECT_EQ(profileQueryString("ZE_ZAV", "COMM_PORT", "COM3"), "COM3");
  EXPECT_FALSE(profileWriteString("ZE_ZAV", "BAUD_RATE", "9600"));
  EXPECT_FALSE(profileWriteString("ZE_ZAV", "BAUD_RATE", "9600"));
  const std::string file = profile.path().string();
  const std::vector<std::string> expected = {
      std::string(platform::PROFILE_UNREADABLE_TEXT) + file + ": Is a directory",
      std::string(platform::PROFILE_WRITE_FAILED_TEXT) + file + ": Is a directory",
  };
  EXPECT_EQ(loggedTexts(), expected);
  // The failed writes must not have removed or replaced the directory.
  EXPECT_TRUE(std::filesystem::is_directory(profile.path()));
}

// Files larger than the limit cannot be written past it, for root as for anyone: the write of the
// new profile stops part way as on a full disk.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored so that passing the limit makes the write fail with an error instead of
  // ending the process. Only the soft limit is changed, which any user may do.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is restored before the old handler returns, so no later write can raise the signal
  // under a default handler.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(Profile, AWriteThatFailsPartWayLeavesTheOldProfileWholeAndIsToldOnce) {
  const std::string old = "[ZE_ZAV]\nCOMM_PORT=COM1\nLAST_LATITUDE=39.8\n";
  TempProfile profile(old);
  platform::clearMessageLog();
  const std::string longValue(200, '7');
  {
    // Old size plus 8 bytes cannot hold a 200-byte value, so each write stops part way; the two
    // failures must produce one message.
    FileSizeLimit limit(old.size() + 8);
    EXPECT_FALSE(profileWriteString("ZE_ZAV", "LAST_LONGITUDE", longValue));
    EXPECT_FALSE(profileWriteString("ZE_ZAV", "LAST_LATITUDE", longValue));
  }
  EXPECT_EQ(profile.content(), old);
  int files = 0;
  // Only the profile itself may remain in the folder, so whatever partial file the write used must
  // have been removed.
  for (const auto& entry : std::filesystem::directory_iterator(profile.folder())) {
    EXPECT_EQ(entry.path(), profile.path()) << "no half-written file is left beside the profile";
    ++files;
  }
  EXPECT_EQ(files, 1);
  const std::vector<std::string> expected = {std::string(platform::PROFILE_WRITE_FAILED_TEXT) +
                                             profile.path().string() + ": File too large"};
  EXPECT_EQ(loggedTexts(), expected);

  // Once the limit is lifted, the same write succeeds, showing that the failures left no lasting
  // state behind.
  ASSERT_TRUE(profileWriteString("ZE_ZAV", "LAST_LONGITUDE", longValue));
  EXPECT_EQ(profileQueryString("ZE_ZAV", "LAST_LONGITUDE", ""), longValue);
  EXPECT_EQ(profileQueryString("ZE_ZAV", "COMM_PORT", ""), "COM1");
}

TEST(Profile, WriteCreatesTheFileAndItsFolderAndReadsBack) {
  TempProfile profile;
  // Two folder levels that do not exist yet; the first write must create them.
  const auto nested = profile.folder() / "a" / "b" / "profile.ini";
  setenv("QUENDREL_PROFILE", nested.c_str(), 1);  // TempProfile puts the variable back
  ASSERT_TRUE(profileWriteString("ZE_ZAV", "COMM_PORT", "COM2"));
  ASSERT_TRUE(profileWriteString("ZE_ZAV", "BAUD_RATE", "2400"));
  // Writing COMM_PORT a second time replaces the first value rather than adding a duplicate.
  ASSERT_TRUE(profileWriteString("ZE_ZAV", "COMM_PORT", "COM4"));
  ASSERT_TRUE(profileWriteString("Ports", "COM4", "/dev/ttyUSB0"));
  EXPECT_EQ(profileQueryString("ZE_ZAV", "COMM_PORT", "x"), "COM4");
  EXPECT_EQ(profileQueryString("ZE_ZAV", "BAUD_RATE", "x"), "2400");
  EXPECT_EQ(profileQueryString("Ports", "COM4", "x"), "/dev/ttyUSB0");
  // Nothing but the profile is left in its folder (no temporary files).
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(nested.parent_path())) {
    EXPECT_EQ(entry.path().filename(), "profile.ini");
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(Profile, WriteKeepsTheRestOfAHandEditedFile) {
  TempProfile profile(kHandEdited);
  // The replaced line takes the caller's spelling, "comm_port=COM2", and the old padded line
  // disappears.
  ASSERT_TRUE(profileWriteString("ze_zav", "comm_port", "COM2"));  // replaced in place
  // The new key goes right after the section's last entry, before the next header.
  ASSERT_TRUE(profileWriteString("Drives", "D", "/data/d"));        // added to its section
  // Padding in a written value is trimmed when read back, giving "padded".
  ASSERT_TRUE(profileWriteString("New", "Key", "  padded  "));      // a new section
  const std::string text = profile.content();
  EXPECT_NE(text.find("; written by hand\n"), std::string::npos);
  EXPECT_NE(text.find("this line is junk\n"), std::string::npos);
  EXPECT_NE(text.find("comm_port=COM2\n"), std::string::npos);
  EXPECT_EQ(text.find("COMM_PORT = COM1"), std::string::npos);
  EXPECT_NE(text.find("c=/data/c\nD=/data/d\n[Other]"), std::string::npos);
  EXPECT_EQ(profileQueryString("ZE_ZAV", "COMM_PORT", "x"), "COM2");
  EXPECT_EQ(profileQueryString("Other", "COMM_PORT", "x"), "COM4");
  EXPECT_EQ(profileQueryString("Drives", "D", "x"), "/data/d");
  EXPECT_EQ(profileQueryString("New", "Key", "x"), "padded");
  // The untouched duplicate still resolves to its first spelling.
  EXPECT_EQ(profileQueryString("ZE_ZAV", "BAUD_RATE", "x"), "19200");
}

// Empty names, ']' in a section, '=' or a leading '[' or ';' in a key, and a newline or control
// character in a value are each refused, leaving the file byte for byte as it was.
TEST(Profile, RefusesNamesAndValuesThatWouldBreakTheFile) {
  TempProfile profile("[A]\nk=v\n");
  const struct {
    const char* application;
    const char* key;
    const char* value;
  } refused[] = {
      {"", "k", "v"}, {"A]", "k", "v"}, {"A", "", "v"}, {"A", "k=1", "v"},
      {"A", "k", "two\nlines"}, {"A", "[k]", "v"}, {"A", ";k", "v"},
      {"A", "k", "bell\a"},  // a line that would not be read back
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(std::string(r.application) + "/" + r.key + "/" + r.value);
    EXPECT_FALSE(profileWriteString(r.application, r.key, r.value));
  }
  EXPECT_EQ(profile.content(), "[A]\nk=v\n");
}

// The path comes from QUENDREL_PROFILE first, then an absolute XDG_CONFIG_HOME, then HOME/.config.
TEST(Profile, PathFollowsTheEnvironment) {
  TempProfile profile;  // restores QUENDREL_PROFILE
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  EXPECT_EQ(platform::profilePath(), profile.path());
  unsetenv("QUENDREL_PROFILE");
  setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
  EXPECT_EQ(platform::profilePath(), "/xdg/config/quendrel/profile.ini");
  setenv("XDG_CONFIG_HOME", "relative/config", 1);  // invalid, so ignored
  // HOME is set to itself, or to a fallback when it is unset, so the expected path is defined.
  setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/home/x", 1);
  EXPECT_EQ(platform::profilePath(), std::filesystem::path(std::getenv("HOME")) / ".config/quendrel/profile.ini");
  // The environment is put back so later tests see the original XDG_CONFIG_HOME.
  if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
