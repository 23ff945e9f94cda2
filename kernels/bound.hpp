// The fast mode's accuracy contract, as its checks measure it (the tests,
// the benchmarks' setup and the fuzz target of the batch).
#pragma once

#include <cmath>
#include <cstddef>
#include <string_view>

namespace bipedkin::kernels {

// The largest normwise difference of a fast result from the exact one.
inline constexpr double bound = 4e-15;

// The same for the accelerations at ddq = 0 (accbias_, alphabias_), which
// are quadratic in the rates: their terms are products of two rates and of
// the chain's links, much larger than the result where they cancel, and a
// sine or cosine one ulp away moves each term by one ulp of itself.
inline constexpr double quadratic_bound = 5e-14;

// The bound of the evaluator of that name.
inline double bound_of(std::string_view name) {
  return name.starts_with("accbias_") || name.starts_with("alphabias_") ? quadratic_bound : bound;
}

// max |fast - exact| / max(1, max |exact|) over one state's n elements.
inline double normwise_difference(const double* fast, const double* exact, std::size_t n) {
  double difference = 0.0, largest = 1.0;
  for (std::size_t i = 0; i < n; ++i) {
    difference = std::fmax(difference, std::fabs(fast[i] - exact[i]));
    largest = std::fmax(largest, std::fabs(exact[i]));
  }
  return difference / largest;
}

}  // namespace bipedkin::kernels
