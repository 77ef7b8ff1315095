#pragma once
// The summary every benchmark prints after its runs, one line per figure: the figure's time, the
// time of its floor (the least the same work can cost, so the ratio is at least 1) or of a
// reference (another way of doing it, which bounds nothing), and their ratio. Times are CPU time
// per iteration, what counts on a shared machine, and each is the median of the repetitions
// (--benchmark_repetitions): Google Benchmark's "median" row when it reports one (also under
// --benchmark_report_aggregates_only), else the median of the runs seen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

enum class Against { Floor, Reference };

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // The function and its arguments ("BM_Labels/1"), without options such as min_time.
      const std::string name =
          run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      const double ms = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      if (run.run_type == Run::RT_Iteration) {
        runs_[name].push_back(ms);
      } else if (run.aggregate_name == "median") {
        medians_[name] = ms;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median CPU milliseconds per iteration of a benchmark (function name and arguments, as
  // "BM_Labels/1"), or -1 if it did not run.
  double medianMs(const std::string& name) const {
    if (const auto m = medians_.find(name); m != medians_.end()) return m->second;
    const auto r = runs_.find(name);
    if (r == runs_.end() || r->second.empty()) return -1;
    std::vector<double> times = r->second;
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  }

  // "figure: 12.35 ms; floor (what): 6 ms; ratio 2.06 (bar 2: NOT MET)", times to four digits.
  // bar <= 0: no bar.
  void printLine(const std::string& figure, const std::string& measured, const std::string& against, Against kind,
                 const std::string& againstWhat, double bar = 0) const {
    printTimes(figure, medianMs(measured), medianMs(against), kind, againstWhat, bar);
  }
  // The same for a figure made of medians (a difference of two benchmarks, say).
  static void printTimes(const std::string& figure, double m, double a, Against kind, const std::string& againstWhat,
                         double bar = 0) {
    if (m < 0 || a <= 0) return;
    const double ratio = m / a;
    std::printf("%s: %.4g ms; %s (%s): %.4g ms; ratio %.2f", figure.c_str(), m,
                kind == Against::Floor ? "floor" : "reference", againstWhat.c_str(), a, ratio);
    if (bar > 0) std::printf(" (bar %.3g: %s)", bar, ratio <= bar ? "met" : "NOT MET");
    std::printf("\n");
  }

 private:
  std::map<std::string, std::vector<double>> runs_;
  std::map<std::string, double> medians_;
};

}  // namespace bench
