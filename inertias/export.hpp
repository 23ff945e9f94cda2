// The model with its inertial parameters as a description other programs
// load: MJCF (MuJoCo) and URDF.
//
// MJCF: the base is a body with three slides along world x, y, z and three
// hinges about x, the once-turned y and the twice-turned z, so that MuJoCo's
// qpos is q and its qvel is dq; each leg body's frame is its site's frame
// (pos and quat from the leg's table at home), each joint turns about its
// own frame's axis through its origin, with its armature where it has one;
// gravity is the parameters'. The toe soles are sites of the toe bodies.
//
// URDF: the base is the root link (a floating base is no URDF joint), the
// leg joints are unlimited revolute ("continuous") joints. URDF has no place
// for the armatures or gravity: a comment says what they are.
#pragma once

#include <string>

#include "model/inertias.hpp"

namespace bipedkin::inertias {

std::string mjcf(const model::Inertias& in);
std::string urdf(const model::Inertias& in);

}  // namespace bipedkin::inertias
