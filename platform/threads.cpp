#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {
namespace {

thread_local StopState* threadStopState = nullptr;

// How often a wait without a condition of its own looks at its predicate.
constexpr std::chrono::milliseconds POLL_SLICE{10};

constexpr int LOWEST_NICE = 19;

void setPolicy(int policy) {
  sched_param param{};
  param.sched_priority = 0;
  pthread_setschedparam(pthread_self(), policy, &param);
}

// The calling thread's nice value raised to at least `nice`, never lowered (which would need
// privileges).
void raiseNiceTo(int nice) {
  const pid_t tid = gettid();
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno == 0 && current < nice) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

// Linux offers unprivileged threads only the way down. The idle-time class runs only when the
// desktop has nothing better to do; SCHED_IDLE would take that literally and starve the thread
// behind any nice-19 process, so it becomes the lowest normal priority instead: SCHED_BATCH at
// nice 19, below every other thread of the program yet always given its share of the processor.
// A negative delta raises the nice value in proportion.
void applyPriority(PriorityClass priority, int delta) {
  switch (priority) {
    case PriorityClass::IdleTime:
      setPolicy(SCHED_BATCH);
      raiseNiceTo(LOWEST_NICE);
      break;
    case PriorityClass::Regular: setPolicy(SCHED_OTHER); break;
    case PriorityClass::TimeCritical:
    case PriorityClass::NoChange: break;
  }
  if (delta < 0) {
    const int increment = (std::min(-delta, 31) * LOWEST_NICE + 15) / 31;
    const pid_t tid = gettid();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0 && increment > 0) {
      setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::min(LOWEST_NICE, nice + increment));
    }
  }
}

}  // namespace

void StopState::request() {
  {
    std::lock_guard lock(mutex);
    stop.store(true);
  }
  wake.notify_all();
}

StopState* currentStopState() { return threadStopState; }

bool stopRequested() {
  const StopState* s = threadStopState;
  return s && s->stop.load();
}

bool sleepFor(int ms) {
  StopState* s = threadStopState;
  if (!s) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  }
  std::unique_lock lock(s->mutex);
  return !s->wake.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [s] { return s->stop.load(); });
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  StopState* s = threadStopState;
  for (;;) {
    if (pred()) return true;
    if (s && s->stop.load()) return pred();
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return pred();
    const auto slice = std::min<std::chrono::steady_clock::duration>(POLL_SLICE, deadline - now);
    if (s) {
      std::unique_lock lock(s->mutex);
      s->wake.wait_for(lock, slice, [s] { return s->stop.load(); });
    } else {
      std::this_thread::sleep_for(slice);
    }
  }
}

unsigned pauseUntil(std::chrono::steady_clock::time_point deadline) {
  StopState* s = threadStopState;
  if (!s) {
    std::this_thread::sleep_until(deadline);
    return 0;
  }
  std::unique_lock lock(s->mutex);
  s->wake.wait_until(lock, deadline, [s] { return s->stop.load() || s->wakeReasons != 0; });
  if (s->stop.load()) return 0;
  return std::exchange(s->wakeReasons, 0u);
}

Worker::~Worker() { stopAndJoin(); }

void Worker::start(std::function<void()> body, PriorityClass priority, int delta) {
  // A racing start may slip in while the old thread is joined: join until none is left.
  for (;;) {
    std::thread old;
    std::shared_ptr<StopState> oldStop;
    {
      std::lock_guard lock(mutex_);
      if (!thread_.joinable()) {
        stop_ = std::make_shared<StopState>();
        running_ = std::make_shared<std::atomic<bool>>(true);
        thread_ = std::thread([stop = stop_, running = running_, body = std::move(body), priority, delta] {
          threadStopState = stop.get();
          applyPriority(priority, delta);
          struct Finished {
            std::atomic<bool>& running;
            ~Finished() {
              running.store(false);
              threadStopState = nullptr;
            }
          } finished{*running};
          body();
        });
        return;
      }
      old = std::move(thread_);
      oldStop = stop_;
    }
    if (oldStop) oldStop->request();
    if (old.get_id() == std::this_thread::get_id()) {
      old.detach();
    } else {
      old.join();
    }
  }
}

void Worker::requestStop() {
  std::shared_ptr<StopState> stop;
  {
    std::lock_guard lock(mutex_);
    stop = stop_;
  }
  if (stop) stop->request();
}

void Worker::wake(unsigned reasons) {
  std::shared_ptr<StopState> stop;
  {
    std::lock_guard lock(mutex_);
    stop = stop_;
  }
  if (!stop || reasons == 0) return;
  {
    std::lock_guard lock(stop->mutex);
    stop->wakeReasons |= reasons;
  }
  stop->wake.notify_all();
}

void Worker::join() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    thread = std::move(thread_);
  }
  if (!thread.joinable()) return;
  // A worker that joins itself would wait for ever; let it run out instead.
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
  } else {
    thread.join();
  }
}

void Worker::stopAndJoin() {
  requestStop();
  join();
}

bool Worker::joinable() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable();
}

bool Worker::running() const {
  std::lock_guard lock(mutex_);
  return running_ && running_->load();
}

bool EventSemaphore::claim(int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (!posted_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [this] { return !held_; })) {
    return false;
  }
  held_ = true;
  return true;
}

void EventSemaphore::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  posted_.notify_one();
}

}  // namespace platform
