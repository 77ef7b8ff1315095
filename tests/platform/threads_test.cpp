#include "platform/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/waiting.h"

using platform::PriorityClass;
using platform::Worker;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Waits far longer than any stop may take, so a wait that ignored the stop cannot pass.
constexpr int LONG_WAIT_MS = 20000;
// What "released by the stop" is taken to mean here: far below LONG_WAIT_MS, far above 100 ms,
// so a loaded machine does not make the test fail.
constexpr auto RELEASED_WITHIN = milliseconds(3000);

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

TEST(Threads, StopWakesSleepsAndWaits) {
  struct Case {
    const char* name;
    std::function<bool()> wait;  // true when the wait ran to its end
  };
  const Case cases[] = {
      {"sleepFor", [] { return platform::sleepFor(LONG_WAIT_MS); }},
      {"waitUntil", [] { return platform::waitUntil([] { return false; }, milliseconds(LONG_WAIT_MS)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Worker worker;
    std::atomic<pid_t> tid{0};
    std::atomic<int> result{-1};
    worker.start([&] {
      tid = gettid();
      result = c.wait() ? 1 : 0;
    });
    ASSERT_TRUE(test_support::eventually([&] { return tid.load() != 0; }));
    // The stop must find the worker inside its wait, not before it.
    ASSERT_TRUE(test_support::eventuallyBlocked(tid.load()));
    const auto start = Clock::now();
    worker.stopAndJoin();
    EXPECT_LT(msSince(start), RELEASED_WITHIN.count());
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(worker.joinable());
    EXPECT_FALSE(worker.running());
  }
}

TEST(Threads, WaitsRunTheirCourseWithoutAStop) {
  const auto start = Clock::now();
  EXPECT_TRUE(platform::sleepFor(30));  // not a worker
  EXPECT_GE(msSince(start), 30);

  Worker worker;
  std::atomic<bool> flag{false};
  std::atomic<pid_t> tid{0};
  std::atomic<int> slept{-1}, timedOut{-1}, satisfied{-1};
  std::atomic<long long> sleptMs{0}, timedOutMs{0};
  worker.start([&] {
    tid = gettid();
    auto t = Clock::now();
    slept = platform::sleepFor(30);
    sleptMs = msSince(t);
    t = Clock::now();
    timedOut = platform::waitUntil([] { return false; }, milliseconds(40));
    timedOutMs = msSince(t);
    satisfied = platform::waitUntil([&] { return flag.load(); }, milliseconds(LONG_WAIT_MS));
  });
  // The flag is set while the last wait waits for it.
  ASSERT_TRUE(test_support::eventually([&] { return timedOut.load() != -1; }));
  ASSERT_TRUE(test_support::eventuallyBlocked(tid.load()));
  flag = true;
  worker.join();
  EXPECT_EQ(slept.load(), 1);
  EXPECT_GE(sleptMs.load(), 30);
  EXPECT_EQ(timedOut.load(), 0);
  EXPECT_GE(timedOutMs.load(), 40);
  EXPECT_EQ(satisfied.load(), 1);
}

TEST(Threads, StopStateBelongsToTheWorkerThread) {
  EXPECT_EQ(platform::currentStopState(), nullptr);
  EXPECT_FALSE(platform::stopRequested());
  Worker worker;
  std::atomic<bool> hadState{false};
  std::atomic<int> loops{0};
  worker.start([&] {
    hadState = platform::currentStopState() != nullptr;
    while (!platform::stopRequested()) {
      ++loops;
      platform::sleepFor(5);
    }
  });
  ASSERT_TRUE(test_support::eventually([&] { return loops.load() > 0; }));
  EXPECT_TRUE(worker.running());
  EXPECT_TRUE(worker.joinable());
  worker.stopAndJoin();
  EXPECT_TRUE(hadState.load());
  EXPECT_GT(loops.load(), 0);
  EXPECT_FALSE(worker.running());
  // A stop of one worker is no stop of the next: each start gets a fresh state.
  std::atomic<bool> stoppedAtStart{true};
  worker.start([&] { stoppedAtStart = platform::stopRequested(); });
  worker.join();
  EXPECT_FALSE(stoppedAtStart.load());
}

TEST(Threads, StartStopsTheRunningBodyFirstAndDestructorJoins) {
  std::atomic<int> firstEnded{0}, secondRan{0};
  std::atomic<pid_t> secondTid{0};
  {
    Worker worker;
    worker.start([&] {
      platform::sleepFor(LONG_WAIT_MS);
      firstEnded = 1;
    });
    worker.start([&] {
      secondRan = firstEnded.load() == 1 ? 1 : 2;
      secondTid = gettid();
      platform::sleepFor(LONG_WAIT_MS);
    });
    // The destructor must find the second body in its sleep.
    ASSERT_TRUE(test_support::eventually([&] { return secondTid.load() != 0; }));
    ASSERT_TRUE(test_support::eventuallyBlocked(secondTid.load()));
  }  // the destructor stops the second body
  EXPECT_EQ(firstEnded.load(), 1);
  EXPECT_EQ(secondRan.load(), 1) << "the second body ran before the first had ended";
}

TEST(Threads, StopAndJoinFromAnotherThreadWhileStarting) {
  Worker worker;
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    while (!done) {
      worker.requestStop();
      (void)worker.running();
      std::this_thread::sleep_for(milliseconds(1));
    }
  });
  for (int i = 0; i < 20; ++i) {
    worker.start([] { platform::sleepFor(LONG_WAIT_MS); });
    worker.stopAndJoin();
  }
  done = true;
  stopper.join();
  EXPECT_FALSE(worker.joinable());
}

struct Priority {
  int policy = -1;
  int nice = -100;
};

Priority priorityOfThisThread() {
  Priority p;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &p.policy, &param);
  p.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return p;
}

// The priority a worker gets when started with the class and delta by a thread running inside().
Priority workerPriority(PriorityClass priority, int delta,
                        const std::function<void(const std::function<void()>&)>& inside) {
  Priority seen;
  inside([&] {
    Worker worker;
    worker.start([&] { seen = priorityOfThisThread(); }, priority, delta);
    worker.join();
  });
  return seen;
}

TEST(Threads, PriorityClassesAndDeltas) {
  // Every class is a nice value at or above the window (main) thread's, so that it works
  // unprivileged; the idle-time class keeps a fair share, far from nice 19 or SCHED_IDLE.
  errno = 0;
  const int windowNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  ASSERT_EQ(errno, 0);
  ASSERT_LE(windowNice, 16) << "run the test at a nice value the classes can be placed under";
  const auto onThisThread = [](const std::function<void()>& fn) { fn(); };
  // A worker that starts another, as the position thread (regular, lowered by 5) starts drawings.
  const auto onLoweredWorker = [](const std::function<void()>& fn) {
    Worker outer;
    outer.start(fn, PriorityClass::NoChange, -5);
    outer.join();
  };
  const auto onIdleTimeWorker = [](const std::function<void()>& fn) {
    Worker outer;
    outer.start(fn, PriorityClass::IdleTime, 0);
    outer.join();
  };
  struct Case {
    const char* what;
    PriorityClass priority;
    int delta;
    std::function<void(const std::function<void()>&)> inside;
    int policy;
    int niceAboveWindow;
  };
  const Case cases[] = {
      {"idle-time", PriorityClass::IdleTime, 0, onThisThread, SCHED_BATCH, 2},
      {"idle-time lowered", PriorityClass::IdleTime, -31, onThisThread, SCHED_BATCH, 3},
      {"lowered by 5 in its class (the position thread)", PriorityClass::NoChange, -5, onThisThread, SCHED_OTHER, 1},
      {"regular", PriorityClass::Regular, 0, onThisThread, SCHED_OTHER, 0},
      {"time-critical", PriorityClass::TimeCritical, 0, onThisThread, SCHED_OTHER, 0},
      {"raised, which needs privileges", PriorityClass::NoChange, 5, onThisThread, SCHED_OTHER, 0},
      // The idle-time class is placed from the window thread, not from its creator.
      {"idle-time from the position thread", PriorityClass::IdleTime, 0, onLoweredWorker, SCHED_BATCH, 2},
      {"time-critical from the position thread", PriorityClass::TimeCritical, 0, onLoweredWorker, SCHED_OTHER, 1},
      // Never raised above its creator, even where privileges would allow it.
      {"regular from an idle-time thread", PriorityClass::Regular, 0, onIdleTimeWorker, SCHED_OTHER, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Priority seen = workerPriority(c.priority, c.delta, c.inside);
    EXPECT_EQ(seen.policy, c.policy);
    EXPECT_EQ(seen.nice, windowNice + c.niceAboveWindow);
  }
}

TEST(Threads, APauseEndsWithTheReasonsOfTheWakesThatCame) {
  using std::chrono::steady_clock;
  struct Case {
    const char* what;
    std::vector<unsigned> wakes;  // given before the worker pauses
    bool stop;
    unsigned reasons;
  };
  const Case cases[] = {
      {"two reasons given while busy are kept together", {1, 2}, false, 3},
      {"one reason", {2}, false, 2},
      {"a stop wins over a wake", {1}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Worker worker;
    std::atomic<bool> ready{false}, go{false};
    std::atomic<unsigned> first{99}, second{99};
    worker.start([&] {
      ready = true;
      while (!go) std::this_thread::yield();
      // A minute: the wakes or the stop end it long before.
      first = platform::pauseUntil(steady_clock::now() + std::chrono::minutes(1));
      // Consumed: a pause that has passed its deadline finds nothing left.
      second = platform::pauseUntil(steady_clock::now());
    });
    while (!ready) std::this_thread::yield();
    for (unsigned w : c.wakes) worker.wake(w);
    if (c.stop) worker.requestStop();
    go = true;
    worker.join();
    EXPECT_EQ(first.load(), c.reasons);
    EXPECT_EQ(second.load(), 0u);
  }
  // A pause on a thread that is no worker just waits for its deadline.
  EXPECT_EQ(platform::pauseUntil(steady_clock::now() + milliseconds(1)), 0u);
}

TEST(Threads, EventSemaphoreClaimTimesOut) {
  platform::EventSemaphore sem;
  ASSERT_TRUE(sem.claim(10));
  std::atomic<int> claimed{-1};
  std::atomic<long long> waitedMs{0};
  std::thread other([&] {
    EXPECT_FALSE(sem.claim(0));
    const auto start = Clock::now();
    claimed = sem.claim(40);
    waitedMs = msSince(start);
  });
  other.join();
  EXPECT_EQ(claimed.load(), 0);
  EXPECT_GE(waitedMs.load(), 40);

  // Released while another thread waits: the waiter gets it long before its time-out.
  std::atomic<pid_t> waiterTid{0};
  std::thread waiter([&] {
    waiterTid = gettid();
    const auto start = Clock::now();
    claimed = sem.claim(LONG_WAIT_MS);
    waitedMs = msSince(start);
    if (claimed) sem.release();
  });
  ASSERT_TRUE(test_support::eventually([&] { return waiterTid.load() != 0; }));
  EXPECT_TRUE(test_support::eventuallyBlocked(waiterTid.load()));
  sem.release();
  waiter.join();
  EXPECT_EQ(claimed.load(), 1);
  EXPECT_LT(waitedMs.load(), RELEASED_WITHIN.count());
  EXPECT_TRUE(sem.claim(0));
  // Posting is not tied to the claiming thread.
  std::thread poster([&] { sem.release(); });
  poster.join();
  EXPECT_TRUE(sem.claim(0));
  sem.release();
}

}  // namespace
