#pragma once
// The roulette roll benchmarks (roulette_bench.cpp) and their summary lines.

#include "bench/common/best_of_reporter.h"

namespace fhbench {
void PrintRouletteSummary(const BestOfReporter& reporter);
}  // namespace fhbench
