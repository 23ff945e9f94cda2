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
const auto name = deliverable;

// Values up to a few units, the reference summing in another order.
TEST(FrameKinematics, AgreesWithTheProductForm) {
  on_sites_and_states(91, 20, 3.0, position_sites, [](const std::string& site, char side, const StateVector& x) {
    SCOPED_TRACE(site + "_" + side);
    const Motion m = reference_motion(site, side, x);
    EXPECT_TRUE(near(eval(name("jac", site, side), x), m.jac, 1e-14));
    EXPECT_TRUE(near(eval(name("jacdot", site, side), x), m.jacdot, 1e-13));
    if (site == "toe") return;  // no frame of its own: the toe sole's frame rides on the toe
    const V R = eval(name("rot", site, side), x);
    const V omega(m.omega.begin(), m.omega.end());
    EXPECT_TRUE(near(eval(name("omega_world", site, side), x), omega, 1e-14));
    EXPECT_TRUE(near(eval(name("omega_body", site, side), x), transposed_times(R, omega), 1e-14));
    EXPECT_TRUE(near(eval(name("angjac_world", site, side), x), m.angjac, 1e-14));
    EXPECT_TRUE(near(eval(name("angjac_body", site, side), x), transposed_times(R, m.angjac), 1e-14));
  });
}

}  // namespace
}  // namespace bipedkin::testing
