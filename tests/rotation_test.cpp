// rot_<site>_<side>: the orientation of every site frame.
#include <gtest/gtest.h>

#include <random>

#include "support/compare.hpp"
#include "support/expected.hpp"
#include "support/geometry.hpp"
#include "support/harness.hpp"
#include "support/reference.hpp"

namespace bipedkin::testing {
namespace {

// Expected home orientations, each a 3x3 matrix of nine entries, in the same column-major order
// that column_major gives the reference rotations below.
const std::vector<double> M = {0, 0, -1, 0, 1, 0, 1, 0, 0};
const std::vector<double> I = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const std::vector<double> L = {0, 0, -1, 1, 0, 0, 0, -1, 0};

// Builds the deliverable name, so that site "knee" and side 'l' give "rot_knee_l".
std::string name(const std::string& site, char side) { return "rot_" + site + "_" + side; }

TEST(Rotation, HomeOrientations) {
  for (char side : {'l', 'r'}) {
    for (const auto& site : rotation_sites) {
      SCOPED_TRACE(name(site, side));
      // On both sides, mount expects M, hip_abduction expects I, and every other site expects L.
      const auto& expected = site == "mount" ? M : site == "hip_abduction" ? I : L;
      EXPECT_EQ(eval(name(site, side), {}), expected);
    }
  }
}

TEST(Rotation, QuarterTurnExamples) {
  struct Case {
    const char* name;
    int k;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"rot_mount_l", 7, {0, 1, 0, 0, 0, 1, 1, 0, 0}},
      {"rot_mount_r", 15, {0, 1, 0, 0, 0, 1, 1, 0, 0}},
      {"rot_hip_rotation_l", 9, {0, 0, -1, 0, -1, 0, -1, 0, 0}},
      {"rot_hip_flexion_l", 10, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
      {"rot_hip_flexion_r", 18, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
      {"rot_hip_abduction_l", 4, {1, 0, 0, 0, 0, 1, 0, -1, 0}},  // base roll: R_b = Rx(pi/2)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A single coordinate at a quarter turn is compared to a tolerance of 1e-16, so the result
    // must be exact to within rounding.
    EXPECT_TRUE(near(eval(c.name, with_q({{c.k, pi / 2}})), c.expected, 1e-16));
  }
}

TEST(Rotation, AgreesWithTheProductFormOfTheChain) {
  on_sites_and_states(11, 50, 3.5, rotation_sites, [](const std::string& site, char side, const StateVector& x) {
    SCOPED_TRACE(name(site, side));
    // The reference pose's rotation is converted to column-major order so it can be compared entry
    // by entry with the evaluator's output.
    const auto expected = column_major(reference_pose(site, side, x).R);
    EXPECT_TRUE(near(eval(name(site, side), x), {expected.begin(), expected.end()}, 1e-14));
  });
}

TEST(Rotation, OrthonormalWithDeterminantOneFarOutsideOneTurn) {
  std::mt19937_64 rng(12);
  for (int trial = 0; trial < 20; ++trial) {
    const StateVector x = random_state(rng, 1000.0);
    for (const auto& d : expected_deliverables()) {
      // Skips every deliverable whose name does not start with "rot_".
      if (d.name.rfind("rot_", 0) != 0) continue;
      SCOPED_TRACE(d.name);
      const auto r = eval(d.name, x);
      // Reads row i, column j with 1-based indices, which the loops below use.
      auto e = [&](int i, int j) { return r[at(i, j, 3)]; };
      for (int a = 1; a <= 3; ++a) {
        for (int b = 1; b <= 3; ++b) {
          // Takes the dot product of columns a and b, which must be 1 on the diagonal and 0 off
          // it.
          const double dot = e(1, a) * e(1, b) + e(2, a) * e(2, b) + e(3, a) * e(3, b);
          EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-14);
        }
      }
      // Expands the determinant along the first row, which must be 1 and not -1, so the matrix is
      // a rotation and not a reflection.
      const double det = e(1, 1) * (e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3)) -
                         e(1, 2) * (e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3)) +
                         e(1, 3) * (e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2));
      EXPECT_NEAR(det, 1.0, 1e-14);
    }
  }
}

TEST(Rotation, TurningOneWholeTurnChangesNothingBeyondRounding) {
  std::mt19937_64 rng(14);
  const StateVector x = random_state(rng);
  for (int k = 4; k <= 22; ++k) {
    StateVector y = x;
    // Coordinates are numbered from 1, so coordinate k sits at y[k - 1].
    y[k - 1] += 2 * pi;
    for (const auto& d : expected_deliverables()) {
      if (d.name.rfind("rot_", 0) != 0) continue;
      SCOPED_TRACE(::testing::Message() << d.name << " q(" << k << ")");
      EXPECT_TRUE(near(eval(d.name, y), eval(d.name, x), 4e-15));
    }
  }
}

// Coaxial and parallel joints: only the sum of their angles matters to the
// frames beyond them.
TEST(Rotation, CoaxialAndParallelJointsActThroughTheSumOfTheirAngles) {
  std::mt19937_64 rng(15);
  const StateVector x = random_state(rng);
  for (char side : {'l', 'r'}) {
    StateVector y = x;
    // The pairs move in opposite directions, so each pair's sum of angles stays the same.
    y[coordinate(side, 1) - 1] += 0.3;
    y[coordinate(side, 2) - 1] -= 0.3;
    StateVector z = x;
    z[coordinate(side, 4) - 1] += 0.4;
    z[coordinate(side, 5) - 1] -= 0.4;
    for (const auto& site : rotation_sites) {
      SCOPED_TRACE(name(site, side));
      const auto r = eval(name(site, side), x);
      if (site == "mount") {
        // The mount frame must change by more than 1e-3, so it responds to a change in one joint
        // of the pair without the other.
        EXPECT_FALSE(near(eval(name(site, side), y), r, 1e-3));
      } else {
        EXPECT_TRUE(near(eval(name(site, side), y), r, 1e-15));
      }
      // Only frames turned by at least five joints are checked against z.
      if (geometry::joints_turning_frame(site) >= 5) {
        EXPECT_TRUE(near(eval(name(site, side), z), r, 1e-15));
      }
    }
  }
}

}  // namespace
}  // namespace bipedkin::testing
