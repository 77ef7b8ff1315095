#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads.h"
#include "tests/support/waiting.h"

using namespace platform;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Far below "never", far above the 100 ms promised: a wait that ends sooner was ended by the stop.
constexpr long long PROMPT_MS = 3000;

// Every test starts and ends with no shower, an empty log and no printing.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    setMessageBoxShower(nullptr);
    clearMessageLog();
    setPrintMessages(false);
  }
};

// Plays the window thread: takes boxes queued from other threads, answers them on request.
class FakeWindowLayer {
 public:
  MessageBoxShower shower() {
    return [this](const std::string& text, const std::string& title, unsigned style, MessageBoxDone done) {
      std::lock_guard lock(mutex_);
      shown_.push_back({text, title, style});
      open_.push_back(std::move(done));
    };
  }
  std::size_t openBoxes() {
    std::lock_guard lock(mutex_);
    return open_.size();
  }
  void dismissAll(int button) {
    std::vector<MessageBoxDone> open;
    {
      std::lock_guard lock(mutex_);
      open.swap(open_);
    }
    for (auto& done : open) done(button);
  }
  std::vector<LoggedMessage> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::vector<LoggedMessage> shown_;
  std::vector<MessageBoxDone> open_;
};

TEST_F(MessageBoxTest, WithoutAShowerBoxesAreLoggedAndDismissed) {
  EXPECT_EQ(messageBox("Can't read communications port.", "DosRead", MB_ERROR_STYLE), MBID_OK);
  EXPECT_EQ(messageBox("Overwrite?", "Places", MB_YESNO), MBID_YES);
  EXPECT_EQ(messageBox("Go on?", "Trace", MB_OKCANCEL | MB_INFORMATION), MBID_OK);
  const auto log = messageLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].text, "Can't read communications port.");
  EXPECT_EQ(log[0].title, "DosRead");
  EXPECT_EQ(log[0].style, 0x4040u);
  EXPECT_EQ(log[1].style, MB_YESNO);
  EXPECT_EQ(log[2].title, "Trace");
  clearMessageLog();
  EXPECT_TRUE(messageLog().empty());
}

TEST_F(MessageBoxTest, PrintsOnlyWhenAskedTo) {
  testing::internal::CaptureStderr();
  messageBox("quiet", "T", MB_OK);
  setPrintMessages(true);
  messageBox("Unable to find MAP MASTER file.", "Digital Line Graphs 17", MB_ERROR_STYLE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "message: Digital Line Graphs 17: Unable to find MAP MASTER file.\n");
}

TEST_F(MessageBoxTest, LogKeepsTheLatestBoxes) {
  for (std::size_t i = 0; i < MESSAGE_LOG_LIMIT + 5; ++i) messageBox(std::to_string(i), "T", MB_OK);
  const auto log = messageLog();
  ASSERT_EQ(log.size(), MESSAGE_LOG_LIMIT);
  EXPECT_EQ(log.front().text, "5");
  EXPECT_EQ(log.back().text, std::to_string(MESSAGE_LOG_LIMIT + 4));
}

TEST_F(MessageBoxTest, ShowerAnswersOnTheCallingThread) {
  // The window thread's own boxes are modal: the shower calls done before returning.
  std::vector<LoggedMessage> shown;
  setMessageBoxShower([&](const std::string& text, const std::string& title, unsigned style, MessageBoxDone done) {
    shown.push_back({text, title, style});
    done(MBID_NO);
    done(MBID_YES);  // a second answer is ignored
  });
  EXPECT_EQ(messageBox("Overwrite?", "Places", MB_YESNO), MBID_NO);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Overwrite?");
  EXPECT_EQ(shown[0].title, "Places");
  EXPECT_EQ(shown[0].style, MB_YESNO);
  EXPECT_TRUE(messageLog().empty()) << "shown boxes are not logged";
}

TEST_F(MessageBoxTest, CallerWaitsUntilTheWindowThreadDismissesTheBox) {
  FakeWindowLayer window;
  setMessageBoxShower(window.shower());
  std::atomic<bool> returned{false};
  std::atomic<pid_t> callerTid{0};
  auto caller = std::async(std::launch::async, [&] {
    callerTid = gettid();
    const int button = messageBox("Can't open communications port.", "DosOpen", MB_ERROR_STYLE);
    returned = true;
    return button;
  });
  ASSERT_TRUE(test_support::eventually([&] { return window.openBoxes() != 0; }));
  // Blocked, waiting for the answer; a caller that went on would never be.
  EXPECT_TRUE(test_support::eventuallyBlocked(callerTid.load(), milliseconds(PROMPT_MS)));
  EXPECT_FALSE(returned.load()) << "returned before the box was dismissed";
  window.dismissAll(MBID_OK);
  EXPECT_EQ(caller.get(), MBID_OK);
  ASSERT_EQ(window.shown().size(), 1u);
  EXPECT_EQ(window.shown()[0].title, "DosOpen");
}

TEST_F(MessageBoxTest, StopReleasesAWorkerBlockedInAShownBox) {
  FakeWindowLayer window;
  setMessageBoxShower(window.shower());
  Worker worker;
  std::atomic<int> button{0};
  std::atomic<pid_t> workerTid{0};
  worker.start([&] {
    workerTid = gettid();
    button = messageBox("Can't read communications port.", "DosRead", MB_ERROR_STYLE);
  });
  ASSERT_TRUE(test_support::eventually([&] { return window.openBoxes() != 0; }));
  // The stop must find the worker blocked in the box.
  ASSERT_TRUE(test_support::eventuallyBlocked(workerTid.load()));
  EXPECT_TRUE(worker.running());
  const auto start = Clock::now();
  worker.stopAndJoin();
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count(), PROMPT_MS);
  EXPECT_EQ(button.load(), MBID_CANCEL);
  // The user dismisses the box afterwards: nobody waits any more, and nothing breaks.
  window.dismissAll(MBID_OK);

  // A worker that is already stopping shows no box at all.
  worker.start([&] {
    while (!stopRequested()) sleepFor(5);
    button = messageBox("late", "DosRead", MB_ERROR_STYLE);
  });
  worker.stopAndJoin();
  EXPECT_EQ(button.load(), MBID_CANCEL);
  EXPECT_EQ(window.shown().size(), 1u);
}

TEST_F(MessageBoxTest, BoxesFromManyThreadsAreAllLogged) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) messageBox("box", std::to_string(t), MB_ERROR_STYLE);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(messageLog().size(), 400u);
}

}  // namespace
