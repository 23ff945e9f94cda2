/*
 * Builds, for one site on one leg, a KDL chain from the world to that site's frame, and reads that
 * chain's joint values out of a 44-element state. The constructor appends six base joints, then
 * the leg's joints as rotations about their home lines, then one fixed segment holding the site's
 * home frame. As it goes, it records in `coordinates` the 1-based state element that each moving
 * joint reads. values and values_and_rates rely on that list having exactly one entry per moving
 * joint, in chain order.
 */
#include "support/kdl_chain.hpp"

#include <kdl/frames.hpp>
#include <kdl/joint.hpp>
#include <kdl/segment.hpp>

#include "support/geometry.hpp"

namespace bipedkin::testing::kdl {
namespace {

KDL::Vector vector(const geometry::Point& p) { return KDL::Vector(p[0], p[1], p[2]); }

}  // namespace

SiteChain::SiteChain(const std::string& site, char side) {
  // The six base segments have identity tips, so all six joints act at one frame. Their rotations
  // compose as Rx(q4) Ry(q5) Rz(q6).
  chain.addSegment(KDL::Segment(KDL::Joint(KDL::Joint::TransX)));
  chain.addSegment(KDL::Segment(KDL::Joint(KDL::Joint::TransY)));
  chain.addSegment(KDL::Segment(KDL::Joint(KDL::Joint::TransZ)));
  chain.addSegment(KDL::Segment(KDL::Joint(KDL::Joint::RotX)));
  chain.addSegment(KDL::Segment(KDL::Joint(KDL::Joint::RotY)));
  chain.addSegment(KDL::Segment(KDL::Joint(KDL::Joint::RotZ)));
  coordinates = {1, 2, 3, 4, 5, 6};

  // 7 or 15 is the 1-based coordinate of the leg's mount, so joint j reads q(first + j).
  const int first = side == 'l' ? 7 : 15;
  for (int j = 0; j < geometry::joints_turning_frame(site); ++j) {
    geometry::Point o = geometry::left_leg[static_cast<std::size_t>(j)].home;
    // The right leg mirrors the left across the base's x-z plane. Only the home point's y changes
    // sign; the axis is kept as the left leg gives it.
    if (side == 'r') o[1] = -o[1];
    const KDL::Vector axis = vector(geometry::left_leg[static_cast<std::size_t>(j)].axis);
    chain.addSegment(KDL::Segment(KDL::Joint(vector(o), axis, KDL::Joint::RotAxis)));
    coordinates.push_back(first + j);
  }
  const geometry::Axes& axes = geometry::frame_axes(site);
  // KDL's three-vector Rotation constructor takes the vectors as columns, so the frame's x, y and
  // z axes appear in base coordinates.
  const KDL::Rotation orientation(vector(axes[0]), vector(axes[1]), vector(axes[2]));  // from its columns
  chain.addSegment(KDL::Segment(KDL::Joint(KDL::Joint::Fixed),
                                KDL::Frame(orientation, vector(geometry::home_point(site, side)))));
}

KDL::JntArray SiteChain::values(const double* x) const {
  KDL::JntArray q(static_cast<unsigned>(coordinates.size()));
  for (std::size_t i = 0; i < coordinates.size(); ++i) q(static_cast<unsigned>(i)) = x[coordinates[i] - 1];
  return q;
}

KDL::JntArrayVel SiteChain::values_and_rates(const double* x) const {
  KDL::JntArrayVel v(static_cast<unsigned>(coordinates.size()));
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    v.q(static_cast<unsigned>(i)) = x[coordinates[i] - 1];
    // Each rate sits 22 elements after its coordinate: q(k) is x[k-1] and dq(k) is x[21+k].
    v.qdot(static_cast<unsigned>(i)) = x[22 + coordinates[i] - 1];
  }
  return v;
}

}  // namespace bipedkin::testing::kdl
