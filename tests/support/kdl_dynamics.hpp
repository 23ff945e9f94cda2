// A leg as an Orocos KDL chain with its bodies' inertias, rooted at the
// base frame (the base held still), for KDL's dynamics solvers
// (ChainDynParam): the joints as support/kdl_chain.hpp gives them, each
// about its line through its home point, and each body's inertia in its
// segment's frame, which is the base frame at home carried by the joints.
#pragma once

#include <kdl/chain.hpp>

#include "model/inertias.hpp"

namespace bipedkin::testing::kdl {

// Leg 'l' or 'r'; its joints are q(7..14) or q(15..22) in order.
KDL::Chain leg_dynamics_chain(char side, const model::Inertias& in);

}  // namespace bipedkin::testing::kdl
