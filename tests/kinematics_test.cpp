// The velocity kinematics of every frame against the independent product
// form (tests/support/reference.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "support/compare.hpp"
#include "support/expected.hpp"
#include "support/harness.hpp"
#include "support/reference.hpp"

namespace bipedkin::testing {
namespace {

using V = std::vector<double>;

std::string name(const std::string& quantity, const std::string& site, char side) {
  return quantity + "_" + site + "_" + side;
}
V transposed_times_columns(const V& R, const V& J) {  // R^T J, R 3x3, J 3x22
  V r(66, 0.0);
  for (int j = 1; j <= 22; ++j)
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) r[at(i, j, 3)] += R[at(k, i, 3)] * J[at(k, j, 3)];
  return r;
}

// Values up to a few units, the reference summing in another order.
TEST(FrameKinematics, AgreesWithTheProductForm) {
  on_sites_and_states(91, 20, 3.0, position_sites, [](const std::string& site, char side, const StateVector& x) {
    SCOPED_TRACE(site + "_" + side);
    const Motion m = reference_motion(site, side, x);
    EXPECT_TRUE(near(eval(name("jac", site, side), x), m.jac, 1e-14));
    EXPECT_TRUE(near(eval(name("jacdot", site, side), x), m.jacdot, 1e-13));
    if (site == "toe") return;  // no frame of its own: the toe sole's frame rides on the toe
    const V R = eval(name("rot", site, side), x);
    EXPECT_TRUE(near(eval(name("omega_world", site, side), x), {m.omega.begin(), m.omega.end()}, 1e-14));
    V body(3, 0.0);
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) body[static_cast<std::size_t>(i - 1)] += R[at(k, i, 3)] * m.omega[static_cast<std::size_t>(k - 1)];
    EXPECT_TRUE(near(eval(name("omega_body", site, side), x), body, 1e-14));
    EXPECT_TRUE(near(eval(name("angjac_world", site, side), x), m.angjac, 1e-14));
    EXPECT_TRUE(near(eval(name("angjac_body", site, side), x), transposed_times_columns(R, m.angjac), 1e-14));
  });
}

}  // namespace
}  // namespace bipedkin::testing
