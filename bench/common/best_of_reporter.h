#pragma once
// Console output plus, per benchmark (function name and arguments), the best real time per
// iteration over its repetitions and the largest value of one counter. The machine is shared, so
// the slow repetitions measure the other work on it; the summaries read these maps.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fhbench {

class BestOfReporter : public benchmark::ConsoleReporter {
 public:
  explicit BestOfReporter(std::string counter = {}) : counter_(std::move(counter)) {}

  std::map<std::string, double> seconds;  // best real time per iteration
  std::map<std::string, double> counter;  // largest value of the named counter

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.iterations <= 0 || r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
      const double t = r.real_accumulated_time / static_cast<double>(r.iterations);
      auto [it, fresh] = seconds.emplace(name, t);
      if (!fresh && t < it->second) it->second = t;
      if (counter_.empty()) continue;
      if (auto c = r.counters.find(counter_); c != r.counters.end())
        counter[name] = std::max(counter[name], double(c->second));
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::string counter_;
};

}  // namespace fhbench
