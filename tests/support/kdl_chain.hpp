// The robot as Orocos KDL chains, built from the tests' own geometry
// (support/geometry.hpp) in the product form: every leg joint a rotation
// about its line through its home point, on a floating base of three
// prismatic and three revolute joints (world x, y, z, then turns about x,
// the turned y and the twice-turned z: R_b = Rx(q4) Ry(q5) Rz(q6)). KDL
// composes frames and differentiates them with arithmetic and solvers of
// its own, which makes it a second, independent way to every kinematic
// quantity the evaluators compute.
#pragma once

#include <kdl/chain.hpp>
#include <kdl/jntarray.hpp>
#include <kdl/jntarrayvel.hpp>

#include <string>
#include <vector>

namespace bipedkin::testing::kdl {

// The chain from the world to one site's frame on leg 'l' or 'r': the
// base's six joints, the leg's joints from the mount to the last that turns
// the site's frame, and a fixed segment to that frame at home, with its
// origin at the site's point (the toe's and the toe sole's frame is the
// toe's). Each joint's segment ends where it began, so every joint is
// given in the base frame at home.
struct SiteChain {
  SiteChain(const std::string& site, char side);

  KDL::Chain chain;
  // The coordinate q(k) (1-based) each joint of the chain reads, in chain
  // order: 1 to 6, then the leg's from its mount.
  std::vector<int> coordinates;

  // The chain's joint values, and their rates, from a state x = [q; dq].
  KDL::JntArray values(const double* x) const;
  KDL::JntArrayVel values_and_rates(const double* x) const;
};

}  // namespace bipedkin::testing::kdl
