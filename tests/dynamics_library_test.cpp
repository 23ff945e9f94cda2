// The dynamics rows through the C library, bound to inertial parameters:
// binding and its refusals, the library's values against the kernels' own on
// plain doubles, sets that mix rows of different inputs, the Jacobians of the
// residual against the residual's derivative at their patterns, derivatives
// against their identities and against differences, and the fast mode
// within its bound.
#include <gtest/gtest.h>

#include <bipedkin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "evaluators/dynamics/dynamics.hpp"
#include "kernels/bound.hpp"
#include "support/clibrary.hpp"
#include "support/dynamics.hpp"
#include "tables/residual.hpp"

namespace bipedkin::testing {
namespace {

using Vec = std::vector<double>;
namespace rows {
using namespace evaluators::dynamics;
using namespace evaluators::centroidal;
}  // namespace rows

bool same_bits(const Vec& a, const Vec& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::size_t size_of(const bipedkin_evaluator* e) { return bipedkin_rows(e) * bipedkin_cols(e); }

// Inertial parameters through the C library, from their JSON text.
struct Bound {
  bipedkin_inertias* p = nullptr;
  explicit Bound(const model::Inertias& in) {
    const std::string text = dynamics::to_json(in);
    EXPECT_EQ(bipedkin_inertias_parse(text.data(), text.size(), &p), BIPEDKIN_OK) << bipedkin_last_error();
  }
  ~Bound() { bipedkin_inertias_free(p); }
  const bipedkin_evaluator* operator()(const std::string& name) const {
    const bipedkin_evaluator* b = nullptr;
    EXPECT_EQ(bipedkin_bind(find(name), p, &b), BIPEDKIN_OK) << bipedkin_last_error();
    return b;
  }
};

// n inputs of `size` doubles: random states, accelerations and inputs.
Vec inputs(std::mt19937_64& rng, std::size_t n, std::size_t size) {
  Vec z(n * size);
  for (std::size_t k = 0; k < n; ++k) {
    const dynamics::Input one = dynamics::random_input(rng);
    std::copy(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(size), z.begin() + static_cast<std::ptrdiff_t>(k * size));
  }
  return z;
}

Vec eval(const bipedkin_evaluator* e, const Vec& x, std::size_t n, unsigned flags = BIPEDKIN_ZERO_FILL, unsigned threads = 1) {
  Vec out(n * size_of(e), 0.0);
  EXPECT_EQ(bipedkin_eval_batch(e, x.data(), n, out.data(), flags, threads), BIPEDKIN_OK) << bipedkin_last_error();
  return out;
}

Vec derivative(const bipedkin_evaluator* e, const Vec& x, std::size_t n, unsigned flags = 0) {
  Vec d(n * size_of(e) * bipedkin_input_size(e), -1.0);
  EXPECT_EQ(bipedkin_eval_derivative(e, x.data(), n, nullptr, d.data(), flags, 1), BIPEDKIN_OK) << bipedkin_last_error();
  return d;
}

const char* const dynamics_rows[] = {"mass_matrix",     "bias_forces", "gravity_forces", "inverse_dynamics",
                                     "dynamics_residual", "com",        "jac_com",        "vel_com",
                                     "accbias_com",     "momentum",    "cmm",            "cmmbias",
                                     "kinetic_energy",  "potential_energy"};

TEST(BoundRows, EveryCallRefusesAnUnboundRowAndTakesABoundOne) {
  const Bound bound(dynamics::example());
  const bipedkin_evaluator* m = find("mass_matrix");
  const bipedkin_evaluator* pos = find("pos_toe_sole_l");
  Vec x(76, 0.25), out(484 * 2, -1.0), d(484 * 44, -1.0);
  const Vec out0 = out, d0 = d;
  const bipedkin_evaluator* set[] = {pos, m};
  double* outs[] = {out.data() + 484, out.data()};
  const bipedkin_status statuses[] = {
      bipedkin_eval(m, x.data(), out.data(), 0),
      bipedkin_eval_batch(m, x.data(), 1, out.data(), BIPEDKIN_FAST, 1),
      bipedkin_eval_many(set, 2, x.data(), 1, outs, 0, 1),
      bipedkin_eval_derivative(m, x.data(), 1, nullptr, d.data(), 0, 1),
  };
  for (const bipedkin_status s : statuses) {
    EXPECT_EQ(s, BIPEDKIN_INVALID_ARGUMENT);
    EXPECT_STREQ(bipedkin_last_error(), "mass_matrix needs inertial parameters: bind it to a set of them first (bipedkin_bind)");
  }
  EXPECT_TRUE(same_bits(out, out0));
  EXPECT_TRUE(same_bits(d, d0));
  EXPECT_EQ(bipedkin_needs_inertias(m), 1);
  EXPECT_EQ(bipedkin_needs_inertias(bound("mass_matrix")), 0);
  // A kinematic row is its own binding; a bound row can be bound again.
  EXPECT_EQ(bound("pos_toe_sole_l"), pos);
  const bipedkin_evaluator* again = nullptr;
  EXPECT_EQ(bipedkin_bind(bound("mass_matrix"), bound.p, &again), BIPEDKIN_OK);
  EXPECT_EQ(again, bound("mass_matrix"));
  EXPECT_EQ(bipedkin_bind(m, nullptr, &again), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_EQ(again, nullptr);
  // What each row takes.
  const struct {
    const char* name;
    std::size_t input;
  } inputs_of[] = {{"pos_toe_sole_l", 44}, {"dyn_sparsity_8", 1}, {"mass_matrix", 44}, {"inverse_dynamics", 66},
                   {"dynamics_residual", 76}, {"dyn_jacobian_14", 76}};
  for (const auto& c : inputs_of) EXPECT_EQ(bipedkin_input_size(find(c.name)), c.input) << c.name;
}

// The library's exact values are the kernels' own on plain doubles
// (support/dynamics.hpp), bit for bit: the same code, the same operations.
template <class K>
void same_as_the_kernel(const Bound& bound, const model::Inertias& in, const char* name, const dynamics::Input& z) {
  const bipedkin_evaluator* e = bound(name);
  const Vec x(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(bipedkin_input_size(e)));
  EXPECT_TRUE(same_bits(eval(e, x, 1), dynamics::evaluate<K>(in, z))) << name;
}

TEST(BoundRows, TheLibraryGivesTheKernelsValues) {
  std::mt19937_64 rng(41);
  for (int c = 0; c < 3; ++c) {
    const model::Inertias in = dynamics::random_inertias(rng, c == 1);
    const Bound bound(in);
    const dynamics::Input z = dynamics::random_input(rng);
    same_as_the_kernel<rows::MassMatrix>(bound, in, "mass_matrix", z);
    same_as_the_kernel<rows::BiasForces>(bound, in, "bias_forces", z);
    same_as_the_kernel<rows::InverseDynamics>(bound, in, "inverse_dynamics", z);
    same_as_the_kernel<tables::DynamicsResidual>(bound, in, "dynamics_residual", z);
    same_as_the_kernel<rows::CentroidalMomentumMatrix>(bound, in, "cmm", z);
    same_as_the_kernel<rows::PotentialEnergy>(bound, in, "potential_energy", z);
  }
}

// A set of rows whose inputs differ (a state, [q; dq; ddq], the decision
// vector) takes the longest, each member reading its own from its start:
// every member's results are its own calls' on its own inputs, exact and
// fast, on any number of threads.
TEST(BoundRows, ASetOfRowsOfDifferentInputsIsItsMembersOwnCalls) {
  std::mt19937_64 rng(42);
  const Bound bound(dynamics::example());
  const char* names[] = {"pos_toe_sole_l", "inverse_dynamics", "dyn_jacobian_8", "mass_matrix",
                         "dynamics_residual", "dyn_jacobian_22", "dyn_sparsity_9", "dyn_jacobian_8"};
  const std::size_t n = 21;
  const Vec z = inputs(rng, n, 76);
  for (const unsigned flags : {unsigned{BIPEDKIN_ZERO_FILL}, unsigned{BIPEDKIN_ZERO_FILL | BIPEDKIN_FAST}}) {
    for (const unsigned threads : {1u, 3u}) {
      std::vector<const bipedkin_evaluator*> set;
      std::vector<Vec> out;
      std::vector<double*> outs;
      for (const char* name : names) {
        set.push_back(bound(name));
        out.emplace_back(n * size_of(set.back()), -1.0);
      }
      for (Vec& o : out) outs.push_back(o.data());
      ASSERT_EQ(bipedkin_eval_many(set.data(), set.size(), z.data(), n, outs.data(), flags, threads), BIPEDKIN_OK)
          << bipedkin_last_error();
      for (std::size_t i = 0; i < set.size(); ++i) {
        const std::size_t size = std::max<std::size_t>(bipedkin_input_size(set[i]), 1);
        Vec own(n * size);
        for (std::size_t k = 0; k < n; ++k) std::copy_n(z.begin() + static_cast<std::ptrdiff_t>(k * 76), size, own.begin() + static_cast<std::ptrdiff_t>(k * size));
        EXPECT_TRUE(same_bits(out[i], eval(set[i], own, n, flags))) << names[i] << ", flags " << flags;
      }
    }
  }
}

// dyn_jacobian_N is the residual's derivative at the pattern of
// dyn_sparsity_N, bit for bit; every entry of the residual's row N outside
// the pattern is zero, for random states and inertias (to rounding: the toe
// row's term in the toe's own rate is zero in exact arithmetic, a sum of
// products that cancel when computed); and the derivative is the residual's
// difference quotient.
TEST(BoundRows, TheResidualsJacobiansAreItsDerivativeInsideThePatterns) {
  std::mt19937_64 rng(43);
  const int actuated[] = {8, 9, 10, 11, 14, 16, 17, 18, 19, 22};
  for (int c = 0; c < 4; ++c) {
    const Bound bound(dynamics::random_inertias(rng, c == 0));
    const Vec z = inputs(rng, 1, 76);
    const bipedkin_evaluator* residual = bound("dynamics_residual");
    const Vec D = derivative(residual, z, 1);
    for (const int N : actuated) {
      const Vec pattern = eval(find("dyn_sparsity_" + std::to_string(N)), {0.0}, 1);
      const std::size_t m = pattern.size() / 2;
      const Vec jacobian = eval(bound("dyn_jacobian_" + std::to_string(N)), z, 1);
      ASSERT_EQ(jacobian.size(), m);
      std::vector<bool> inside(76, false);
      for (std::size_t i = 0; i < m; ++i) {
        const int column = static_cast<int>(pattern[m + i]);
        inside[static_cast<std::size_t>(column - 1)] = true;
        const double entry = D[static_cast<std::size_t>((N - 1) + 22 * (column - 1))];
        EXPECT_EQ(std::memcmp(&jacobian[i], &entry, sizeof entry), 0) << "row " << N << ", column " << column;
      }
      double largest = 1.0;
      for (int column = 1; column <= 76; ++column) {
        largest = std::max(largest, std::fabs(D[static_cast<std::size_t>((N - 1) + 22 * (column - 1))]));
      }
      for (int column = 1; column <= 76; ++column) {
        if (!inside[static_cast<std::size_t>(column - 1)]) {
          EXPECT_LE(std::fabs(D[static_cast<std::size_t>((N - 1) + 22 * (column - 1))]), 1e-14 * largest)
              << "row " << N << ", column " << column;
        }
      }
    }
    // The derivative against central differences, every column.
    for (int column = 0; column < 76; ++column) {
      const double h = 1e-6;
      Vec up = z, down = z;
      up[static_cast<std::size_t>(column)] += h;
      down[static_cast<std::size_t>(column)] -= h;
      const Vec r_up = eval(residual, up, 1), r_down = eval(residual, down, 1);
      for (int row = 0; row < 22; ++row) {
        const double difference = (r_up[static_cast<std::size_t>(row)] - r_down[static_cast<std::size_t>(row)]) / (2 * h);
        EXPECT_NEAR(D[static_cast<std::size_t>(row + 22 * column)], difference, 1e-6 * (1 + std::fabs(difference)))
            << "row " << row + 1 << ", column " << column + 1;
      }
    }
  }
  // A Jacobian's values are a derivative already: it has none of its own.
  const Bound bound(dynamics::example());
  Vec d(40 * 76);
  const Vec z(76, 0.1);
  EXPECT_EQ(bipedkin_eval_derivative(bound("dyn_jacobian_8"), z.data(), 1, nullptr, d.data(), 0, 1),
            BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_STREQ(bipedkin_last_error(),
               "dyn_jacobian_8 has no derivative of its own: its values are entries of dynamics_residual's derivative");
}

// The derivatives of the dynamics rows, exact and fast, against the
// identities that tie the rows together: g = dV/dq, J_com = d com / dq,
// d T / d dq = M dq, d ID / d ddq = M, d residual / d u = -B.
TEST(BoundRows, DerivativesHoldTheirIdentities) {
  std::mt19937_64 rng(44);
  const Bound bound(dynamics::random_inertias(rng));
  const std::size_t n = 5;
  const Vec z = inputs(rng, n, 76);
  Vec x(n * 44), motion(n * 66);
  for (std::size_t k = 0; k < n; ++k) {
    std::copy_n(z.begin() + static_cast<std::ptrdiff_t>(k * 76), 44, x.begin() + static_cast<std::ptrdiff_t>(k * 44));
    std::copy_n(z.begin() + static_cast<std::ptrdiff_t>(k * 76), 66, motion.begin() + static_cast<std::ptrdiff_t>(k * 66));
  }
  for (const unsigned flags : {0u, unsigned{BIPEDKIN_FAST}}) {
    const Vec M = eval(bound("mass_matrix"), x, n), g = eval(bound("gravity_forces"), x, n),
              J = eval(bound("jac_com"), x, n), B = eval(find("actuation_matrix"), x, 1);
    const Vec dV = derivative(bound("potential_energy"), x, n, flags), dT = derivative(bound("kinetic_energy"), x, n, flags),
              dc = derivative(bound("com"), x, n, flags), dID = derivative(bound("inverse_dynamics"), motion, n, flags),
              dR = derivative(bound("dynamics_residual"), z, n, flags);
    const auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b)); };
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t i = 0; i < 22; ++i) {
        EXPECT_TRUE(near(dV[k * 44 + i], g[k * 22 + i])) << "dV/dq(" << i + 1 << ")";
        double Mdq = 0.0;
        for (std::size_t j = 0; j < 22; ++j) Mdq += M[k * 484 + i + 22 * j] * x[k * 44 + 22 + j];
        EXPECT_TRUE(near(dT[k * 44 + 22 + i], Mdq)) << "dT/ddq(" << i + 1 << ")";
        for (std::size_t r = 0; r < 3; ++r) EXPECT_TRUE(near(dc[k * 132 + r + 3 * i], J[k * 66 + r + 3 * i]));
        for (std::size_t j = 0; j < 22; ++j) {
          EXPECT_TRUE(near(dID[k * 22 * 66 + i + 22 * (44 + j)], M[k * 484 + i + 22 * j])) << i << " " << j;
        }
        for (std::size_t a = 0; a < 10; ++a) EXPECT_EQ(dR[k * 22 * 76 + i + 22 * (66 + a)], -B[i + 22 * a]);
      }
    }
  }
}

// The fast mode within its bound of the exact path, on every dynamics row.
TEST(BoundRows, FastIsWithinItsBoundOfExact) {
  std::mt19937_64 rng(45);
  const Bound bound(dynamics::random_inertias(rng));
  const std::size_t n = 999;
  const Vec z = inputs(rng, n, 76);
  for (const char* name : dynamics_rows) {
    const bipedkin_evaluator* e = bound(name);
    const std::size_t size = bipedkin_input_size(e);
    Vec own(n * size);
    for (std::size_t k = 0; k < n; ++k) std::copy_n(z.begin() + static_cast<std::ptrdiff_t>(k * 76), size, own.begin() + static_cast<std::ptrdiff_t>(k * size));
    const Vec exact = eval(e, own, n), fast = eval(e, own, n, BIPEDKIN_ZERO_FILL | BIPEDKIN_FAST, 2);
    double worst = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      worst = std::max(worst, kernels::normwise_difference(fast.data() + k * size_of(e), exact.data() + k * size_of(e), size_of(e)));
    }
    EXPECT_LE(worst, kernels::bound_of(name)) << name;
    std::printf("%s: the largest normwise difference of the fast mode is %.3g\n", name, worst);
  }
}

}  // namespace
}  // namespace bipedkin::testing
