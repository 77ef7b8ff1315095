#include "shell/title_screen.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/image_loader.h"
#include "platform/files.h"
#include "platform/media.h"
#include "platform/message_box.h"
#include "shell/gps_mode.h"
#include "shell/main_window.h"
#include "shell/program_state.h"
#include "tests/media/sound_fixtures.h"
#include "tests/support/temp_drive.h"
#include "tests/support/temp_profile.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* PICTURE = "\\100k\\zodizudo\\booktitl.bmp";
constexpr const char* SOUND = "\\100k\\zodizudo\\zodizudo.wav";

std::string titlePicture() {
  QImage image(40, 30, QImage::Format_RGB888);
  image.fill(qRgb(0, 0, 255));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes.toStdString();
}

std::shared_ptr<platform::Surface> shownPs() {
  ProgramState& s = programState();
  std::lock_guard lock(s.surfaceMutex);
  return s.shownMap.surface;
}

class TitleScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramState& s = programState();
    resetProgramState(s);
    s.mainViewMode = MainViewFollow;
    s.soundEnabled = 0;
    {
      std::lock_guard lock(s.surfaceMutex);
      s.shownMap.surface = before;
    }
    platform::clearMessageLog();
    platform::setAudioOutput("null");
    platform::setMediaCommandTrace([this](std::string_view command) {
      std::lock_guard lock(mutex);
      sent.emplace_back(command);
    });
    platform::setMediaNotifySink([this](platform::WindowHandle w, unsigned, platform::MParam mp1, platform::MParam) {
      std::lock_guard lock(mutex);
      notified.emplace_back(w, platform::paramLow(mp1));
    });
  }
  void TearDown() override {
    platform::mciSendString("close wave1", nullptr);
    platform::setMediaCommandTrace({});
    platform::setMediaNotifySink({});
    platform::setAudioOutput(std::nullopt);
    platform::clearMessageLog();
    resetProgramState(programState());
  }
  std::vector<std::string> sentCommands() {
    std::lock_guard lock(mutex);
    return sent;
  }
  std::vector<std::pair<platform::WindowHandle, int>> notifications() {
    std::lock_guard lock(mutex);
    return notified;
  }
  void writeSound(char drive) {
    test_support::writeToneWav(drives.hostPath(std::string(1, drive) + ":" + SOUND), 440.0, 300);
  }

  test_support::TempDrives drives{'C', 'D', 'E', 'F'};
  std::shared_ptr<platform::Surface> before = std::make_shared<platform::Surface>(4, 4);
  int windowObject = 0;
  platform::WindowHandle window = reinterpret_cast<platform::WindowHandle>(&windowObject);
  std::mutex mutex;
  std::vector<std::string> sent;
  std::vector<std::pair<platform::WindowHandle, int>> notified;
};

TEST_F(TitleScreenTest, FindsThePictureAndTheSoundOnTheirDrivesAndPlaysTheSound) {
  drives.write(std::string("d:") + PICTURE, titlePicture());
  writeSound('E');
  ShowTitleScreen(window);

  ProgramState& s = programState();
  EXPECT_TRUE(platform::messageLog().empty());
  const std::shared_ptr<platform::Surface> picture = shownPs();
  ASSERT_NE(picture, nullptr);
  EXPECT_NE(picture, before);
  EXPECT_EQ(picture->width(), 40);
  EXPECT_EQ(picture->height(), 30);
  EXPECT_EQ(picture->queryPel({0, 0}), platform::CLR_BLUE);
  EXPECT_EQ(s.mainViewMode.load(), MainViewWholePicture);
  EXPECT_EQ(s.soundEnabled.load(), 1);
  EXPECT_EQ(s.soundPlaying.load(), 1);
  EXPECT_EQ(platform::currentDrive(), 5) << "the sound's drive E: stays current";
  EXPECT_EQ(sentCommands(), (std::vector<std::string>{"open e:\\100k\\zodizudo\\zodizudo.wav alias wave1 shareable wait",
                                                      "set wave1 time format milliseconds wait",
                                                      "play wave1         notify"}));
  // The sound plays to its end and says so to the window; the alias stays open.
  for (int i = 0; i < 400 && notifications().empty(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(notifications().size(), 1u);
  EXPECT_EQ(notifications()[0].first, window);
  EXPECT_EQ(notifications()[0].second, platform::MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(platform::mciSendString("close wave1", nullptr), 0u);
}

TEST_F(TitleScreenTest, WithoutThePictureNothingIsShownAndNothingPlays) {
  writeSound('C');
  ShowTitleScreen(window);
  ProgramState& s = programState();
  EXPECT_EQ(shownPs(), before);
  EXPECT_EQ(s.mainViewMode.load(), MainViewFollow);
  EXPECT_EQ(s.soundEnabled.load(), 0);
  EXPECT_EQ(s.soundPlaying.load(), 0);
  EXPECT_TRUE(sentCommands().empty());
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(platform::currentDrive(), 3) << "a missed search leaves C: current";
}

TEST_F(TitleScreenTest, WithoutTheSoundThePictureIsShownInSilence) {
  drives.write(std::string("f:") + PICTURE, titlePicture());
  ShowTitleScreen(window);
  EXPECT_NE(shownPs(), nullptr);
  EXPECT_EQ(programState().soundEnabled.load(), 1);
  EXPECT_EQ(programState().soundPlaying.load(), 0);
  EXPECT_TRUE(sentCommands().empty());
  EXPECT_EQ(platform::currentDrive(), 6) << "the picture's drive F: stays current when the sound is missing";
}

TEST_F(TitleScreenTest, APictureThatCannotBeLoadedIsToldAndTheSoundStillPlays) {
  drives.write(std::string("c:") + PICTURE, "not a picture\n");
  writeSound('D');
  ShowTitleScreen(window);
  const std::vector<platform::LoggedMessage> log = platform::messageLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, IMAGE_NOT_INTERPRETED_TEXT);
  EXPECT_EQ(log[1].text, GETBITMAP_FAILED_TEXT);
  EXPECT_EQ(shownPs(), nullptr);
  EXPECT_EQ(programState().mainViewMode.load(), MainViewWholePicture);
  EXPECT_EQ(programState().soundPlaying.load(), 1);
  EXPECT_EQ(platform::currentDrive(), 4);
}

TEST_F(TitleScreenTest, ASoundThatCannotBePlayedIsSilent) {
  drives.write(std::string("c:") + PICTURE, titlePicture());
  drives.write(std::string("c:") + SOUND, "not a sound\n");
  ShowTitleScreen(window);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(programState().soundPlaying.load(), 0);
  EXPECT_EQ(sentCommands(), (std::vector<std::string>{"open c:\\100k\\zodizudo\\zodizudo.wav alias wave1 shareable wait",
                                                      "play wave1         notify"}));
}

TEST_F(TitleScreenTest, SoundOffDuringTheTitleSoundStopsItAndClosesTheAlias) {
  drives.write(std::string("c:") + PICTURE, titlePicture());
  test_support::writeToneWav(drives.hostPath(std::string("c:") + SOUND), 440.0, 10000);
  ShowTitleScreen(window);
  ASSERT_EQ(programState().soundPlaying.load(), 1);
  soundOffCommand(programState());
  EXPECT_EQ(programState().soundPlaying.load(), 0);
  EXPECT_EQ(programState().soundEnabled.load(), 0);
  EXPECT_EQ(sentCommands().back(), "close wave1");
  const auto notes = notifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].second, platform::MCI_NOTIFY_SUPERSEDED);
  EXPECT_EQ(platform::mciSendString("close wave1", nullptr), platform::MCIERR_ALIAS_NOT_OPEN);
}

// The main window shows the title when it is created, and its handling of the notification
// clears soundPlaying when the title sound has ended. The notifications are handed to the window
// here, on the window thread, as the window layer's postMessage would.
TEST_F(TitleScreenTest, TheMainWindowShowsTheTitleWhenCreated) {
  test_support::TempProfile profile;
  drives.write(std::string("d:") + PICTURE, titlePicture());
  writeSound('D');
  platform::WindowHandle client = platform::createMainWindow(MAIN_WINDOW_TITLE, {}, MainWindowProc, std::nullopt, 640, 480);
  ASSERT_NE(client, nullptr);
  ProgramState& s = programState();
  EXPECT_EQ(s.mainClientWindow, client);
  EXPECT_NE(shownPs(), nullptr);
  EXPECT_EQ(s.mainViewMode.load(), MainViewWholePicture);
  EXPECT_EQ(s.soundPlaying.load(), 1);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (notifications().empty() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(notifications().size(), 1u);
  EXPECT_EQ(notifications()[0].first, client);
  platform::sendMessage(client, platform::MM_MCINOTIFY, platform::makeParam(notifications()[0].second, 0), 0);
  EXPECT_EQ(s.soundPlaying.load(), 0);
}

TEST_F(TitleScreenTest, ASecondMainWindowReplacesTheFirstWhole) {
  test_support::TempProfile profile;
  platform::WindowHandle first = platform::createMainWindow(MAIN_WINDOW_TITLE, {}, MainWindowProc, std::nullopt, 640, 480);
  ASSERT_NE(first, nullptr);
  platform::WindowHandle child = platform::createChildWindow(first, 10, 10, 100, 100, MainWindowProc);
  ASSERT_TRUE(platform::windowExists(child));
  platform::WindowHandle second = platform::createMainWindow(MAIN_WINDOW_TITLE, {}, MainWindowProc, std::nullopt, 640, 480);
  ASSERT_NE(second, nullptr);
  // The first window's widgets went with it: painting and events reach only the second.
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(platform::windowExists(second));
  EXPECT_FALSE(platform::windowExists(child));
  EXPECT_TRUE(first == second || !platform::windowExists(first));
}

}  // namespace
