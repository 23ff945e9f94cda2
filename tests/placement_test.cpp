// Foot placement, the state's coordinates by name and states onto the
// constraints, through the C library and the tool.
#include <gtest/gtest.h>

#include <bipedkin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "support/clibrary.hpp"
#include "support/stance_targets.hpp"
#include "support/tool.hpp"

namespace bipedkin::testing {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr std::size_t Q = BIPEDKIN_COORDINATES;

// ---------------------------------------------------------------------------
// The state by name

TEST(Coordinates, EveryNameRoundTripsAndUnknownOnesAreRefused) {
  const char* const joints[] = {"mount", "hip_abduction", "hip_rotation", "hip_flexion", "knee", "shin", "ankle", "toe"};
  std::vector<std::string> expected = {"base_x", "base_y", "base_z", "base_rx", "base_ry", "base_rz"};
  for (const char* side : {"_l", "_r"}) {
    for (const char* joint : joints) expected.push_back(std::string(joint) + side);
  }
  for (std::size_t i = 0; i < Q; ++i) expected.push_back("dq_" + expected[i]);
  ASSERT_EQ(expected.size(), std::size_t{BIPEDKIN_STATE_SIZE});
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_NE(bipedkin_coordinate_name(i), nullptr);
    EXPECT_EQ(bipedkin_coordinate_name(i), expected[i]);
    std::size_t index = 99;
    EXPECT_EQ(bipedkin_coordinate(expected[i].c_str(), &index), BIPEDKIN_OK);
    EXPECT_EQ(index, i);
  }
  EXPECT_EQ(bipedkin_coordinate_name(BIPEDKIN_STATE_SIZE), nullptr);
  EXPECT_STREQ(bipedkin_last_error(), "no coordinate at index 44 (the state's indices are 0 to 43)");

  const struct {
    const char* name;
    const char* message;
  } unknown[] = {
      {"knee", "no coordinate named 'knee' (the closest are knee_l, knee_r, toe_l)"},
      {"dq_kne_l", "no coordinate named 'dq_kne_l' (the closest are dq_knee_l, dq_toe_l, dq_knee_r)"},
      {"Base_X", "no coordinate named 'Base_X' (the closest are base_x, base_y, base_z)"},
      {"", "no coordinate named '' (the closest are toe_l, toe_r, base_x)"},
  };
  for (const auto& c : unknown) {
    std::size_t index = 0;
    EXPECT_EQ(bipedkin_coordinate(c.name, &index), BIPEDKIN_UNKNOWN_NAME);
    EXPECT_EQ(index, std::size_t{BIPEDKIN_STATE_SIZE});
    EXPECT_STREQ(bipedkin_last_error(), c.message);
  }
  std::size_t index;
  EXPECT_EQ(bipedkin_coordinate(nullptr, &index), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_EQ(bipedkin_coordinate("knee_l", nullptr), BIPEDKIN_INVALID_ARGUMENT);
}

// ---------------------------------------------------------------------------
// States onto the constraints

TEST(Project, SatisfiesTheConstraintsExactlyAndTouchesNothingElse) {
  const std::size_t n = 200;
  std::mt19937_64 rng(4);
  std::vector<double> x = random_states(rng, n, 3.0);
  x[10] = nan;   // a knee
  x[22 + 18] = -inf;  // a knee's rate
  x[44 + 10] = -0.0;
  std::vector<double> out(x.size());
  ASSERT_EQ(bipedkin_project(x.data(), n, out.data()), BIPEDKIN_OK);

  // The model's own constraint Jacobians, C q = 0 and C dq = 0, exactly.
  std::vector<double> rigid(4 * Q), linkage(2 * Q), home(BIPEDKIN_STATE_SIZE);
  ASSERT_EQ(bipedkin_eval(find("constraint_jac_rigid_mex"), home.data(), rigid.data(), BIPEDKIN_ZERO_FILL), BIPEDKIN_OK);
  ASSERT_EQ(bipedkin_eval(find("constraint_jac_linkage_mex"), home.data(), linkage.data(), BIPEDKIN_ZERO_FILL),
            BIPEDKIN_OK);
  const std::size_t held[] = {6, 11, 14, 19}, knees[] = {10, 18};
  for (std::size_t s = 0; s < n; ++s) {
    const double* y = &out[44 * s];
    const double* before = &x[44 * s];
    for (const std::size_t offset : {std::size_t{0}, Q}) {
      // The rows of C over the coordinates they hold (a finite knee's).
      const auto row = [&](const std::vector<double>& C, std::size_t rows, std::size_t r) {
        double c = 0.0;
        for (std::size_t k = 0; k < Q; ++k) {
          if (C[r + rows * k] != 0.0) c += C[r + rows * k] * y[offset + k];
        }
        return c;
      };
      for (std::size_t r = 0; r < 4; ++r) EXPECT_EQ(row(rigid, 4, r), 0.0);
      for (std::size_t r = 0; r < 2; ++r) {
        if (std::isfinite(before[offset + knees[r]])) {
          EXPECT_EQ(row(linkage, 2, r), 0.0);
        }
      }
      // The knee kept, the ankle its opposite (NaN and infinities too).
      for (const std::size_t k : knees) {
        EXPECT_EQ(std::memcmp(&y[offset + k], &before[offset + k], sizeof(double)), 0);
        EXPECT_TRUE(y[offset + k + 2] == -y[offset + k] || std::isnan(y[offset + k + 2]));
      }
    }
    // Everything else as it was, bit for bit.
    for (std::size_t k = 0; k < 44; ++k) {
      const std::size_t c = k % Q;
      if (std::find(std::begin(held), std::end(held), c) != std::end(held) || c == 12 || c == 20) continue;
      EXPECT_EQ(std::memcmp(&y[k], &before[k], sizeof(double)), 0) << "state " << s << ", element " << k;
    }
  }
  EXPECT_EQ(out[44 + 12], 0.0);  // -(-0.0) as 0 - knee: +0
  EXPECT_FALSE(std::signbit(out[44 + 12]));

  // Idempotent, and the same in place.
  std::vector<double> twice(x.size()), in_place = x;
  ASSERT_EQ(bipedkin_project(out.data(), n, twice.data()), BIPEDKIN_OK);
  ASSERT_EQ(bipedkin_project(in_place.data(), n, in_place.data()), BIPEDKIN_OK);
  EXPECT_EQ(std::memcmp(twice.data(), out.data(), out.size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(in_place.data(), out.data(), out.size() * sizeof(double)), 0);

  EXPECT_EQ(bipedkin_project(x.data(), n, x.data() + 1), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_STREQ(bipedkin_last_error(), "the output overlaps the states without being them");
  EXPECT_EQ(bipedkin_project(nullptr, 1, out.data()), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_EQ(bipedkin_project(x.data(), SIZE_MAX / 8, out.data()), BIPEDKIN_INVALID_ARGUMENT);
}

// The first coordinate (the mount) of a leg, 0-based; the others follow
// in the model's order.
std::size_t leg_of(char side) { return side == 'l' ? 6 : 14; }
enum Joint : std::size_t { mount, abduction, rotation, flexion, knee, shin, ankle, toe };

struct Sole {
  double p[3];
  double axis[3];  // its x axis
};

// The toe sole at coordinates q (the rates zero), by the library's own
// evaluators.
Sole sole_at(char side, const double* q) {
  double x[BIPEDKIN_STATE_SIZE] = {};
  std::copy(q, q + Q, x);
  const std::string s(1, side);
  Sole sole{};
  double R[9];
  EXPECT_EQ(bipedkin_eval(find("pos_toe_sole_" + s), x, sole.p, BIPEDKIN_ZERO_FILL), BIPEDKIN_OK);
  EXPECT_EQ(bipedkin_eval(find("rot_toe_sole_" + s), x, R, BIPEDKIN_ZERO_FILL), BIPEDKIN_OK);
  std::copy(R, R + 3, sole.axis);
  return sole;
}

// The documented least-squares objective: the position's error squared
// plus the tilt (the axis's x and y) squared, a radian weighing as 10.
double objective(char side, const double* q, const double* target) {
  const Sole s = sole_at(side, q);
  double f = 100.0 * (s.axis[0] * s.axis[0] + s.axis[1] * s.axis[1]);
  for (int i = 0; i < 3; ++i) f += (s.p[i] - target[i]) * (s.p[i] - target[i]);
  return f;
}

// What every result of a placed leg satisfies: the sole on its target
// within 1e-12 (scaled past 1), flat within 1e-12, the leg's constraints
// exact.
void expect_placed(char side, const double* q, const double* target) {
  const Sole s = sole_at(side, q);
  const double scale = std::max({1.0, std::abs(target[0]), std::abs(target[1]), std::abs(target[2])});
  EXPECT_LE(std::hypot(s.p[0] - target[0], s.p[1] - target[1], s.p[2] - target[2]), 1e-12 * scale);
  EXPECT_LE(std::hypot(s.axis[0], s.axis[1]), 1e-12);
  EXPECT_LT(s.axis[2], 0.0);
  const double* leg = q + leg_of(side);
  EXPECT_EQ(leg[mount], 0.0);
  EXPECT_EQ(leg[shin], 0.0);
  EXPECT_EQ(leg[ankle], -leg[knee]);
}

// One leg's placement, the other leg left to the seed or home.
struct Placed {
  std::vector<double> q;
  int ok;
};
Placed place(char side, const double* base, const double* target, const double* seed = nullptr) {
  Placed r{std::vector<double>(Q), -1};
  EXPECT_EQ(bipedkin_stance_ik(base, side == 'l' ? target : nullptr, side == 'r' ? target : nullptr, seed, 1,
                               r.q.data(), &r.ok, 1),
            BIPEDKIN_OK)
      << bipedkin_last_error();
  return r;
}

// ---------------------------------------------------------------------------
// Foot placement

// The success measurement: 10,000 targets a leg from forward kinematics of
// the range of standing and walking (support/stance_targets.hpp), solved
// without a seed. Each must be placed (the documented rate is at least
// 99.99 %), verified by the evaluators rather than the solver's word, on
// the standing solution: the knee bent backward from the straight leg.
TEST(StanceIk, PlacesTargetsFromForwardKinematics) {
  for (const char side : {'l', 'r'}) {
    SCOPED_TRACE(std::string("side ") + side);
    const auto targets = stance_targets(side, 10000, side == 'l' ? 11 : 12);
    std::size_t placed = 0;
    for (const StanceTarget& t : targets) {
      const Placed r = place(side, t.q, t.toe_sole);
      placed += r.ok == 1;
      expect_placed(side, r.q.data(), t.toe_sole);
      EXPECT_LT(r.q[leg_of(side) + knee], straight_knee);
      EXPECT_TRUE(std::equal(t.q, t.q + 6, r.q.begin()));  // the base as given
      if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GE(placed * 10000, targets.size() * 9999) << placed << " of " << targets.size() << " placed";
  }
}

// Targets at the edge of reach, the leg straight or nearly, the sole about
// below the hip: the two ways of turning the hip are then both near
// forward, and reach differently far; the solver must take the one that
// reaches, whichever it prefers.
TEST(StanceIk, PlacesTargetsAtTheEdgeOfReach) {
  for (const char side : {'l', 'r'}) {
    SCOPED_TRACE(std::string("side ") + side);
    for (const StanceTarget& t : stance_targets(side, 2000, side == 'l' ? 41 : 42, {0.0, 1e-6, true, -0.2, 0.0})) {
      const Placed r = place(side, t.q, t.toe_sole);
      EXPECT_EQ(r.ok, 1);
      expect_placed(side, r.q.data(), t.toe_sole);
      if (::testing::Test::HasFailure()) break;
    }
  }
}

// Given the coordinates a target came from as the seed, the solution is
// those coordinates, the knee bent either way.
TEST(StanceIk, TheSeedChoosesTheSolution) {
  for (const char side : {'l', 'r'}) {
    SCOPED_TRACE(std::string("side ") + side);
    for (const StanceTarget& t : stance_targets(side, 2000, side == 'l' ? 21 : 22, {0.05, 1.5, true})) {
      const Placed r = place(side, t.q, t.toe_sole, t.q);
      EXPECT_EQ(r.ok, 1);
      for (std::size_t i = 0; i < Q; ++i) EXPECT_NEAR(r.q[i], t.q[i], 1e-8) << "coordinate " << i;
      if (::testing::Test::HasFailure()) break;
    }
  }
}

// The other solutions, one target each (its base turned to make the sole
// flat): a seed near each gives it, its angles within pi of the seed's;
// without a seed, the standing one.
TEST(StanceIk, EachSolutionFromASeedNearIt) {
  const double two_pi = 2.0 * std::numbers::pi;
  struct Case {
    const char* what;
    double abduction, rotation, flexion, knee, pitch;  // pitch: flexion + toe
    double turns;  // whole turns added to the seed's angles
  } cases[] = {
      {"knee bent backward", 0.1, -0.2, 0.6, straight_knee - 1.0, 0.1, 0},
      {"knee bent forward", 0.1, -0.2, -0.3, straight_knee + 0.9, 0.1, 0},
      {"sole below the hip, hip turned the other way", -0.15, 0.25, 0.37, straight_knee - 1.4, -0.2, 0},
      {"the leg turned around", 0.1, std::numbers::pi - 0.2, 0.2, straight_knee - 0.5, 0.05, 0},
      {"seed a turn away", 0.1, -0.2, 0.6, straight_knee - 1.0, 0.1, 1},
      {"seed two turns back", 0.1, -0.2, -0.3, straight_knee + 0.9, 0.1, -2},
  };
  for (const char side : {'l', 'r'}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", side " + side);
      double x[BIPEDKIN_STATE_SIZE] = {0.2, -0.1, 0.9, 0.0, 0.0, 0.4};
      double* leg = x + leg_of(side);
      leg[abduction] = c.abduction;
      leg[rotation] = c.rotation;
      leg[flexion] = c.flexion;
      leg[knee] = c.knee;
      leg[ankle] = -c.knee;
      leg[toe] = c.pitch - c.flexion;
      flatten(side, x);
      const Sole target = sole_at(side, x);
      double seed[Q];
      std::copy(x, x + Q, seed);
      for (const Joint j : {abduction, rotation, flexion, knee, toe}) seed[leg_of(side) + j] += 0.05 + c.turns * two_pi;
      const Placed r = place(side, x, target.p, seed);
      EXPECT_EQ(r.ok, 1);
      for (const Joint j : {abduction, rotation, flexion, knee, toe}) {
        EXPECT_NEAR(r.q[leg_of(side) + j], x[leg_of(side) + j] + c.turns * two_pi, 1e-9) << "joint " << j;
      }
      const Placed standing = place(side, x, target.p);
      EXPECT_EQ(standing.ok, 1);
      EXPECT_LT(standing.q[leg_of(side) + knee], straight_knee);
      EXPECT_LT(std::abs(standing.q[leg_of(side) + rotation]), std::numbers::pi / 2);
    }
  }
}

// A target out of reach: not placed, and the pose returned is the least-
// squares one: no nearby pose (the constraints kept) does better.
TEST(StanceIk, AnUnreachableTargetGivesTheLeastSquaresPose) {
  const double base[6] = {0.1, -0.2, 1.0, 0.05, -0.1, 0.3};
  const struct {
    const char* what;
    double target[3];
  } cases[] = {
      {"too far below", {0.1, 0.0, -2.0}},
      {"too high", {0.1, 0.1, 3.0}},
      {"too far ahead", {2.0, 0.5, 1.0}},
  };
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> nudge(-1e-4, 1e-4);
  for (const char side : {'l', 'r'}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", side " + side);
      const Placed r = place(side, base, c.target);
      EXPECT_EQ(r.ok, 0);
      const double best = objective(side, r.q.data(), c.target);
      for (int trial = 0; trial < 200; ++trial) {
        std::vector<double> q = r.q;
        double* leg = q.data() + leg_of(side);
        for (const Joint j : {abduction, rotation, flexion, knee, toe}) leg[j] += nudge(rng);
        leg[ankle] = -leg[knee];
        EXPECT_GE(objective(side, q.data(), c.target), best * (1.0 - 1e-13));
      }
    }
  }
  // Directly below the hip joint: the sole sits 4.5 mm to the side of the
  // hip rotation's axis in every pose, so a point on that axis is out of
  // reach however near.
  const double upright[6] = {0.0, 0.0, 1.0, 0.0, 0.0, 0.0};
  const double below_hip[3] = {-0.049, 0.135, 0.2};
  const Placed r = place('l', upright, below_hip);
  EXPECT_EQ(r.ok, 0);
  const Sole s = sole_at('l', r.q.data());
  EXPECT_NEAR(std::hypot(s.p[0] - below_hip[0], s.p[1] - below_hip[1], s.p[2] - below_hip[2]), 0.0045, 1e-4);
}

// Input that is not finite gives that leg NaN and a failure; the other
// leg, whose input is finite, is placed all the same.
TEST(StanceIk, InputThatIsNotFiniteGivesNaN) {
  const double base[6] = {0.0, 0.0, 1.0, 0.0, 0.0, 0.0};
  const double left[3] = {0.0306, 0.1305, 0.0}, right[3] = {0.0306, -0.1305, 0.0};
  const struct {
    const char* what;
    std::size_t base_element;  // 6: none
    double value;
    bool in_left_target, in_left_seed;
  } cases[] = {
      {"NaN in the base's height", 2, nan, false, false},
      {"infinite base yaw", 5, inf, false, false},
      {"NaN in the left target", 6, nan, true, false},
      {"infinity in the left target", 6, -inf, true, false},
      {"NaN in the left seed's knee", 6, nan, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    double b[6], l[3], seed[Q] = {};
    std::copy(base, base + 6, b);
    std::copy(left, left + 3, l);
    if (c.base_element < 6) b[c.base_element] = c.value;
    if (c.in_left_target) l[1] = c.value;
    seed[leg_of('l') + knee] = c.in_left_seed ? c.value : -1.0;
    seed[leg_of('r') + knee] = -1.0;
    std::vector<double> q(Q);
    int ok = -1;
    ASSERT_EQ(bipedkin_stance_ik(b, l, right, seed, 1, q.data(), &ok, 1), BIPEDKIN_OK);
    EXPECT_EQ(ok, 0);
    for (std::size_t j = 0; j < 8; ++j) EXPECT_TRUE(std::isnan(q[leg_of('l') + j])) << "left joint " << j;
    if (c.base_element == 6) expect_placed('r', q.data(), right);  // the base is finite
  }
}

// A batch gives the bits of single calls, on any number of threads, with
// the output over the seeds or apart; a leg without targets keeps the
// seed's coordinates, or home's.
TEST(StanceIk, ABatchIsSingleCallsOnAnyThreads) {
  const std::size_t n = 3000;
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> base(6 * n), left(3 * n), right(3 * n), seed(Q * n);
  const auto targets_l = stance_targets('l', n, 31), targets_r = stance_targets('r', n, 32);
  for (std::size_t i = 0; i < n; ++i) {
    std::copy(targets_l[i].q, targets_l[i].q + 6, &base[6 * i]);
    std::copy(targets_l[i].toe_sole, targets_l[i].toe_sole + 3, &left[3 * i]);
    // The right leg's targets relative to the left's base: some in reach,
    // some not.
    for (int k = 0; k < 3; ++k) right[3 * i + k] = targets_r[i].toe_sole[k] - targets_r[i].q[k] + base[6 * i + k] + 0.3 * u(rng);
    for (std::size_t k = 0; k < Q; ++k) seed[Q * i + k] = 0.3 * u(rng);
    if (i % 97 == 0) left[3 * i] = nan;
  }
  std::vector<double> single(Q * n);
  std::vector<int> single_ok(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double* s = i % 2 == 0 ? &seed[Q * i] : nullptr;
    ASSERT_EQ(bipedkin_stance_ik(&base[6 * i], &left[3 * i], &right[3 * i], s, 1, &single[Q * i], &single_ok[i], 1),
              BIPEDKIN_OK);
  }
  for (const unsigned threads : {1u, 4u, 0u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    // Even targets seeded, odd ones not: two batches; the seeded one writes
    // over its seeds.
    std::vector<double> q(Q * n, -7.0), in_place = seed;
    std::vector<int> ok(n, -1);
    ASSERT_EQ(bipedkin_stance_ik(base.data(), left.data(), right.data(), nullptr, n, q.data(), ok.data(), threads),
              BIPEDKIN_OK);
    ASSERT_EQ(bipedkin_stance_ik(base.data(), left.data(), right.data(), in_place.data(), n, in_place.data(), ok.data(),
                                 threads),
              BIPEDKIN_OK);
    for (std::size_t i = 0; i < n; ++i) {
      const double* batch = i % 2 == 0 ? &in_place[Q * i] : &q[Q * i];
      EXPECT_EQ(std::memcmp(batch, &single[Q * i], Q * sizeof(double)), 0) << "target " << i;
    }
  }
  EXPECT_GT(std::count(single_ok.begin(), single_ok.end(), 1), 0);
  EXPECT_GT(std::count(single_ok.begin(), single_ok.end(), 0), 0);

  // Without a right target, the right leg is the seed's; without a seed,
  // home's.
  std::vector<double> q(Q);
  int ok = -1;
  ASSERT_EQ(bipedkin_stance_ik(&base[0], &left[3], nullptr, &seed[0], 1, q.data(), &ok, 1), BIPEDKIN_OK);
  EXPECT_TRUE(std::equal(q.begin() + 14, q.end(), seed.begin() + 14));
  ASSERT_EQ(bipedkin_stance_ik(&base[0], &left[3], nullptr, nullptr, 1, q.data(), &ok, 1), BIPEDKIN_OK);
  EXPECT_TRUE(std::all_of(q.begin() + 14, q.end(), [](double v) { return v == 0.0; }));
}

TEST(StanceIk, RefusesWhatItCannotUse) {
  std::vector<double> base(12, 0.0), target(6, 0.0), seed(2 * Q, 0.0), q(2 * Q);
  int ok[2];
  base[2] = base[8] = 1.0;
  const auto call = [&](const double* b, const double* s, double* out, int* status) {
    return bipedkin_stance_ik(b, target.data(), nullptr, s, 2, out, status, 1);
  };
  EXPECT_EQ(call(nullptr, nullptr, q.data(), ok), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_EQ(call(base.data(), nullptr, nullptr, ok), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_EQ(call(base.data(), nullptr, q.data(), nullptr), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_EQ(call(base.data(), seed.data() + 1, seed.data(), ok), BIPEDKIN_INVALID_ARGUMENT);  // q partly over the seeds
  EXPECT_STREQ(bipedkin_last_error(), "the coordinates' output overlaps the seeds");
  EXPECT_EQ(call(seed.data(), seed.data(), seed.data(), ok), BIPEDKIN_INVALID_ARGUMENT);  // q over the base, as seeds may be
  EXPECT_STREQ(bipedkin_last_error(), "the coordinates' output overlaps the base poses");
  std::vector<double> wide(2 * Q + 12);
  EXPECT_EQ(call(wide.data() + 2 * Q - 4, nullptr, wide.data(), ok), BIPEDKIN_INVALID_ARGUMENT);  // q over the base
  EXPECT_EQ(call(base.data(), nullptr, q.data(), reinterpret_cast<int*>(q.data() + 3)), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_EQ(bipedkin_stance_ik(base.data(), target.data(), nullptr, nullptr, SIZE_MAX / 8, q.data(), ok, 1),
            BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_EQ(bipedkin_stance_ik(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 1), BIPEDKIN_OK);  // nothing to do
}

// ---------------------------------------------------------------------------
// The tool

TEST(PlacementTool, ListsTheCoordinates) {
  const ToolRun table = run_tool("coordinates");
  EXPECT_EQ(table.status, 0);
  EXPECT_NE(table.out.find("   10  x(11)  knee_l             left knee angle\n"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("   43  x(44)  dq_toe_r           rate of toe_r\n"), std::string::npos) << table.out;
  const ToolRun misspelt = run_tool("coordinates hip_flex_l");
  EXPECT_EQ(misspelt.status, 64);
  EXPECT_NE(misspelt.err.find("the closest are hip_flexion_l"), std::string::npos) << misspelt.err;
}

TEST(PlacementTool, Projects) {
  std::string state;
  for (int k = 1; k <= 44; ++k) {
    if (k > 1) state += ',';
    state += std::to_string(k);
  }
  const ToolRun projected = run_tool("project " + state + " --format raw");
  EXPECT_EQ(projected.status, 0) << projected.err;
  std::string want;
  for (int k = 1; k <= 44; ++k) {
    const int c = (k - 1) % 22 + 1;
    const int v = c == 7 || c == 12 || c == 15 || c == 20 ? 0 : c == 13 || c == 21 ? -(k - 2) : k;
    want += std::to_string(v) + "\n";
  }
  EXPECT_EQ(projected.out, want);
}

// Standing: the base 1 m up, the soles flat on the ground under the hips;
// the tool prints what the library gives. Out of reach: status 3.
TEST(PlacementTool, PlacesTheFeet) {
  const ToolRun stand = run_tool("stance-ik 0,0,1,0,0,0 0.0306,0.1305,0 0.0306,-0.1305,0 --format raw");
  EXPECT_EQ(stand.status, 0) << stand.err;
  std::vector<double> q(Q);
  int ok = -1;
  const double base[6] = {0, 0, 1, 0, 0, 0}, left[3] = {0.0306, 0.1305, 0}, right[3] = {0.0306, -0.1305, 0};
  ASSERT_EQ(bipedkin_stance_ik(base, left, right, nullptr, 1, q.data(), &ok, 1), BIPEDKIN_OK);
  std::string expected;
  for (const double v : q) {
    char line[40];
    std::snprintf(line, sizeof line, "%.17g\n", v);
    expected += line;
  }
  EXPECT_EQ(stand.out, expected);

  const ToolRun far = run_tool("stance-ik 0,0,1,0,0,0 0.0306,0.1305,-2 -");
  EXPECT_EQ(far.status, 3);
  EXPECT_NE(far.out.find("NOT placed"), std::string::npos) << far.out;
  EXPECT_EQ(run_tool("stance-ik 0,0,1,0,0 0,0,0 -").status, 64);
}

}  // namespace
}  // namespace bipedkin::testing
