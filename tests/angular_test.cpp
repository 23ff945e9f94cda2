// omega_{world,body}_<site>_<side> and angjac_{world,body}_<site>_<side>:
// the angular velocities of the frames and their Jacobians.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "support/compare.hpp"
#include "support/expected.hpp"
#include "support/harness.hpp"

namespace bipedkin::testing {
namespace {

using V = std::vector<double>;
const auto name = deliverable;

TEST(AngularVelocity, HomeValues) {
  std::mt19937_64 rng(51);
  StateVector x = random_state(rng);
  std::fill(x.begin(), x.begin() + 22, 0.0);
  for (char side : {'l', 'r'}) {
    auto d = [&](int k) { return x[21 + (k <= 6 ? k : coordinate(side, k - 6))]; };
    // d(7..10) are the rates of the leg's mount, hip abduction, hip rotation, hip flexion.
    const double roll = d(4) + d(7) + d(8);
    const std::map<std::string, std::pair<V, V>> home = {
        {"mount", {{d(4) + d(7), d(5), d(6)}, {-d(6), d(5), d(4) + d(7)}}},
        {"hip_abduction", {{roll, d(5), d(6)}, {roll, d(5), d(6)}}},
        {"hip_rotation", {{roll, d(5), d(6) - d(9)}, {d(9) - d(6), roll, -d(5)}}},
        {"hip_flexion", {{roll, d(5) - d(10), d(6) - d(9)}, {d(9) - d(6), roll, d(10) - d(5)}}},
    };
    for (const auto& [site, values] : home) {
      SCOPED_TRACE(name("omega", site, side));
      EXPECT_TRUE(near(eval(name("omega_world", site, side), x), values.first, 1e-15));
      EXPECT_TRUE(near(eval(name("omega_body", site, side), x), values.second, 1e-15));
    }
  }
}

TEST(AngularJacobian, HomeValues) {
  using Columns = std::map<int, V>;  // joint columns as 7, 8, 9 for the left leg
  const Columns world_mount = {{4, {1, 0, 0}}, {5, {0, 1, 0}}, {6, {0, 0, 1}}, {7, {1, 0, 0}}};
  Columns world_abduction = world_mount;
  world_abduction[8] = {1, 0, 0};
  Columns world_rotation = world_abduction;
  world_rotation[9] = {0, 0, -1};
  const std::map<std::string, Columns> home = {
      {"angjac_world_mount", world_mount},
      {"angjac_world_hip_abduction", world_abduction},
      {"angjac_world_hip_rotation", world_rotation},
      {"angjac_body_mount", {{4, {0, 0, 1}}, {5, {0, 1, 0}}, {6, {-1, 0, 0}}, {7, {0, 0, 1}}}},
      {"angjac_body_hip_abduction", world_abduction},
      {"angjac_body_hip_rotation",
       {{4, {0, 1, 0}}, {5, {0, 0, -1}}, {6, {-1, 0, 0}}, {7, {0, 1, 0}}, {8, {0, 1, 0}}, {9, {1, 0, 0}}}},
  };
  for (const auto& [stem, columns] : home) {
    for (char side : {'l', 'r'}) {
      SCOPED_TRACE(stem + "_" + side);
      V expected(66, 0.0);
      for (const auto& [j, c] : columns) {
        const int column = j <= 6 ? j : coordinate(side, j - 6);
        for (int i = 1; i <= 3; ++i) expected[at(i, column, 3)] = c[static_cast<std::size_t>(i - 1)];
      }
      EXPECT_TRUE(near(eval(stem + "_" + side, {}), expected, 0.0));
    }
  }
}

// The Jacobians map the rates to the angular velocities; world and body
// agree through the site's rotation.
TEST(AngularVelocity, JacobianTimesRatesWorldAndBodyAgree) {
  on_sites_and_states(52, 50, 1.5, omega_sites, [](const std::string& site, char side, const StateVector& x) {
    SCOPED_TRACE(name("omega", site, side));
    const V world = eval(name("omega_world", site, side), x);
    const V body = eval(name("omega_body", site, side), x);
    const V R = eval(name("rot", site, side), x);
    EXPECT_TRUE(near(transposed_times(R, world), body, 2e-15));
    const V Jw = eval(name("angjac_world", site, side), x);
    const V Jb = eval(name("angjac_body", site, side), x);
    // Both sides sum the same terms in other orders (R^T (sum of a_k dq(k))
    // against the sum of (R^T a_k) dq(k)): a few units in the last place
    // of values up to about 5.
    EXPECT_TRUE(near(times(Jw, rates(x)), world, 2e-15));
    EXPECT_TRUE(near(times(Jb, rates(x)), body, 2e-15));
    for (int k = 1; k <= 22; ++k) {
      EXPECT_TRUE(near(transposed_times(R, col(Jw, k)), col(Jb, k), 1e-15)) << "column " << k;
    }
  });
}

// An independent check: R^T dR/dt by central differences of the rotation
// deliverable along the rates, and its axial vector.
TEST(AngularVelocity, IsTheRateOfTheRotation) {
  const double h = 1e-6;
  on_sites_and_states(53, 10, 1.5, omega_sites, [&](const std::string& site, char side, const StateVector& x) {
    SCOPED_TRACE(name("omega_body", site, side));
    const V R = eval(name("rot", site, side), x);
    const V W = transposed_times(R, central_difference(name("rot", site, side), x, along_rates(x), h));
    EXPECT_TRUE(near(eval(name("omega_body", site, side), x), {W[at(3, 2, 3)], W[at(1, 3, 3)], W[at(2, 1, 3)]}, 1e-8));
  });
}

TEST(AngularVelocity, BaseRatesAloneTurnEveryFrameAlike) {
  std::mt19937_64 rng(54);
  StateVector x = random_state(rng);
  std::fill(x.begin() + 28, x.end(), 0.0);  // dq(7..22)
  const V common = eval("omega_world_mount_l", x);
  for (char side : {'l', 'r'}) {
    for (const auto& site : omega_sites) {
      SCOPED_TRACE(name("omega", site, side));
      EXPECT_TRUE(near(eval(name("omega_world", site, side), x), common, 1e-15));
      EXPECT_TRUE(near(eval(name("omega_body", site, side), x),
                       transposed_times(eval(name("rot", site, side), x), common), 2e-15));
    }
  }
}

}  // namespace
}  // namespace bipedkin::testing
