// The derivative of every evaluator with respect to the state
// (bipedkin_eval_derivative): by the identities between the families (a
// position's derivative by q is its Jacobian, a velocity's by dq too, by q
// the Jacobian's rate, and so on), against central differences of every
// evaluator's values, where a NaN goes, the values bit for bit as the batch
// gives them, batches on threads, the fast mode within its bound, and the
// refusals. ctest runs these once per path, as the fast mode's tests.
#include <gtest/gtest.h>

#include <bipedkin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/clibrary.hpp"
#include "support/expected.hpp"
#include "support/paths.hpp"

namespace bipedkin::testing {
namespace {

using V = std::vector<double>;
constexpr std::size_t columns = 44;

using Derivative = bipedkin::testing::OnAskedPath;

std::size_t size_of(const bipedkin_evaluator* e) { return bipedkin_rows(e) * bipedkin_cols(e); }

// The fast mode's documented bound (bipedkin.h): 5e-14 for the
// accelerations at ddq = 0, quadratic in the rates, else 4e-15.
double fast_bound(const std::string& name) {
  return name.starts_with("accbias_") || name.starts_with("alphabias_") ? 5e-14 : 4e-15;
}

struct Result {
  V value, d;
};

// Values and derivatives of n states, zero-filled.
Result derivative(const bipedkin_evaluator* e, const V& x, unsigned flags = BIPEDKIN_ZERO_FILL, unsigned threads = 1) {
  const std::size_t n = x.size() / 44, size = size_of(e);
  Result r{V(size * n, -7.0), V(size * columns * n, -7.0)};
  EXPECT_EQ(bipedkin_eval_derivative(e, x.data(), n, r.value.data(), r.d.data(), flags, threads), BIPEDKIN_OK)
      << bipedkin_last_error();
  return r;
}

V values(const bipedkin_evaluator* e, const V& x, unsigned flags = BIPEDKIN_ZERO_FILL) {
  V out(size_of(e) * (x.size() / 44), -7.0);
  EXPECT_EQ(bipedkin_eval_batch(e, x.data(), x.size() / 44, out.data(), flags, 1), BIPEDKIN_OK) << bipedkin_last_error();
  return out;
}

// Equal bits, any NaN equal to any NaN.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }
::testing::AssertionResult same(const V& a, const V& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

// The evaluators that take a state (the kinematics: the dynamics' are
// tests/dynamics_library_test.cpp's).
std::vector<const bipedkin_evaluator*> state_evaluators() {
  std::vector<const bipedkin_evaluator*> out;
  for (const bipedkin_evaluator* e : bipedkin::testing::unbound_evaluators())
    if (bipedkin_input_form(e) == BIPEDKIN_INPUT_STATE) out.push_back(e);
  return out;
}

// ---------------------------------------------------------------------------
// The identities: a block of one derivative is another evaluator, to
// rounding (1e-13 relative to max(1, |value|)).

struct Identity {
  std::string name;
  const std::vector<std::string>& sites;
  std::string of;          // the family differentiated
  bool by_rates;           // by dq (columns 23..44) or by q (1..22)
  std::string is;          // the family its block is
  double factor;
  bool times_rates = false;  // or the block times dq is
};
void PrintTo(const Identity& i, std::ostream* os) { *os << i.name; }

class Identities : public Derivative, public ::testing::WithParamInterface<Identity> {};

TEST_P(Identities, HoldToRounding) {
  const Identity& id = GetParam();
  std::mt19937_64 rng(71);
  const V x = random_states(rng, 20, 3.0);
  for (const std::string& site : id.sites) {
    for (const char* side : {"_l", "_r"}) {
      const bipedkin_evaluator* of = find(id.of + "_" + site + side);
      const bipedkin_evaluator* is = find(id.is + "_" + site + side);
      ASSERT_TRUE(of != nullptr && is != nullptr);
      const Result r = derivative(of, x, BIPEDKIN_ZERO_FILL | (std::getenv("BIPEDKIN_SIMD") ? BIPEDKIN_FAST : 0));
      const Result exact = derivative(of, x);
      const V expected = values(is, x);
      const std::size_t size = size_of(of);
      ASSERT_EQ(id.times_rates ? size : size * 22, size_of(is));
      for (std::size_t s = 0; s < x.size() / 44; ++s) {
        const V d(exact.d.begin() + static_cast<std::ptrdiff_t>(s * size * columns),
                  exact.d.begin() + static_cast<std::ptrdiff_t>((s + 1) * size * columns));
        if (id.times_rates) {
          for (std::size_t i = 0; i < size; ++i) {
            double got = 0.0;
            for (std::size_t k = 0; k < 22; ++k) got += d[at(i + 1, k + (id.by_rates ? 23 : 1), size)] * x[44 * s + 22 + k];
            const double want = expected[s * size + i];
            ASSERT_LE(std::abs(got - want), 1e-13 * std::max(1.0, std::abs(want)))
                << id.of << "_" << site << side << " state " << s << " element " << i;
          }
          continue;
        }
        for (std::size_t k = 0; k < 22; ++k) {
          for (std::size_t i = 0; i < size; ++i) {
            const double want = id.factor * expected[s * size * 22 + i + size * k];
            const double got = d[at(i + 1, k + (id.by_rates ? 23 : 1), size)];
            ASSERT_LE(std::abs(got - want), 1e-13 * std::max(1.0, std::abs(want)))
                << id.of << "_" << site << side << " state " << s << " element " << i << " by x(" << k + 1 + (id.by_rates ? 22 : 0) << ")";
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, Identities,
    ::testing::Values(Identity{"pos_by_q_is_jac", position_sites, "pos", false, "jac", 1.0},
                      Identity{"vel_by_dq_is_jac", position_sites, "vel", true, "jac", 1.0},
                      Identity{"vel_by_q_is_jacdot", position_sites, "vel", false, "jacdot", 1.0},
                      Identity{"accbias_by_dq_is_twice_jacdot", position_sites, "accbias", true, "jacdot", 2.0},
                      Identity{"omega_world_by_dq_is_angjac_world", rotation_sites, "omega_world", true, "angjac_world", 1.0},
                      Identity{"omega_body_by_dq_is_angjac_body", rotation_sites, "omega_body", true, "angjac_body", 1.0},
                      // At ddq = 0 the rate of a quantity f(q) along the motion is (df/dq) dq.
                      Identity{"omega_world_by_q_times_dq_is_alphabias_world", rotation_sites, "omega_world", false,
                               "alphabias_world", 1.0, true},
                      Identity{"omega_body_by_q_times_dq_is_alphabias_body", rotation_sites, "omega_body", false,
                               "alphabias_body", 1.0, true},
                      Identity{"vel_by_q_times_dq_is_accbias", position_sites, "vel", false, "accbias", 1.0, true}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Every evaluator against central differences of its values, 1e-8 relative
// to max(1, |D|); the columns of a coordinate whose change leaves every
// value unchanged, bit for bit, are exactly zero.

TEST_F(Derivative, EveryEvaluatorIsTheCentralDifferenceOfItsValues) {
  std::mt19937_64 rng(72);
  const V x = random_states(rng, 3, 3.0);
  const double h = 1e-6;
  for (const bipedkin_evaluator* e : state_evaluators()) {
    SCOPED_TRACE(bipedkin_name(e));
    const std::size_t size = size_of(e);
    const Result r = derivative(e, x);
    for (std::size_t s = 0; s < 3; ++s) {
      const V state(x.begin() + static_cast<std::ptrdiff_t>(44 * s), x.begin() + static_cast<std::ptrdiff_t>(44 * (s + 1)));
      const V d(r.d.begin() + static_cast<std::ptrdiff_t>(s * size * columns),
                r.d.begin() + static_cast<std::ptrdiff_t>((s + 1) * size * columns));
      for (std::size_t k = 0; k < columns; ++k) {
        V up = state, down = state;
        up[k] += h;
        down[k] -= h;
        const V a = values(e, up), b = values(e, down);
        const bool unchanged = same(a, b) && same(a, values(e, state));
        for (std::size_t i = 0; i < size; ++i) {
          const double fd = (a[i] - b[i]) / (2 * h), got = d[at(i + 1, k + 1, size)];
          if (unchanged) {
            ASSERT_EQ(got, 0.0) << "element " << i << " by x(" << k + 1 << "), which changes nothing";
          } else {
            ASSERT_LE(std::abs(got - fd), 1e-8 * std::max(1.0, std::abs(got)))
                << "element " << i << " by x(" << k + 1 << ") at state " << s << ": " << got << ", difference " << fd;
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// A NaN in x(k) reaches column k of D wherever it reaches the value; every
// element it does not reach keeps its value and its derivatives bit for
// bit, and the columns of unread coordinates stay exactly zero.

TEST_F(Derivative, ANaNReachesTheColumnOfItsCoordinateWhereverItReachesTheValue) {
  std::mt19937_64 rng(73);
  const V x = random_states(rng, 1, 3.0);
  const unsigned flags = BIPEDKIN_ZERO_FILL | (std::getenv("BIPEDKIN_SIMD") ? BIPEDKIN_FAST : 0);
  for (const bipedkin_evaluator* e : state_evaluators()) {
    SCOPED_TRACE(bipedkin_name(e));
    const std::size_t size = size_of(e);
    const Result clean = derivative(e, x, flags);
    for (std::size_t k = 0; k < columns; ++k) {
      V y = x;
      y[k] = std::numeric_limits<double>::quiet_NaN();
      const Result r = derivative(e, y, flags);
      for (std::size_t i = 0; i < size; ++i) {
        if (!std::isfinite(r.value[i])) {
          EXPECT_TRUE(std::isnan(r.d[at(i + 1, k + 1, size)])) << "element " << i << " by x(" << k + 1 << ")";
        } else {
          EXPECT_TRUE(same(r.value[i], clean.value[i])) << "element " << i;
          for (std::size_t c = 0; c < columns; ++c)
            ASSERT_TRUE(same(r.d[at(i + 1, c + 1, size)], clean.d[at(i + 1, c + 1, size)])) << "element " << i << " by x(" << c + 1 << ")";
        }
      }
      // A column exactly zero at the clean state stays so, but where a NaN
      // value makes every derivative of its element NaN.
      for (std::size_t c = 0; c < columns; ++c) {
        if (c == k) continue;
        bool zero_column = true;
        for (std::size_t i = 0; i < size; ++i) zero_column = zero_column && clean.d[at(i + 1, c + 1, size)] == 0.0;
        if (!zero_column) continue;
        for (std::size_t i = 0; i < size; ++i) {
          const double v = r.d[at(i + 1, c + 1, size)];
          EXPECT_TRUE(v == 0.0 || (std::isnan(v) && std::isnan(r.value[i]))) << "element " << i << " by x(" << c + 1 << ")";
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The values bit for bit as the batch gives them, with and without zero
// fill and with none asked for; a batch on threads the same as state by
// state; the fast derivative within the fast mode's bound of the exact one.

TEST_F(Derivative, ValuesAreTheBatchsAndBatchesAreStateByState) {
  std::mt19937_64 rng(74);
  const std::size_t n = 613;
  V x = random_states(rng, n, 3.0);
  x[44 * 5 + 9] = std::numeric_limits<double>::quiet_NaN();
  x[44 * 600 + 30] = std::numeric_limits<double>::infinity();
  const bool fast = std::getenv("BIPEDKIN_SIMD") != nullptr;
  for (const bipedkin_evaluator* e : state_evaluators()) {
    SCOPED_TRACE(bipedkin_name(e));
    const std::size_t size = size_of(e);
    for (const unsigned flags : {0u, unsigned{BIPEDKIN_ZERO_FILL}}) {
      const unsigned with = flags | (fast ? BIPEDKIN_FAST : 0);
      Result r{V(size * n, 3.5), V(size * columns * n, -7.0)};
      ASSERT_EQ(bipedkin_eval_derivative(e, x.data(), n, r.value.data(), r.d.data(), with, 3), BIPEDKIN_OK);
      V expected(size * n, 3.5);
      ASSERT_EQ(bipedkin_eval_batch(e, x.data(), n, expected.data(), with, 1), BIPEDKIN_OK);
      EXPECT_TRUE(same(r.value, expected));
      // No value asked for: the same derivative.
      V d(size * columns * n, -7.0);
      ASSERT_EQ(bipedkin_eval_derivative(e, x.data(), n, nullptr, d.data(), with, 1), BIPEDKIN_OK);
      EXPECT_TRUE(same(d, r.d));
      // State by state: the same, a pack's padding included.
      for (const std::size_t s : {std::size_t{0}, std::size_t{5}, std::size_t{600}, n - 1}) {
        const V one(x.begin() + static_cast<std::ptrdiff_t>(44 * s), x.begin() + static_cast<std::ptrdiff_t>(44 * (s + 1)));
        const Result alone = derivative(e, one, BIPEDKIN_ZERO_FILL | (fast ? BIPEDKIN_FAST : 0));
        EXPECT_TRUE(same(alone.d, V(r.d.begin() + static_cast<std::ptrdiff_t>(s * size * columns),
                                     r.d.begin() + static_cast<std::ptrdiff_t>((s + 1) * size * columns))))
            << "state " << s;
      }
    }
    if (fast) {
      const Result f = derivative(e, x, BIPEDKIN_ZERO_FILL | BIPEDKIN_FAST), exact = derivative(e, x);
      for (std::size_t s = 0; s < n; ++s) {
        if (s == 5 || s == 600) continue;
        double difference = 0.0, largest = 1.0;
        for (std::size_t i = s * size * columns; i < (s + 1) * size * columns; ++i) {
          difference = std::max(difference, std::abs(f.d[i] - exact.d[i]));
          largest = std::max(largest, std::abs(exact.d[i]));
        }
        ASSERT_LE(difference / largest, fast_bound(bipedkin_name(e))) << "state " << s;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Refusals, before anything is written.

TEST_F(Derivative, Refusals) {
  const bipedkin_evaluator* pos = find("pos_toe_sole_l");
  const bipedkin_evaluator* table = find("dyn_sparsity_8");
  V x(44 * 2, 0.1), out(6, -1.0), d(3 * 44 * 2, -1.0);
  struct Case {
    const char* what;
    const bipedkin_evaluator* e;
    const double* x;
    double* out;
    double* d;
    const char* message;
  };
  const Case cases[] = {
      {"no evaluator", nullptr, x.data(), out.data(), d.data(), "no evaluator given"},
      {"a scalar-input evaluator", table, x.data(), out.data(), d.data(), "has no derivative"},
      {"no state", pos, nullptr, out.data(), d.data(), "no state given"},
      {"no derivative output", pos, x.data(), out.data(), nullptr, "no output for the derivative"},
      {"derivative over the states", pos, x.data(), out.data(), x.data(), "overlaps the input"},
      {"values over the states", pos, x.data(), x.data() + 40, d.data(), "overlaps the input"},
      {"values over the derivative", pos, x.data(), d.data() + 100, d.data(), "overlaps the derivative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const V x_before = x, out_before = out, d_before = d;
    EXPECT_EQ(bipedkin_eval_derivative(c.e, c.x, 2, c.out, c.d, 0, 1), BIPEDKIN_INVALID_ARGUMENT);
    EXPECT_NE(std::string(bipedkin_last_error()).find(c.message), std::string::npos) << bipedkin_last_error();
    EXPECT_EQ(x, x_before);
    EXPECT_EQ(out, out_before);
    EXPECT_EQ(d, d_before);
  }
}

}  // namespace
}  // namespace bipedkin::testing
