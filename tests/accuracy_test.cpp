// The fast mode's documented bound, on every vector path this build has and
// the processor runs, against the exact kernels: on 10^6 random states with
// angles in [-3, 3] and 10^6 with angles up to 1e4 (fewer where
// BIPEDKIN_ACCURACY_STATES says so, as in the sanitizer builds), for every
// evaluator that reads the state, max |fast - exact| / max(1, max |exact|)
// over each state's result. The exact results are computed once for all
// paths, on every core, and each path's kernels are called directly (the
// C library's batch around them is the fast tests' matter). And every
// path's derivative kernels against the baseline's, which must give the
// same bits.
#include <gtest/gtest.h>

#include <bipedkin.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernels/bound.hpp"
#include "kernels/kernels.hpp"
#include "support/clibrary.hpp"
#include "support/expected.hpp"

namespace bipedkin::testing {
namespace {

namespace kernels = bipedkin::kernels;

struct Row {
  std::string name;
  std::size_t index;  // in the list
  std::size_t size;   // elements of a result
};

// The evaluators whose result depends on the state, as the tests expect
// them: all but the constant tables and constraint Jacobians.
std::vector<Row> state_dependent_rows() {
  std::vector<Row> out;
  for (const auto& d : expected_evaluators()) {
    if (d.form != Form::state || d.name == "actuation_matrix" || d.name.starts_with("constraint_")) continue;
    for (std::size_t i = 0; i < bipedkin_count(); ++i) {
      if (d.name == bipedkin_name(bipedkin_at(i))) out.push_back({d.name, i, static_cast<std::size_t>(d.rows * d.cols)});
    }
  }
  return out;
}

std::vector<const kernels::Path*> runnable_paths() {
  std::vector<const kernels::Path*> out;
  for (const kernels::Path& p : kernels::paths()) {
    if (p.supported()) out.push_back(&p);
  }
  return out;
}


TEST(FastMode, IsWithinItsBoundOfTheExactPathOnEveryPathAndEvaluator) {
  const auto paths = runnable_paths();
  if (paths.empty()) GTEST_SKIP() << "this build has no vector kernels the processor runs";
  const char* env = std::getenv("BIPEDKIN_ACCURACY_STATES");
  const std::size_t total = env != nullptr ? std::strtoul(env, nullptr, 10) : 1000000;
  constexpr std::size_t block = 8192;  // a whole number of packs of every width
  const std::vector<Row> rows = state_dependent_rows();
  ASSERT_FALSE(rows.empty());
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());

  std::mt19937_64 rng(151);
  for (const double angles : {3.0, 1e4}) {
    // worst[p][r]: path p's largest difference on row r.
    std::vector<std::vector<double>> worst(paths.size(), std::vector<double>(rows.size(), 0.0));
    for (std::size_t done = 0; done < total; done += block) {
      const std::size_t n = std::min(block, total - done);
      const std::size_t packs = n - n % 8;  // states the vector kernels take whole
      const std::vector<double> x = random_states(rng, n, angles);
      // Each worker takes every workers-th row: its exact results once, then
      // every path's against them.
      std::vector<std::thread> threads;
      for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
          std::vector<double> exact(block * 66), fast(block * 66);
          for (std::size_t r = w; r < rows.size(); r += workers) {
            const Row& row = rows[r];
            std::fill(exact.begin(), exact.end(), 0.0);
            for (std::size_t k = 0; k < packs; ++k) kernels::exact[row.index](exact.data() + k * row.size, x.data() + 44 * k, nullptr);
            for (std::size_t p = 0; p < paths.size(); ++p) {
              std::fill(fast.begin(), fast.end(), 0.0);
              const auto width = static_cast<std::size_t>(paths[p]->width);
              for (std::size_t k = 0; k < packs; k += width) {
                paths[p]->kernels[row.index](fast.data() + k * row.size, x.data() + 44 * k, nullptr);
              }
              for (std::size_t k = 0; k < packs; ++k) {
                worst[p][r] = std::max(worst[p][r], kernels::normwise_difference(fast.data() + k * row.size,
                                                                                  exact.data() + k * row.size, row.size));
              }
            }
          }
        });
      }
      for (std::thread& t : threads) t.join();
    }
    for (std::size_t p = 0; p < paths.size(); ++p) {
      std::size_t at = 0;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_LE(worst[p][r], kernels::bound_of(rows[r].name)) << paths[p]->name << ": " << rows[r].name << " with angles up to " << angles;
        if (worst[p][r] > worst[p][at]) at = r;
      }
      std::printf("%s path, %zu states, angles up to %g: the largest normwise difference is %.3g (%s)\n", paths[p]->name,
                  total, angles, worst[p][at], rows[at].name.c_str());
    }
  }
}

// The same double, bit for bit, or both a NaN: which NaN a product of two
// gives depends on the order of its operands, which the compiler may swap.
bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// Every path's derivative kernels against the baseline's, bit for bit,
// values and derivatives, the signs of their zeros included: the AVX-512
// kernels compute the same operations on other layouts of their lanes
// (kernels/derivative.hpp), so a lane misplaced, an operation reordered or
// a value that loses the sign of its zero shows here first. On random
// states, on states with a NaN or an infinity in one coordinate, and on
// states with -0 in one coordinate, each coordinate in turn.
TEST(DerivativeKernels, GiveTheBaselinesBitsOnEveryPath) {
  const auto paths = runnable_paths();
  if (paths.empty()) GTEST_SKIP() << "this build has no vector kernels the processor runs";
  std::mt19937_64 rng(233);
  constexpr std::size_t n = 96 + 44;
  std::vector<double> x = random_states(rng, n, 3.0);
  for (std::size_t k = 0; k < 32; ++k) {
    const double odd[] = {NAN, INFINITY, -INFINITY, -NAN};
    x[(64 + k) * 44 + rng() % 44] = odd[k % 4];
  }
  for (std::size_t k = 0; k < 44; ++k) x[(96 + k) * 44 + k] = -0.0;
  constexpr std::size_t most = 66 * 44;
  alignas(64) double table[kernels::table_doubles];
  std::vector<double> out(66), d(most), path_out(66), path_d(most);
  for (const Row& row : state_dependent_rows()) {
    for (std::size_t k = 0; k < n; ++k) {
      const double* state = x.data() + 44 * k;
      kernels::fill_exact(table, state, kernels::row_angles[row.index], 1);
      std::fill(out.begin(), out.end(), 0.0);
      kernels::derivative_exact[row.index](out.data(), d.data(), state, table, nullptr);
      for (const kernels::Path* p : paths) {
        std::fill(path_out.begin(), path_out.end(), 0.0);
        std::fill(path_d.begin(), path_d.end(), 1.0);
        p->derivative[row.index](path_out.data(), path_d.data(), state, table, nullptr);
        for (std::size_t i = 0; i < row.size; ++i) {
          ASSERT_TRUE(same_double(out[i], path_out[i])) << p->name << ": " << row.name << ", state " << k << ", element " << i
                                                        << ": " << out[i] << " and " << path_out[i];
        }
        for (std::size_t i = 0; i < row.size * 44; ++i) {
          ASSERT_TRUE(same_double(d[i], path_d[i])) << p->name << ": " << row.name << ", state " << k << ", D element "
                                                    << i % row.size << " column " << i / row.size << ": " << d[i]
                                                    << " and " << path_d[i];
        }
      }
    }
  }
}

}  // namespace
}  // namespace bipedkin::testing
