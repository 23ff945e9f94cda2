// pos_<site>_<side> and rot_<site>_<side>: the world positions of the
// sites and the orientations of their frames.
#include <gtest/gtest.h>

#include <random>

#include "support/compare.hpp"
#include "support/expected.hpp"
#include "support/geometry.hpp"
#include "support/harness.hpp"
#include "support/reference.hpp"

namespace bipedkin::testing {
namespace {

// Builds the deliverable's name from a site and a side 'l' or 'r'. For example, pos("knee", 'l')
// is the same name the tables below spell out as pos_knee_l.
std::string pos(const std::string& site, char side) { return deliverable("pos", site, side); }
std::string rot(const std::string& site, char side) { return deliverable("rot", site, side); }

// Gives the Euclidean distance between the first three entries of each vector, so both vectors
// must hold at least three entries. Any further entries are ignored.
double norm_of_difference(const std::vector<double>& a, const std::vector<double>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

TEST(Position, HomePoints) {
  // Home positions of the left side, evaluated with an empty state. The right side is checked as
  // the mirror image with y negated, so the left mount at (0.021, 0.135, 0) becomes (0.021,
  // -0.135, 0) on the right.
  const std::map<std::string, std::vector<double>> left = {
      {"mount", {0.021, 0.135, 0}},        {"hip_abduction", {-0.049, 0.135, 0}},
      {"hip_rotation", {-0.049, 0.135, -0.09}}, {"hip_flexion", {-0.049, 0.135, -0.09}},
      {"knee", {-0.049, 0.1305, -0.21}},    {"shin", {-0.0016, 0.1305, -0.2707}},
      {"ankle", {0.0184, 0.1305, -0.7055}}, {"toe", {-0.0216, 0.1305, -1.1135}},
      {"toe_sole", {0.0306, 0.1305, -1.1312}},
  };
  for (const auto& [site, p] : left) {
    SCOPED_TRACE(site);
    EXPECT_TRUE(near(eval(pos(site, 'l'), {}), p, 1e-15));
    EXPECT_TRUE(near(eval(pos(site, 'r'), {}), {p[0], -p[1], p[2]}, 1e-15));
  }
}

// A quarter turn of one coordinate q(k), every other zero: the site moves
// or the frame turns as the geometry says, to rounding.
TEST(Pose, QuarterTurnExamples) {
  // Each case holds the deliverable, the one-based coordinate set to pi/2 while all others stay
  // zero, the expected values and the tolerance.
  struct Case {
    const char* name;
    int k;
    std::vector<double> expected;
    double tol;
  };
  // Rotation rows give nine entries column by column, so Rx(pi/2) has the columns (1,0,0), (0,0,1)
  // and (0,-1,0). The first three rows take the home mount (0.021, 0.135, 0) through base turns
  // about x, y and z; about z it goes to (-0.135, 0.021, 0). Right-side rows use a coordinate
  // eight above the left one, as 8 and 16 for the toe. Rotation tolerances are tighter because
  // their entries are 0 or ±1 and cos(pi/2) rounds to about 6e-17.
  const Case cases[] = {
      {"pos_mount_l", 4, {0.021, 0, 0.135}, 2e-15},
      {"pos_mount_l", 5, {0, 0.135, -0.021}, 2e-15},
      {"pos_mount_l", 6, {-0.135, 0.021, 0}, 2e-15},
      {"pos_toe_l", 8, {-0.0216, 1.2485, -0.0045}, 2e-15},
      {"pos_toe_r", 16, {-0.0216, 0.9785, 0.0045}, 2e-15},
      {"pos_ankle_l", 11, {0.4465, 0.1305, -0.1426}, 2e-15},
      {"pos_ankle_r", 19, {0.4465, -0.1305, -0.1426}, 2e-15},
      {"pos_knee_l", 9, {-0.0535, 0.135, -0.21}, 2e-15},
      {"pos_toe_sole_l", 14, {-0.0039, 0.1305, -1.0613}, 2e-15},
      {"rot_mount_l", 7, {0, 1, 0, 0, 0, 1, 1, 0, 0}, 1e-16},
      {"rot_mount_r", 15, {0, 1, 0, 0, 0, 1, 1, 0, 0}, 1e-16},
      {"rot_hip_rotation_l", 9, {0, 0, -1, 0, -1, 0, -1, 0, 0}, 1e-16},
      {"rot_hip_flexion_l", 10, {1, 0, 0, 0, 0, 1, 0, -1, 0}, 1e-16},
      {"rot_hip_flexion_r", 18, {1, 0, 0, 0, 0, 1, 0, -1, 0}, 1e-16},
      {"rot_hip_abduction_l", 4, {1, 0, 0, 0, 0, 1, 0, -1, 0}, 1e-16},  // base roll: R_b = Rx(pi/2)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " q(" << c.k << ") = pi/2");
    EXPECT_TRUE(near(eval(c.name, with_q({{c.k, pi / 2}})), c.expected, c.tol));
  }
}

TEST(Position, AgreesWithTheProductFormOfTheChain) {
  on_sites_and_states(31, 50, 3.5, position_sites, [](const std::string& site, char side, const StateVector& x) {
    SCOPED_TRACE(pos(site, side));
    // Only the position part of the reference pose is compared, entry by entry, to within 1e-14.
    const Vec p = reference_pose(site, side, x).p;
    EXPECT_TRUE(near(eval(pos(site, side), x), {p[0], p[1], p[2]}, 1e-14));
  });
}

TEST(Position, HipRotationAndHipFlexionShareTheirOrigin) {
  std::mt19937_64 rng(33);
  for (int trial = 0; trial < 20; ++trial) {
    const StateVector x = random_state(rng, 3.0);
    for (char side : {'l', 'r'}) {
      // This uses identical rather than near, so the two origins must agree bit for bit in every
      // state and not just to rounding.
      EXPECT_TRUE(identical(eval(pos("hip_flexion", side), x), eval(pos("hip_rotation", side), x)));
    }
  }
}

TEST(Position, TheToeAngleMovesTheToeSoleOnly) {
  std::mt19937_64 rng(34);
  const StateVector x = random_state(rng);
  for (char side : {'l', 'r'}) {
    StateVector y = x;
    // coordinate returns a one-based index, hence the minus one. Coordinate 8 of a side is the toe
    // angle that this test turns by half a radian.
    y[coordinate(side, 8) - 1] += 0.5;
    EXPECT_TRUE(identical(eval(pos("toe", side), y), eval(pos("toe", side), x)));
    // The toe itself must not move at all, while the toe sole must move by more than 0.01.
    EXPECT_GT(norm_of_difference(eval(pos("toe_sole", side), y), eval(pos("toe_sole", side), x)), 0.01);
  }
}

TEST(Position, CoaxialMountAndHipAbductionActThroughTheirSum) {
  std::mt19937_64 rng(35);
  const StateVector x = random_state(rng);
  for (char side : {'l', 'r'}) {
    StateVector y = x;
    // Adding 0.7 to coordinate 1 of the side and taking it from coordinate 2 keeps their sum
    // unchanged, so every position must stay put to within 1e-15.
    y[coordinate(side, 1) - 1] += 0.7;
    y[coordinate(side, 2) - 1] -= 0.7;
    for (const auto& site : position_sites) {
      SCOPED_TRACE(pos(site, side));
      EXPECT_TRUE(near(eval(pos(site, side), y), eval(pos(site, side), x), 1e-15));
    }
  }
}

TEST(Position, TranslatingTheBaseTranslatesEverySite) {
  std::mt19937_64 rng(36);
  const StateVector x = random_state(rng);
  // State entries 0 to 2 are the base translation. Each pos_ deliverable must shift by exactly v,
  // while rot_ deliverables are skipped.
  const double v[3] = {0.3, -1.25, 2.5};
  StateVector y = x;
  for (int i = 0; i < 3; ++i) y[i] += v[i];
  for (const auto& d : expected_deliverables()) {
    // rfind starting at position 0 is a prefix test: it returns 0 only when the name begins with
    // pos_.
    if (d.name.rfind("pos_", 0) != 0) continue;
    SCOPED_TRACE(d.name);
    auto p = eval(d.name, x);
    for (int i = 0; i < 3; ++i) p[i] += v[i];
    EXPECT_TRUE(near(eval(d.name, y), p, 1e-15));
  }
}

TEST(Pose, TurningOneWholeTurnChangesNothingBeyondRounding) {
  for (const std::uint64_t seed : {37, 14}) {
    std::mt19937_64 rng(seed);
    const StateVector x = random_state(rng);
    // Coordinates 4 to 22 are turned in turn, and the translations 1 to 3 are left out. Adding
    // 2*pi loses low bits of the angle, which is why the tolerance is 4e-15 rather than 1e-15.
    for (int k = 4; k <= 22; ++k) {
      StateVector y = x;
      y[k - 1] += 2 * pi;
      for (const auto& d : expected_deliverables()) {
        if (!d.name.starts_with("pos_") && !d.name.starts_with("rot_")) continue;
        SCOPED_TRACE(::testing::Message() << d.name << " q(" << k << ")");
        EXPECT_TRUE(near(eval(d.name, y), eval(d.name, x), 4e-15));
      }
    }
  }
}

// Sites joined by one rigid offset keep their distance in every state.
TEST(Position, SitesJoinedByOneOffsetKeepTheirDistance) {
  // hip_rotation to hip_flexion is absent because those two origins coincide, which the
  // shared-origin test already checks.
  const std::pair<const char*, const char*> links[] = {
      {"mount", "hip_abduction"}, {"hip_abduction", "hip_rotation"}, {"hip_flexion", "knee"},
      {"knee", "shin"},           {"shin", "ankle"},                 {"ankle", "toe"},
      {"toe", "toe_sole"},
  };
  std::mt19937_64 rng(38);
  for (char side : {'l', 'r'}) {
    for (const auto& [a, b] : links) {
      SCOPED_TRACE(::testing::Message() << a << " - " << b << " " << side);
      // The distance is taken at home. Each of the 20 random states, drawn with spread 3.0, must
      // then keep it to within 1e-15.
      const double home = norm_of_difference(eval(pos(a, side), {}), eval(pos(b, side), {}));
      for (int trial = 0; trial < 20; ++trial) {
        const StateVector x = random_state(rng, 3.0);
        EXPECT_NEAR(norm_of_difference(eval(pos(a, side), x), eval(pos(b, side), x)), home, 1e-15);
      }
    }
  }
}

// The frames' orientations at home: the mount's, the base's (the hip
// abduction's) and the leg's (every frame from the hip rotation out).
const std::vector<double> M = {0, 0, -1, 0, 1, 0, 1, 0, 0};
const std::vector<double> I = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const std::vector<double> L = {0, 0, -1, 1, 0, 0, 0, -1, 0};

TEST(Rotation, HomeOrientations) {
  for (char side : {'l', 'r'}) {
    for (const auto& site : rotation_sites) {
      SCOPED_TRACE(rot(site, side));
      const auto& expected = site == "mount" ? M : site == "hip_abduction" ? I : L;
      EXPECT_EQ(eval(rot(site, side), {}), expected);
    }
  }
}

TEST(Rotation, AgreesWithTheProductFormOfTheChain) {
  on_sites_and_states(11, 50, 3.5, rotation_sites, [](const std::string& site, char side, const StateVector& x) {
    SCOPED_TRACE(rot(site, side));
    // The reference rotation is turned into column-major order, the order in which the rot_
    // deliverables return their entries.
    const auto expected = column_major(reference_pose(site, side, x).R);
    EXPECT_TRUE(near(eval(rot(site, side), x), {expected.begin(), expected.end()}, 1e-14));
  });
}

TEST(Rotation, OrthonormalWithDeterminantOneFarOutsideOneTurn) {
  std::mt19937_64 rng(12);
  for (int trial = 0; trial < 20; ++trial) {
    // A spread of 1000.0 puts the angles far outside one turn. Each result must still be a
    // rotation, with R transposed times R near the identity and a determinant near one.
    const StateVector x = random_state(rng, 1000.0);
    for (const auto& d : expected_deliverables()) {
      if (d.name.rfind("rot_", 0) != 0) continue;
      SCOPED_TRACE(d.name);
      const auto r = eval(d.name, x);
      EXPECT_TRUE(near(transposed_times(r, r), I, 1e-14));
      EXPECT_NEAR(determinant(r), 1.0, 1e-14);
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
    // y keeps the sum of coordinates 1 and 2 of the side, and z keeps the sum of coordinates 4 and
    // 5.
    y[coordinate(side, 1) - 1] += 0.3;
    y[coordinate(side, 2) - 1] -= 0.3;
    StateVector z = x;
    z[coordinate(side, 4) - 1] += 0.4;
    z[coordinate(side, 5) - 1] -= 0.4;
    for (const auto& site : rotation_sites) {
      SCOPED_TRACE(rot(site, side));
      const auto r = eval(rot(site, side), x);
      // The mount frame sits between the two coaxial joints, so its own orientation must change
      // visibly under y, while every later frame must not change.
      if (site == "mount") {
        EXPECT_FALSE(near(eval(rot(site, side), y), r, 1e-3));
      } else {
        EXPECT_TRUE(near(eval(rot(site, side), y), r, 1e-15));
      }
      // Only frames turned by at least five joints lie beyond both joints 4 and 5, where only
      // their sum matters. Earlier frames can see joint 4 alone and are not checked against z.
      if (geometry::joints_turning_frame(site) >= 5) {
        EXPECT_TRUE(near(eval(rot(site, side), z), r, 1e-15));
      }
    }
  }
}

}  // namespace
}  // namespace bipedkin::testing
