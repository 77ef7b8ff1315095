// The map drawing on a busy desktop: the drawing at GPS start (the Concord sheets of the demo
// drive, or the drive of QUENDREL_DRIVES), started as GPS start starts it, in the idle-time class,
// timed alone and with two busy loops at normal priority running, in alternate rounds so that the
// shared machine's drift falls on both alike. The busy loops are child processes of this one, in
// its session and at its nice value, so the drawing meets them head on by weight. Meanwhile a
// thread posts a call to the window (main) thread every few milliseconds, as the window system
// does, and the delay until it runs is the window's responsiveness.
//
// Times are wall clock (how long the map takes to come is the point), medians and worst of the
// runs; the ratios are loaded over unloaded, from the medians and from the worst runs.
//
//   draw_priority_bench [--runs N] [--level L] [--center LAT,LON] [--class idle-time|regular]
//   (defaults: 20 runs, level 5, 42.46,-71.35, idle-time; bar: 3 for both ratios)
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_summary.h"
#include "mapdraw/draw_thread.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "shell/map_view.h"
#include "shell/program_state.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int BUSY_LOOPS = 2;
constexpr double BAR = 3.0;
// How often the window thread is handed a call while a drawing runs.
constexpr auto PROBE_INTERVAL = std::chrono::milliseconds(5);
// Time for the busy loops to spread over the cores after they are let go.
constexpr auto SETTLE = std::chrono::milliseconds(50);

struct Options {
  int runs = 20;
  int level = 5;
  double latitude = 42.46, longitude = -71.35;
  platform::PriorityClass priority = platform::PriorityClass::IdleTime;
  const char* className = "idle-time";
};

bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (arg == "--runs") {
      o.runs = std::atoi(value);
    } else if (arg == "--level") {
      o.level = std::atoi(value);
    } else if (arg == "--center") {
      if (std::sscanf(value, "%lf,%lf", &o.latitude, &o.longitude) != 2) return false;
    } else if (arg == "--class" && std::strcmp(value, "idle-time") == 0) {
      o.priority = platform::PriorityClass::IdleTime;
      o.className = "idle-time";
    } else if (arg == "--class" && std::strcmp(value, "regular") == 0) {
      o.priority = platform::PriorityClass::Regular;
      o.className = "regular";
    } else {
      return false;
    }
  }
  return o.runs > 0 && o.level >= 1 && o.level <= 6;
}

// A child process spinning at this process's priority; it starts stopped (SIGCONT lets it go) and
// dies with its parent.
pid_t startBusyLoop() {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    raise(SIGSTOP);
    volatile unsigned long spins = 0;
    for (;;) spins = spins + 1;
  }
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, WUNTRACED);
  }
  return pid;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Figures {
  std::vector<double> drawingMs;
  std::vector<double> postedCallMs;  // from the post to the call running on the window thread
};

// Runs the window thread's event loop while another thread runs `wait`, and meanwhile posts it a
// call every PROBE_INTERVAL; returns the delays from each post to its call.
std::vector<double> windowDelaysWhile(const std::function<void()>& wait) {
  std::mutex delaysMutex;
  std::vector<double> delays;
  std::atomic<bool> waiting{true};
  QEventLoop loop;
  std::thread waiter([&] {
    wait();
    waiting = false;
    platform::postCall([&loop] { loop.quit(); });
  });
  std::thread prober([&] {
    while (waiting) {
      const Clock::time_point posted = Clock::now();
      platform::postCall([&, posted] {
        const double ms = msBetween(posted, Clock::now());
        std::lock_guard lock(delaysMutex);
        delays.push_back(ms);
      });
      std::this_thread::sleep_for(PROBE_INTERVAL);
    }
  });
  loop.exec();
  waiter.join();
  prober.join();
  // Calls posted after the quit run now, while what they refer to still exists.
  QCoreApplication::sendPostedEvents();
  std::lock_guard lock(delaysMutex);
  return delays;
}

void append(std::vector<double>& to, const std::vector<double>& from) { to.insert(to.end(), from.begin(), from.end()); }

// One drawing as GPS start asks for it, with the window thread running its event loop meanwhile.
// Returns its wall time in milliseconds, or a negative value when it did not finish.
double timeOneDrawing(ProgramState& s, const MapView& view, platform::PriorityClass priority, Figures* figures) {
  const Clock::time_point start = Clock::now();
  mapdraw::DrawingRequest request;
  request.priority = priority;
  request.setUpView = [view] { return view; };
  if (!mapdraw::requestDrawing(s, request)) return -1;
  Clock::time_point end;
  const std::vector<double> delays = windowDelaysWhile([&] {
    s.mapDrawThread.join();
    end = Clock::now();
  });
  if (s.mapDrawState != MapDrawFinished) return -1;
  const double ms = msBetween(start, end);
  if (figures) {
    figures->drawingMs.push_back(ms);
    append(figures->postedCallMs, delays);
  }
  return ms;
}

void printDelays(const std::vector<double>& delays) {
  std::printf("posted call: median %6.3f ms, worst %7.2f ms (%zu calls)\n", median(delays), worst(delays), delays.size());
}

void printFigures(const char* what, const Figures& f) {
  std::printf("  %-32s drawing: median %8.2f ms, worst %8.2f ms;  ", what, median(f.drawingMs), worst(f.drawingMs));
  printDelays(f.postedCallMs);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fputs("usage: draw_priority_bench [--runs N] [--level L] [--center LAT,LON] [--class idle-time|regular]\n",
               stderr);
    return 2;
  }
  // The busy loops are forked while this process still has one thread.
  std::array<pid_t, BUSY_LOOPS> busy{};
  for (pid_t& pid : busy) {
    pid = startBusyLoop();
    if (pid < 0) {
      std::perror("draw_priority_bench: fork");
      return 1;
    }
  }
  const auto setBusy = [&busy](bool on) {
    for (pid_t pid : busy) kill(pid, on ? SIGCONT : SIGSTOP);
  };

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QUENDREL_DRIVES")) qputenv("QUENDREL_DRIVES", "C=" QUENDREL_DEMO_DRIVE);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);

  ProgramState& s = programState();
  platform::loadDriveMap();
  // GPS start in the Travel collection, the position given instead of a fix (as render_map).
  mapdraw::centreViewOn(s, options.latitude, options.longitude);
  s.shownResolutionIndex = options.level - 1;
  const MapView view = setUpMapViewAtGpsStart(s);
  if (!findAndLoadMapCatalogue(s)) {
    std::fprintf(stderr, "draw_priority_bench: no map catalogue on %s\n", qgetenv("QUENDREL_DRIVES").constData());
    return 1;
  }

  const std::string loadBefore = loadAverage();
  // The first drawing reads the files into the page cache and measures the fonts.
  bool ok = timeOneDrawing(s, view, options.priority, nullptr) >= 0;
  Figures alone, loaded;
  // The window thread under the busy loops with no drawing, as long as the loaded drawing took.
  std::vector<double> busyOnlyDelays;
  for (int run = 0; ok && run < options.runs; ++run) {
    ok = timeOneDrawing(s, view, options.priority, &alone) >= 0;
    setBusy(true);
    std::this_thread::sleep_for(SETTLE);
    const double loadedMs = ok ? timeOneDrawing(s, view, options.priority, &loaded) : -1;
    ok = loadedMs >= 0;
    if (ok) {
      append(busyOnlyDelays, windowDelaysWhile([loadedMs] {
               std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(loadedMs));
             }));
    }
    setBusy(false);
  }
  for (pid_t pid : busy) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (!ok) {
    std::fprintf(stderr, "draw_priority_bench: a drawing did not finish (state %d)\n", s.mapDrawState.load());
    return 1;
  }

  std::printf("draw_priority_bench: level-%d drawing at %.4f,%.4f in the %s class, %d runs each, "
              "%u cores, load average before %s, after %s\n",
              options.level, options.latitude, options.longitude, options.className, options.runs,
              std::thread::hardware_concurrency(), loadBefore.c_str(), loadAverage().c_str());
  printFigures("alone:", alone);
  printFigures("with two busy loops at nice 0:", loaded);
  std::printf("  %-32s %46s", "two busy loops, no drawing:", "");
  printDelays(busyOnlyDelays);
  using bench::SummaryReporter;
  const std::string what = std::string("the same drawing alone, ") + options.className + " class";
  SummaryReporter::printTimes("drawing under two busy loops, median (wall)", median(loaded.drawingMs),
                              median(alone.drawingMs), bench::Against::Reference, what + ", median", BAR);
  SummaryReporter::printTimes("drawing under two busy loops, worst (wall)", worst(loaded.drawingMs),
                              worst(alone.drawingMs), bench::Against::Reference, what + ", worst", BAR);
  return 0;
}
