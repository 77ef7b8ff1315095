#pragma once
// Worker threads that are asked to stop and joined, never killed; sleeps and waits that a stop wakes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

enum class PriorityClass { NoChange, IdleTime, Regular, TimeCritical };

// What a worker and the threads that ask it to stop, or wake it from a pause, share.
struct StopState {
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable wake;
  unsigned wakeReasons = 0;  // under mutex: the reasons given to wakeWorker since the last pause
  void request();  // sets stop and wakes every wait below
};

// The stop state of the calling worker, or nullptr on a thread that is no Worker (the window thread).
StopState* currentStopState();
// The waits below wake within 100 ms of a stop request to the calling worker; on a thread that
// is no Worker they simply wait.

// True when the calling worker has been asked to stop.
bool stopRequested();
// Sleeps ms milliseconds; returns false at once when the calling worker is asked to stop.
bool sleepFor(int ms);
// Waits until pred() holds, the calling worker is asked to stop, or the time-out passes; the
// predicate is checked at least every 50 ms. Returns pred().
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
// A pause that other threads may end early: waits until the deadline, a stop request, or a
// Worker::wake of the calling worker. Returns the reasons of the wakes that came since the last
// pause ended (kept when they came while the worker was busy), 0 when the time passed or a stop
// came first. Only this pause looks at wakes; sleepFor and waitUntil go on as before.
unsigned pauseUntil(std::chrono::steady_clock::time_point deadline);

// One worker thread. Its own methods may be called from several threads (the thread that starts
// drawings and the window thread that stops everything); a worker must not start, join or
// destroy its own Worker object.
class Worker {
 public:
  Worker() = default;
  ~Worker();  // asks the thread to stop and joins it
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts body on a new thread with the given priority class and delta; a worker that is
  // still running is stopped and joined first. The priority is set on the new thread before
  // body runs, by raising its nice value only (what an unprivileged program may do), so a thread
  // never ends above its creator: IdleTime is SCHED_BATCH two nice steps below the window (main)
  // thread, which keeps a fair share against other programs' busy work (nice 19 or SCHED_IDLE
  // would starve); Regular is SCHED_OTHER; a negative delta lowers the thread one nice step more;
  // TimeCritical and positive deltas, which need privileges, are left alone.
  // Failures are ignored. An exception escaping body ends the process, as in any std::thread.
  void start(std::function<void()> body, PriorityClass priority = PriorityClass::NoChange, int delta = 0);
  void requestStop();
  // Ends the worker's current or next pauseUntil, handing it `reasons` (bits the two sides agree
  // on, never 0). Does nothing when no thread runs.
  void wake(unsigned reasons);
  // Waits for the thread to end. When two threads join at once, one waits and the other returns.
  void join();
  void stopAndJoin();
  // Started and not yet joined.
  bool joinable() const;
  // Started and its body has not yet returned.
  bool running() const;

 private:
  mutable std::mutex mutex_;  // guards the three members below, never held across a join
  std::thread thread_;
  std::shared_ptr<StopState> stop_;
  std::shared_ptr<std::atomic<bool>> running_;
};

// The named event semaphore that guards the sentence buffer: posted means free. A timed lock
// (claim with a time-out is try_lock_for), built on a condition variable so that the thread
// sanitizer sees every claim; any thread may release it.
class EventSemaphore {
 public:
  // Claims it, waiting at most timeoutMs (0 or less: only if free now); false when it could not
  // be claimed in time.
  bool claim(int timeoutMs);
  void release();

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  bool held_ = false;
};

}  // namespace platform
