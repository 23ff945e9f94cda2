// Sets of evaluators in one call (bipedkin_eval_many) against the same
// evaluators called one by one: bit for bit, exact and fast, on one state
// and on batches, on any number of threads, with NaN and infinities in the
// states; and the refusals, which leave every output as it was. ctest runs
// these once per path, as the fast mode's tests (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <bipedkin.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/clibrary.hpp"
#include "support/paths.hpp"

namespace {

using Sets = bipedkin::testing::OnAskedPath;

std::size_t size_of(const bipedkin_evaluator* e) { return bipedkin_rows(e) * bipedkin_cols(e); }

// n random states, a few elements of them NaN or infinite.
std::vector<double> states(std::size_t n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> uniform(-3.0, 3.0);
  std::vector<double> x(44 * n);
  for (double& v : x) v = uniform(rng);
  const double odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e300};
  for (std::size_t i = 0; i < n / 5 + 1; ++i) x[rng() % x.size()] = odd[rng() % 4];
  return x;
}

// An output the kernels must leave alone where they write nothing.
std::vector<double> marked(std::size_t size, double seed) {
  std::vector<double> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = seed + 0.25 * static_cast<double>(i % 97);
  return out;
}

// A set drawn from the whole list but the dynamics (which need inertial
// parameters: tests/dynamics_library_test.cpp): any rows, both legs mixed,
// repeats, the scalar-input tables among them.
std::vector<const bipedkin_evaluator*> draw(std::size_t k, std::mt19937_64& rng) {
  const auto all = bipedkin::testing::unbound_evaluators();
  std::vector<const bipedkin_evaluator*> set;
  for (std::size_t i = 0; i < k; ++i) set.push_back(all[rng() % all.size()]);
  return set;
}

TEST_F(Sets, AgreeBitForBitWithSingleCalls) {
  std::mt19937_64 rng(2212);
  const std::vector<const bipedkin_evaluator*> everything = bipedkin::testing::unbound_evaluators();
  struct Case {
    std::vector<const bipedkin_evaluator*> set;
    std::size_t n;
    unsigned threads;
  };
  std::vector<Case> cases = {{everything, 1, 1}, {everything, 37, 1}, {everything, 700, 2}};
  for (const std::size_t k : {1, 2, 3, 8, 34, 200}) {
    cases.push_back({draw(k, rng), 1, 1});
    cases.push_back({draw(k, rng), 1 + rng() % 40, 1});
    cases.push_back({draw(k, rng), 600, 3});
  }
  for (const Case& c : cases) {
    const std::vector<double> x = states(c.n, rng);
    for (const unsigned flags : {0u, BIPEDKIN_ZERO_FILL, BIPEDKIN_FAST, BIPEDKIN_FAST | BIPEDKIN_ZERO_FILL}) {
      SCOPED_TRACE("set of " + std::to_string(c.set.size()) + ", " + std::to_string(c.n) + " states, flags " +
                   std::to_string(flags) + ", " + std::to_string(c.threads) + " threads");
      std::vector<std::vector<double>> together, alone;
      std::vector<double*> outs;
      for (std::size_t i = 0; i < c.set.size(); ++i) {
        together.push_back(marked(size_of(c.set[i]) * c.n, static_cast<double>(i)));
        alone.push_back(together.back());
      }
      for (auto& o : together) outs.push_back(o.data());
      ASSERT_EQ(bipedkin_eval_many(c.set.data(), c.set.size(), x.data(), c.n, outs.data(), flags, c.threads),
                BIPEDKIN_OK)
          << bipedkin_last_error();
      for (std::size_t i = 0; i < c.set.size(); ++i) {
        ASSERT_EQ(bipedkin_eval_batch(c.set[i], x.data(), c.n, alone[i].data(), flags, 1), BIPEDKIN_OK);
        EXPECT_EQ(std::memcmp(together[i].data(), alone[i].data(), alone[i].size() * sizeof(double)), 0)
            << bipedkin_name(c.set[i]) << " at position " << i;
      }
    }
  }
}

TEST_F(Sets, RefuseBeforeWritingAnything) {
  const bipedkin_evaluator* pos = bipedkin_at(0);
  const bipedkin_evaluator* jac = nullptr;
  ASSERT_EQ(bipedkin_find("jac_toe_sole_r", &jac), BIPEDKIN_OK);
  std::vector<double> x(44 * 4, 0.5), a = marked(3 * 4, 1.0), b = marked(66 * 4, 2.0);
  const std::vector<double> a0 = a, b0 = b;
  const bipedkin_evaluator* both[] = {pos, jac};
  const bipedkin_evaluator* holed[] = {pos, nullptr};
  double* outs[] = {a.data(), b.data()};
  double* missing[] = {a.data(), nullptr};
  double* same[] = {a.data(), a.data() + 2};  // a second output inside the first
  double* over_x[] = {a.data(), x.data() + 8};
  const bipedkin_evaluator* three[] = {jac, pos, pos};
  double* far_apart[] = {b.data(), a.data(), b.data() + 65 * 4};  // the third inside the first
  struct Case {
    const char* what;
    const bipedkin_evaluator* const* set;
    std::size_t k;
    const double* x;
    double* const* outs;
    const char* message;
  };
  const Case cases[] = {
      {"an empty set", both, 0, x.data(), outs, "no evaluators given"},
      {"no set", nullptr, 2, x.data(), outs, "no evaluators given"},
      {"a missing evaluator", holed, 2, x.data(), outs, "no evaluator given at position 1"},
      {"no outputs", both, 2, x.data(), nullptr, "no outputs given"},
      {"a missing output", both, 2, x.data(), missing, "jac_toe_sole_r: no output given"},
      {"no states", both, 2, nullptr, outs, ": no state given"},
      {"outputs over each other", both, 2, x.data(), same, "overlap"},
      {"an output over the states", both, 2, x.data(), over_x, "the output overlaps the input"},
      {"the first and third outputs over each other", three, 3, x.data(), far_apart,
       "the outputs of jac_toe_sole_r (position 0) and pos_mount_l (position 2) overlap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bipedkin_eval_many(c.set, c.k, c.x, 4, c.outs, BIPEDKIN_ZERO_FILL, 0), BIPEDKIN_INVALID_ARGUMENT);
    EXPECT_NE(std::string(bipedkin_last_error()).find(c.message), std::string::npos) << bipedkin_last_error();
    EXPECT_EQ(a, a0);
    EXPECT_EQ(b, b0);
  }
  // No states: nothing to write, and nothing refused but what names nothing.
  EXPECT_EQ(bipedkin_eval_many(both, 2, x.data(), 0, nullptr, 0, 0), BIPEDKIN_OK);
}

}  // namespace
