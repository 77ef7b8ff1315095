#include "platform/media.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/media/sound_fixtures.h"
#include "tests/support/temp_drive.h"
#include "tests/support/temp_profile.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::mciSendString;

struct Notification {
  platform::WindowHandle window;
  unsigned message;
  int code;
  Clock::time_point at;
};

// Collects notifications from whichever thread sends them.
class NotifyLog {
 public:
  void add(platform::WindowHandle w, unsigned message, platform::MParam mp1) {
    std::lock_guard lock(mutex_);
    log_.push_back({w, message, platform::paramLow(mp1), Clock::now()});
    arrived_.notify_all();
  }
  std::vector<Notification> all() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // Waits until there are at least n; the log as it is then.
  std::vector<Notification> waitFor(std::size_t n, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [&] { return log_.size() >= n; });
    return log_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Notification> log_;
};

// A window handle for the notifications; the media layer never looks into it.
platform::WindowHandle fakeWindow(int n) {
  static int windows[4];
  return reinterpret_cast<platform::WindowHandle>(&windows[n]);
}

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setAudioOutput("null");
    platform::setMediaNotifySink(
        [this](platform::WindowHandle w, unsigned m, platform::MParam mp1, platform::MParam) { notes.add(w, m, mp1); });
    platform::setMediaCommandTrace([this](std::string_view command) {
      std::lock_guard lock(commandsMutex);
      commands.emplace_back(command);
    });
    drives.makeFolder("c:\\snd");
    test_support::writeToneWav(drives.hostPath("c:\\snd\\short.wav"), 440.0, 300);
    test_support::writeToneWav(drives.hostPath("c:\\snd\\long.wav"), 440.0, 10000);
  }
  void TearDown() override {
    for (const char* alias : {"wave1", "wave2", "other"}) mciSendString(std::string("close ") + alias, nullptr);
    platform::setMediaNotifySink({});
    platform::setMediaCommandTrace({});
    platform::setAudioOutput(std::nullopt);
  }

  test_support::TempDrives drives{'C'};
  NotifyLog notes;
  std::mutex commandsMutex;
  std::vector<std::string> commands;
};

TEST_F(MediaTest, CommandsAreReadWordByWordWithQuotedElements) {
  drives.makeFolder("c:\\my sounds");
  test_support::writeToneWav(drives.hostPath("c:\\my sounds\\title one.wav"), 440.0, 100);
  struct Case {
    const char* command;
    unsigned long expected;
  };
  // Run in order: each case finds the alias as the cases before it left it.
  const Case cases[] = {
      {"open c:\\snd\\short.wav alias wave1 shareable wait", platform::MCIERR_SUCCESS},
      {"open c:\\snd\\short.wav alias wave1 shareable wait", platform::MCIERR_DUPLICATE_ALIAS},
      {"  set   wave1 time format   milliseconds    wait  ", platform::MCIERR_SUCCESS},
      {"set wave1 time format frames wait", platform::MCIERR_UNRECOGNIZED_KEYWORD},
      {"set wave1 wait", platform::MCIERR_MISSING_PARAMETER},
      {"play wave1         wait", platform::MCIERR_SUCCESS},
      {"PLAY Wave1 FROM 100 TO 200 WAIT", platform::MCIERR_SUCCESS},
      {"play wave1 from", platform::MCIERR_MISSING_PARAMETER},
      {"play wave1 from soon wait", platform::MCIERR_OUTOFRANGE},
      {"play wave1 from 301 wait", platform::MCIERR_OUTOFRANGE},
      {"play wave1 to 400 wait", platform::MCIERR_OUTOFRANGE},
      {"play wave1 from 200 to 100 wait", platform::MCIERR_OUTOFRANGE},
      {"play wave1 loudly wait", platform::MCIERR_UNRECOGNIZED_KEYWORD},
      {"play wave2 wait", platform::MCIERR_ALIAS_NOT_OPEN},
      {"load wave1 new wait", platform::MCIERR_SUCCESS},
      {"load wave1 c:\\snd\\nothing.wav wait", platform::MCIERR_FILE_NOT_FOUND},
      {"load wave1 \"c:\\my sounds\\title one.wav\" wait", platform::MCIERR_SUCCESS},
      {"load wave2 new wait", platform::MCIERR_ALIAS_NOT_OPEN},
      {"load wave1", platform::MCIERR_MISSING_PARAMETER},
      // A quoted word is never a keyword.
      {"close wave1 \"wait\"", platform::MCIERR_UNRECOGNIZED_KEYWORD},
      {"close wave1 wait", platform::MCIERR_SUCCESS},
      {"close wave1 wait", platform::MCIERR_ALIAS_NOT_OPEN},
      {"open \"c:\\my sounds\\title one.wav\" alias wave1 wait", platform::MCIERR_SUCCESS},
      {"close wave1", platform::MCIERR_SUCCESS},
      {"open c:\\my sounds\\title one.wav alias wave1 wait", platform::MCIERR_UNRECOGNIZED_KEYWORD},
      {"open \"c:\\my sounds\\title one.wav alias wave1 wait", platform::MCIERR_MISSING_PARAMETER},
      {"open c:\\snd\\short.wav shareable wait", platform::MCIERR_MISSING_PARAMETER},
      {"open c:\\snd\\short.wav alias", platform::MCIERR_MISSING_PARAMETER},
      {"open c:\\snd\\missing.wav alias wave1 wait", platform::MCIERR_FILE_NOT_FOUND},
      {"open c:\\snd alias wave1 wait", platform::MCIERR_FILE_NOT_FOUND},
      {"", platform::MCIERR_UNRECOGNIZED_COMMAND},
      {"   ", platform::MCIERR_UNRECOGNIZED_COMMAND},
      {"stop wave1", platform::MCIERR_UNRECOGNIZED_COMMAND},
      {"\"play\" wave1", platform::MCIERR_UNRECOGNIZED_COMMAND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(mciSendString(c.command, nullptr), c.expected);
  }
}

TEST_F(MediaTest, AFileThatIsNoSoundCannotBeOpened) {
  drives.write("c:\\snd\\notes.wav", "these are words, not sound\n");
  EXPECT_EQ(mciSendString("open c:\\snd\\notes.wav alias wave1 wait", nullptr), platform::MCIERR_FILE_NOT_FOUND);
  EXPECT_EQ(mciSendString("play wave1 wait", nullptr), platform::MCIERR_ALIAS_NOT_OPEN);
}

// Why a sound file does not open, for the message that names it.
TEST_F(MediaTest, TheProblemOfASoundFileThatDoesNotOpenIsNamed) {
  drives.write("c:\\snd\\notes.wav", "these are words, not sound\n");
  drives.makeFolder("c:\\snd\\folder.wav");
  struct Case {
    const char* element;
    std::string problem;  // empty: the sound reads
  };
  const Case cases[] = {
      {"c:\\snd\\short.wav", ""},
      {"c:\\snd\\missing.wav", platform::SOUND_NOT_FOUND_TEXT},
      {"c:\\snd\\folder.wav", platform::SOUND_NOT_A_FILE_TEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    EXPECT_EQ(platform::soundFileProblem(c.element), c.problem);
  }
  // libsndfile's own words for a file it does not read.
  const std::string words = platform::soundFileProblem("c:\\snd\\notes.wav");
  EXPECT_FALSE(words.empty());
  EXPECT_NE(words, platform::SOUND_NOT_FOUND_TEXT);
  EXPECT_NE(words, platform::SOUND_NOT_A_FILE_TEXT);
}

TEST_F(MediaTest, EveryErrorHasItsOwnText) {
  const unsigned long codes[] = {platform::MCIERR_UNRECOGNIZED_COMMAND, platform::MCIERR_UNRECOGNIZED_KEYWORD,
                                 platform::MCIERR_MISSING_PARAMETER,    platform::MCIERR_OUTOFRANGE,
                                 platform::MCIERR_FILE_NOT_FOUND,       platform::MCIERR_DUPLICATE_ALIAS,
                                 platform::MCIERR_ALIAS_NOT_OPEN,       platform::MCIERR_PARAM_OVERFLOW,
                                 platform::MCIERR_INVALID_ELEMENT};
  std::set<std::string> texts;
  for (const unsigned long code : codes) {
    SCOPED_TRACE(code);
    EXPECT_NE(code, platform::MCIERR_SUCCESS);
    const std::string text = platform::mciGetErrorString(code);
    EXPECT_FALSE(text.empty());
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), std::size(codes));
  EXPECT_FALSE(texts.count(platform::mciGetErrorString(99999)));
}

TEST_F(MediaTest, ANotifyPlayReportsWhenTheSoundHasPlayedItsWholeLength) {
  ASSERT_EQ(mciSendString("open c:\\snd\\short.wav alias wave1 shareable wait", nullptr), 0u);
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(mciSendString("play wave1         notify", fakeWindow(0)), 0u);
  EXPECT_TRUE(notes.all().empty()) << "a play with notify returns at once";
  const std::vector<Notification> log = notes.waitFor(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].window, fakeWindow(0));
  EXPECT_EQ(log[0].message, platform::MM_MCINOTIFY);
  EXPECT_EQ(log[0].code, platform::MCI_NOTIFY_SUCCESSFUL);
  EXPECT_GE(log[0].at - start, 300ms);

  // The sound has played to its end: another play starts it again and lasts as long.
  const Clock::time_point again = Clock::now();
  ASSERT_EQ(mciSendString("play wave1 notify", fakeWindow(1)), 0u);
  const std::vector<Notification> second = notes.waitFor(2);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1].window, fakeWindow(1));
  EXPECT_GE(second[1].at - again, 300ms);
}

TEST_F(MediaTest, APlayWithWaitReturnsWhenTheSoundHasEnded) {
  ASSERT_EQ(mciSendString("open c:\\snd\\short.wav alias wave1 wait", nullptr), 0u);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(mciSendString("play wave1 from 100 wait", nullptr), 0u);
  EXPECT_GE(Clock::now() - start, 200ms);
  EXPECT_TRUE(notes.all().empty());
}

TEST_F(MediaTest, APlayIsSupersededByAnotherPlayALoadOrAClose) {
  struct Case {
    const char* name;
    const char* command;
    std::size_t notesAfter;  // the superseded play's, and the command's own when it notifies
  };
  const Case cases[] = {
      {"another play", "play wave1 notify", 1},
      {"a load", "load wave1 c:\\snd\\short.wav notify", 2},
      {"a close", "close wave1 wait", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotifyLog log;
    platform::setMediaNotifySink(
        [&log](platform::WindowHandle w, unsigned m, platform::MParam mp1, platform::MParam) { log.add(w, m, mp1); });
    mciSendString("open c:\\snd\\long.wav alias wave1 wait", nullptr);
    ASSERT_EQ(mciSendString("play wave1 notify", fakeWindow(0)), 0u);
    ASSERT_EQ(mciSendString(c.command, fakeWindow(1)), 0u);
    // The superseded play is reported before the command returns.
    const std::vector<Notification> now = log.all();
    ASSERT_EQ(now.size(), c.notesAfter);
    EXPECT_EQ(now[0].window, fakeWindow(0));
    EXPECT_EQ(now[0].code, platform::MCI_NOTIFY_SUPERSEDED);
    if (c.notesAfter == 2) {
      EXPECT_EQ(now[1].window, fakeWindow(1));
      EXPECT_EQ(now[1].code, platform::MCI_NOTIFY_SUCCESSFUL);
    }
    mciSendString("close wave1", nullptr);
    platform::setMediaNotifySink({});
  }
}

TEST_F(MediaTest, CommandsThatCompleteAtOnceNotifyAtOnceAndFailuresNeverNotify) {
  EXPECT_EQ(mciSendString("open c:\\snd\\short.wav alias wave1 notify", fakeWindow(0)), 0u);
  EXPECT_EQ(mciSendString("set wave1 time format milliseconds notify", fakeWindow(0)), 0u);
  EXPECT_NE(mciSendString("open c:\\snd\\short.wav alias wave1 notify", fakeWindow(1)), 0u);
  EXPECT_NE(mciSendString("play wave2 notify", fakeWindow(1)), 0u);
  EXPECT_NE(mciSendString("open c:\\snd\\none.wav alias wave2 notify", fakeWindow(1)), 0u);
  EXPECT_EQ(mciSendString("close wave1 notify", fakeWindow(0)), 0u);
  const std::vector<Notification> log = notes.all();
  ASSERT_EQ(log.size(), 3u);
  for (const Notification& n : log) {
    EXPECT_EQ(n.window, fakeWindow(0));
    EXPECT_EQ(n.code, platform::MCI_NOTIFY_SUCCESSFUL);
  }
}

TEST_F(MediaTest, AnEmptyNewElementPlaysNothingAndEndsAtOnce) {
  ASSERT_EQ(mciSendString("open c:\\snd\\long.wav alias wave1 wait", nullptr), 0u);
  ASSERT_EQ(mciSendString("load wave1 new wait", nullptr), 0u);
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(mciSendString("play wave1 notify", fakeWindow(0)), 0u);
  const std::vector<Notification> log = notes.waitFor(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].code, platform::MCI_NOTIFY_SUCCESSFUL);
  EXPECT_LT(log[0].at - start, 5s) << "not the ten seconds of the sound loaded before";
}

class FileOutputTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    output = folder / "played.wav";
    platform::setAudioOutput("file:" + output.string());
  }
  void TearDown() override {
    MediaTest::TearDown();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder = test_support::makeTempFolder("quendrel-media");
  std::filesystem::path output;
};

TEST_F(FileOutputTest, WritesThePlayedSoundsInTheOrderTheyPlayed) {
  // The approach, arrival and site sounds of a tour, each a tone of its own.
  test_support::writeToneWav(drives.hostPath("c:\\snd\\sond0001.wav"), 400.0, 250);
  test_support::writeToneWav(drives.hostPath("c:\\snd\\sond0002.wav"), 800.0, 250);
  test_support::writeToneWav(drives.hostPath("c:\\snd\\sond2001.wav"), 1600.0, 250);
  ASSERT_EQ(mciSendString("open c:\\snd\\sond0001.wav alias wave1 shareable wait", nullptr), 0u);
  ASSERT_EQ(mciSendString("play wave1 wait", nullptr), 0u);
  ASSERT_EQ(mciSendString("load wave1 c:\\snd\\sond0002.wav wait", nullptr), 0u);
  ASSERT_EQ(mciSendString("play wave1 notify", fakeWindow(0)), 0u);
  notes.waitFor(1);
  ASSERT_EQ(mciSendString("load wave1 c:\\snd\\sond2001.wav wait", nullptr), 0u);
  ASSERT_EQ(mciSendString("play wave1 wait", nullptr), 0u);
  // Nothing is written for an empty element.
  ASSERT_EQ(mciSendString("load wave1 new wait", nullptr), 0u);
  ASSERT_EQ(mciSendString("play wave1 wait", nullptr), 0u);

  const test_support::WavContents played = test_support::readWav(output);
  ASSERT_EQ(played.rate, 8000);
  ASSERT_EQ(played.channels, 1);
  ASSERT_EQ(played.frames(), 3 * 2000);
  const double expected[] = {400.0, 800.0, 1600.0};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(test_support::toneFrequency(played.channel(0, i * 2000, (i + 1) * 2000), 8000), expected[i], 10.0);
  }
}

TEST_F(FileOutputTest, WritesOnlyThePartThatWasPlayed) {
  ASSERT_EQ(mciSendString("open c:\\snd\\short.wav alias wave1 wait", nullptr), 0u);
  ASSERT_EQ(mciSendString("play wave1 from 100 to 200 wait", nullptr), 0u);
  EXPECT_EQ(test_support::readWav(output).frames(), 800);

  // A long sound closed while it plays: what had played by then.
  ASSERT_EQ(mciSendString("load wave1 c:\\snd\\long.wav wait", nullptr), 0u);
  ASSERT_EQ(mciSendString("play wave1 notify", fakeWindow(0)), 0u);
  std::this_thread::sleep_for(150ms);
  ASSERT_EQ(mciSendString("close wave1", nullptr), 0u);
  const std::int64_t frames = test_support::readWav(output).frames() - 800;
  EXPECT_GE(frames, 1200);
  EXPECT_LT(frames, 80000);
  const std::vector<Notification> log = notes.all();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].code, platform::MCI_NOTIFY_SUPERSEDED);
}

TEST_F(FileOutputTest, ASoundOfAnotherFormatIsConvertedToTheFilesFormat) {
  test_support::writeToneWav(drives.hostPath("c:\\snd\\stereo.wav"), 1000.0, 200, 16000, 2);
  ASSERT_EQ(mciSendString("open c:\\snd\\short.wav alias wave1 wait", nullptr), 0u);
  ASSERT_EQ(mciSendString("play wave1 wait", nullptr), 0u);
  ASSERT_EQ(mciSendString("load wave1 c:\\snd\\stereo.wav wait", nullptr), 0u);
  ASSERT_EQ(mciSendString("play wave1 wait", nullptr), 0u);
  const test_support::WavContents played = test_support::readWav(output);
  ASSERT_EQ(played.rate, 8000);
  ASSERT_EQ(played.channels, 1);
  ASSERT_EQ(played.frames(), 2400 + 1600);
  EXPECT_NEAR(test_support::toneFrequency(played.channel(0, 2400, 4000), 8000), 1000.0, 10.0);
}

TEST_F(MediaTest, CommandsFromSeveralThreadsAreCarriedOutOneAtATime) {
  platform::setMediaNotifySink([](platform::WindowHandle, unsigned, platform::MParam, platform::MParam) {});
  const std::set<unsigned long> allowed = {platform::MCIERR_SUCCESS, platform::MCIERR_DUPLICATE_ALIAS,
                                           platform::MCIERR_ALIAS_NOT_OPEN};
  std::atomic<int> unexpected{0};
  auto worker = [&](const char* alias, int window) {
    const std::string a = alias;
    const std::string commands[] = {"open c:\\snd\\short.wav alias " + a + " shareable wait",
                                    "set " + a + " time format milliseconds wait",
                                    "play " + a + " notify",
                                    "load " + a + " c:\\snd\\long.wav wait",
                                    "play " + a + " from 10 to 30 notify",
                                    "play " + a + " from 0 to 20 wait",
                                    "close " + a + " wait"};
    for (int round = 0; round < 20; ++round)
      for (const std::string& command : commands)
        if (!allowed.count(mciSendString(command, fakeWindow(window)))) ++unexpected;
  };
  std::thread a(worker, "wave1", 0);
  std::thread b(worker, "wave1", 1);
  std::thread c(worker, "wave2", 2);
  std::thread closer([&] {
    for (int i = 0; i < 100; ++i)
      if (!allowed.count(mciSendString("close wave1", nullptr))) ++unexpected;
  });
  a.join();
  b.join();
  c.join();
  closer.join();
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_EQ(mciSendString("play wave1 wait", nullptr), platform::MCIERR_ALIAS_NOT_OPEN);
  EXPECT_EQ(mciSendString("play wave2 wait", nullptr), platform::MCIERR_ALIAS_NOT_OPEN);
}

// The default output: the device where one exists, silence of the same length where none does.
TEST_F(MediaTest, TheDefaultOutputReportsTheEndOfASoundWithOrWithoutADevice) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sound server's client library is not built for the thread sanitizer";
#endif
  static int argc = 1;
  static char name[] = "media_test";
  static char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  platform::setAudioOutput("");
  ASSERT_EQ(mciSendString("open c:\\snd\\short.wav alias wave1 wait", nullptr), 0u);
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(mciSendString("play wave1 notify", fakeWindow(0)), 0u);
  const std::vector<Notification> log = notes.waitFor(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].code, platform::MCI_NOTIFY_SUCCESSFUL);
  EXPECT_GE(log[0].at - start, 250ms);
  ASSERT_EQ(mciSendString("close wave1", nullptr), 0u);
}

}  // namespace
