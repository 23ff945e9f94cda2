// The batch benchmarks: exact and fast, per path, at N = 1024 states on one
// thread and at 10^6 states on every core (batch.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bipedkin::bench {

// n states one after the other: base position and rates in [-1, 1),
// angles in [-pi, pi), as the kernel benchmarks' pool; the same for a seed.
std::vector<double> random_states(std::size_t n, std::uint64_t seed);

// Checks every path against the exact one, then registers the benchmarks.
void register_batch_benchmarks();

}  // namespace bipedkin::bench
