// Foot placement: one leg's coordinates that put its toe sole at a target
// with the sole flat, for a given pose of the base (bipedkin_stance_ik).
//
// The leg has five free coordinates once its constraints hold (the mount
// and shin at zero, the ankle at minus the knee): hip abduction, hip
// rotation, hip flexion, knee and toe. Five equations fix them: the toe
// sole's position (3) and its x axis along the world's -z (2, the x and y
// components of that axis). lib/stance.cpp solves them in closed form,
// then refines the result by Newton's method on the library's own
// kinematics (pos_, rot_, jac_ and angjac_world_toe_sole).
#pragma once

#include "model/state.hpp"

namespace bipedkin::clib::stance {

// The tolerance of a placed foot: the toe sole within this of its target
// (relative to the target's largest coordinate where that is beyond 1) and
// its x axis within this angle (radians) of the world's -z.
inline constexpr double tolerance = 1e-12;

// The weight of the sole's tilt against the position's error in the
// least-squares pose of an unreachable target: a radian of tilt counts as
// this many units of length (some nine legs' length), so that the sole
// stays nearly flat (about 1e-3 rad for a target a metre out of reach)
// rather than tilt to gain a few millimetres.
inline constexpr double tilt_weight = 10.0;

struct Outcome {
  bool placed = false;       // within the tolerance
  int steps = 0;             // Newton (or damped) steps after the closed form
  double position_error = 0; // |toe sole - target|
  double tilt = 0;           // the sine of the sole's x axis's angle from the world's -z
};

// Writes the leg's eight coordinates into q (22 doubles, the state's q),
// leaving the rest of q alone. base: q(1..6); target: the toe sole's world
// position (3); seed: 22 coordinates whose hip abduction, hip rotation and
// knee choose among the solutions (null: the standing one), as
// bipedkin_stance_ik documents. A base, target or read seed coordinate that
// is not finite gives NaN coordinates, not placed.
Outcome place(model::Side side, const double* base, const double* target, const double* seed, double* q) noexcept;

}  // namespace bipedkin::clib::stance
