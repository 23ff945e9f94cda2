// The benchmarks of sets of evaluators in one call (sets.cpp).
#pragma once

namespace bipedkin::bench {

// Checks every set's results against its members' single calls, then
// registers the benchmarks.
void register_set_benchmarks();

}  // namespace bipedkin::bench
