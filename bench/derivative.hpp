// The benchmarks of the derivative with respect to the state
// (derivative.cpp).
#pragma once

namespace bipedkin::bench {

// Registers, for every evaluator whose result depends on the state, its
// value and its value with its derivative, exact and fast.
void register_derivative_benchmarks();

}  // namespace bipedkin::bench
