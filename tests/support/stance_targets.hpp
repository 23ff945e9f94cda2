// Reachable targets for foot placement, from forward kinematics of random
// coordinates in the range of standing and walking, for the suite's
// success measurement and the benchmark's timing.
//
// Per target, one leg: hip abduction and hip rotation uniform in
// [-0.3, 0.3] rad, hip flexion in [-0.5, 1.0], the knee bent 0.05 to 1.5
// rad from the straight leg (whose knee angle is about -0.21: backward,
// q(knee) in [-1.71, -0.26]; another range where asked), the ankle at
// minus the knee, the mount and shin at zero, the toe such that the sole's
// pitch from the base's, q(hip flexion) + q(toe), is in [-0.3, 0.3]. The
// base at x, y in [-1, 1], z in [0.5, 1.2], its yaw in [-pi, pi], and its
// roll and pitch the ones that make that sole flat (about 0.45 rad at the
// most in this range). The target is the toe sole's position.
#pragma once

#include <bipedkin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace bipedkin::testing {

// The straight leg's knee angle: the shin (knee to ankle) along the thigh
// and tarsus (hip flexion to knee, ankle to toe), which turn together, in
// the plane of the pitch joints (the base's x and z at home).
inline const double straight_knee = [] {
  const double hip[2] = {-0.049, -0.09}, knee[2] = {-0.049, -0.21}, ankle[2] = {0.0184, -0.7055},
               toe[2] = {-0.0216, -1.1135};
  const double thigh[2] = {knee[0] - hip[0] + toe[0] - ankle[0], knee[1] - hip[1] + toe[1] - ankle[1]};
  const double shin[2] = {ankle[0] - knee[0], ankle[1] - knee[1]};
  return std::atan2(thigh[1], thigh[0]) - std::atan2(shin[1], shin[0]);
}();

// The ranges of the knee, bent this much from the straight leg backward
// (or, where asked, either way), and of the hip flexion.
struct Ranges {
  double least_bend = 0.05, most_bend = 1.5;
  bool either_way = false;
  double least_flexion = -0.5, most_flexion = 1.0;
};

struct StanceTarget {
  char side;                 // 'l' or 'r'
  double q[BIPEDKIN_COORDINATES];  // the coordinates it came from
  double toe_sole[3];
};

inline const bipedkin_evaluator* stance_evaluator(const std::string& name) {
  const bipedkin_evaluator* e = nullptr;
  if (bipedkin_find(name.c_str(), &e) != BIPEDKIN_OK) throw std::runtime_error(bipedkin_last_error());
  return e;
}

// The base's roll and pitch, x[3] and x[4], that turn the sole of that
// side's toe flat for the rest of the state x (44 doubles): its x axis u in
// the base frame, R_b^T (0, 0, -1) = u with R_b = Rx(roll) Ry(pitch) Rz(yaw).
inline void flatten(char side, double* x) {
  double R[9], level[BIPEDKIN_STATE_SIZE];
  std::copy(x, x + BIPEDKIN_STATE_SIZE, level);
  level[3] = level[4] = level[5] = 0.0;
  bipedkin_eval(stance_evaluator(std::string("rot_toe_sole_") + side), level, R, BIPEDKIN_ZERO_FILL);
  const double yaw = x[5];
  const double v[3] = {std::cos(yaw) * R[0] - std::sin(yaw) * R[1], std::sin(yaw) * R[0] + std::cos(yaw) * R[1], R[2]};
  x[3] = std::asin(-v[1]);
  x[4] = std::atan2(v[0], -v[2]);
}

// n targets for the leg of that side ('l' or 'r').
inline std::vector<StanceTarget> stance_targets(char side, std::size_t n, std::uint64_t seed, Ranges range = {}) {
  const bipedkin_evaluator* pos = stance_evaluator(std::string("pos_toe_sole_") + side);
  const std::size_t first = side == 'l' ? 6 : 14;  // the leg's mount, 0-based
  std::mt19937_64 rng(seed);
  const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  std::vector<StanceTarget> targets(n);
  for (StanceTarget& t : targets) {
    double x[BIPEDKIN_STATE_SIZE] = {};
    double* leg = x + first;
    leg[1] = uniform(-0.3, 0.3);
    leg[2] = uniform(-0.3, 0.3);
    leg[3] = uniform(range.least_flexion, range.most_flexion);
    const double bend = uniform(range.least_bend, range.most_bend);
    leg[4] = range.either_way && uniform(0.0, 1.0) < 0.5 ? straight_knee + bend : straight_knee - bend;
    leg[6] = -leg[4];
    leg[7] = uniform(-0.3, 0.3) - leg[3];
    x[5] = uniform(-std::numbers::pi, std::numbers::pi);
    flatten(side, x);
    x[0] = uniform(-1.0, 1.0);
    x[1] = uniform(-1.0, 1.0);
    x[2] = uniform(0.5, 1.2);
    t.side = side;
    std::copy(x, x + BIPEDKIN_COORDINATES, t.q);
    bipedkin_eval(pos, x, t.toe_sole, BIPEDKIN_ZERO_FILL);
  }
  return targets;
}

}  // namespace bipedkin::testing
