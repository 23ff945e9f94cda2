// vel_, accbias_, angjacdot_ and alphabias_: the motion of the sites and
// frames along the rates and its acceleration at ddq = 0, checked by the
// identities that tie them to the families they extend (each is J dq or
// Jdot dq of a Jacobian the library already has, and the rate of another
// quantity along the motion) rather than by restating their formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/compare.hpp"
#include "support/expected.hpp"
#include "support/harness.hpp"

namespace bipedkin::testing {
namespace {

using V = std::vector<double>;

// Within tol of the other, relative to max(1, |b|) element by element.
::testing::AssertionResult near_relative(const V& a, const V& b, double tol) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double scale = std::max(1.0, std::abs(b[i]));
    if (!(std::abs(a[i] - b[i]) <= tol * scale))
      return ::testing::AssertionFailure() << "element " << element_name(i, a.size()) << ": " << a[i] << " vs " << b[i];
  }
  return ::testing::AssertionSuccess();
}

struct Identity {
  std::string name;
  const std::vector<std::string>& sites;
  // The quantity, and the rates matrix whose product with dq it is.
  std::string quantity, matrix;
};
void PrintTo(const Identity& i, std::ostream* os) { *os << i.name; }

// Each bias and velocity is its matrix times dq, to rounding: 1e-13
// relative, on moderate and on large angles and rates.
class TimesRates : public ::testing::TestWithParam<Identity> {};

TEST_P(TimesRates, IsTheMatrixTimesTheRates) {
  const Identity& id = GetParam();
  for (const double range : {3.0, 30.0}) {
    on_sites_and_states(61, 10, range, id.sites, [&](const std::string& site, char side, const StateVector& x) {
      const std::string suffix = "_" + site + "_" + side;
      SCOPED_TRACE(id.quantity + suffix);
      EXPECT_TRUE(near_relative(eval(id.quantity + suffix, x), times(eval(id.matrix + suffix, x), rates(x)), 1e-13));
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Motion, TimesRates,
                         ::testing::Values(Identity{"vel_is_jac_dq", position_sites, "vel", "jac"},
                                           Identity{"accbias_is_jacdot_dq", position_sites, "accbias", "jacdot"},
                                           Identity{"alphabias_world_is_angjacdot_world_dq", rotation_sites,
                                                    "alphabias_world", "angjacdot_world"},
                                           Identity{"alphabias_body_is_angjacdot_body_dq", rotation_sites,
                                                    "alphabias_body", "angjacdot_body"}),
                         [](const auto& info) { return info.param.name; });

// Each rate and bias against a central difference of what it is the rate of,
// along the motion with ddq = 0 (q moving by dq, dq held).
struct Rate {
  std::string name;
  const std::vector<std::string>& sites;
  std::string rate, of;
};
void PrintTo(const Rate& r, std::ostream* os) { *os << r.name; }

class RateAlongTheMotion : public ::testing::TestWithParam<Rate> {};

TEST_P(RateAlongTheMotion, IsTheCentralDifference) {
  const Rate& r = GetParam();
  const double h = 1e-6;
  on_sites_and_states(62, 10, 3.0, r.sites, [&](const std::string& site, char side, const StateVector& x) {
    const std::string suffix = "_" + site + "_" + side;
    SCOPED_TRACE(r.rate + suffix);
    EXPECT_TRUE(near(eval(r.rate + suffix, x), central_difference(r.of + suffix, x, along_rates(x), h), 1e-8));
  });
}

INSTANTIATE_TEST_SUITE_P(Motion, RateAlongTheMotion,
                         ::testing::Values(Rate{"vel_of_pos", position_sites, "vel", "pos"},
                                           Rate{"accbias_of_vel", position_sites, "accbias", "vel"},
                                           Rate{"angjacdot_world_of_angjac_world", rotation_sites,
                                                "angjacdot_world", "angjac_world"},
                                           Rate{"angjacdot_body_of_angjac_body", rotation_sites, "angjacdot_body",
                                                "angjac_body"},
                                           Rate{"alphabias_world_of_omega_world", rotation_sites, "alphabias_world",
                                                "omega_world"},
                                           Rate{"alphabias_body_of_omega_body", rotation_sites, "alphabias_body",
                                                "omega_body"}),
                         [](const auto& info) { return info.param.name; });

// At rest nothing moves: every velocity, rate and bias is zero with dq = 0,
// whatever the angles; and each is homogeneous in the rates, of degree one
// (vel) or two (the rates of the Jacobians are of degree one, the biases
// two), exactly when the rates are scaled by a power of two.
TEST(Motion, ZeroAtRestAndHomogeneousInTheRates) {
  struct Family {
    std::string name;
    const std::vector<std::string>& sites;
    double degree;
  };
  const std::vector<Family> families = {{"vel", position_sites, 1},           {"accbias", position_sites, 2},
                                        {"angjacdot_world", rotation_sites, 1}, {"angjacdot_body", rotation_sites, 1},
                                        {"alphabias_world", rotation_sites, 2}, {"alphabias_body", rotation_sites, 2}};
  on_random_states(63, 5, 3.0, [&](const StateVector& x) {
    StateVector rest = x, doubled = x;
    for (std::size_t k = 22; k < 44; ++k) {
      rest[k] = 0.0;
      doubled[k] = 2.0 * x[k];
    }
    for (const Family& f : families) {
      for (const auto& site : f.sites) {
        for (const char* side : {"_l", "_r"}) {
          const std::string name = f.name + "_" + site + side;
          SCOPED_TRACE(name);
          const V r = eval(name, x), at_rest = eval(name, rest), d = eval(name, doubled);
          EXPECT_TRUE(std::all_of(at_rest.begin(), at_rest.end(), [](double v) { return v == 0.0; }));
          V scaled = r;
          for (double& v : scaled) v *= std::pow(2.0, f.degree);
          EXPECT_TRUE(identical(d, scaled));
        }
      }
    }
  });
}

}  // namespace
}  // namespace bipedkin::testing
