// The C library's evaluators by name, for the suites that call it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "bipedkin.h"

namespace bipedkin::testing {

// The evaluator of that name; a name the library does not know fails the
// test (and gives null).
inline const bipedkin_evaluator* find(const std::string& name) {
  const bipedkin_evaluator* e = nullptr;
  EXPECT_EQ(bipedkin_find(name.c_str(), &e), BIPEDKIN_OK) << bipedkin_last_error();
  return e;
}

// Every evaluator that works unbound, in the list's order: all but the
// dynamics rows, which need inertial parameters (bipedkin_bind; their tests
// are tests/dynamics_library_test.cpp).
inline std::vector<const bipedkin_evaluator*> unbound_evaluators() {
  std::vector<const bipedkin_evaluator*> out;
  for (std::size_t i = 0; i < bipedkin_count(); ++i)
    if (bipedkin_needs_inertias(bipedkin_at(i)) == 0) out.push_back(bipedkin_at(i));
  return out;
}

// n states one after the other (44 doubles each): angles (q(4..22))
// uniform in [-angles, angles], rates in [-3, 3], base position in [-1, 1].
inline std::vector<double> random_states(std::mt19937_64& rng, std::size_t n, double angles) {
  std::uniform_real_distribution<double> angle(-angles, angles), rate(-3.0, 3.0), unit(-1.0, 1.0);
  std::vector<double> x(44 * n);
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t i = 0; i < 44; ++i) x[44 * k + i] = i < 3 ? unit(rng) : i < 22 ? angle(rng) : rate(rng);
  }
  return x;
}

}  // namespace bipedkin::testing
