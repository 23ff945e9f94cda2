/*
 * Builds one leg as a KDL chain of eight revolute segments that carry the bodies' mass properties,
 * for KDL's dynamics solvers. Each joint turns about its left-leg axis through the site's home
 * point on that side, and each segment's tip is the identity. Every segment frame is therefore the
 * base frame at home, moved by the joints. For that reason, each body's centre of mass and inertia
 * are first carried from the body's own frame into base coordinates, and only then is the segment
 * added.
 */
#include "support/kdl_dynamics.hpp"

#include <kdl/joint.hpp>
#include <kdl/rigidbodyinertia.hpp>
#include <kdl/rotationalinertia.hpp>
#include <kdl/segment.hpp>

#include <string>

#include "model/state.hpp"
#include "support/geometry.hpp"

namespace bipedkin::testing::kdl {

KDL::Chain leg_dynamics_chain(char side, const model::Inertias& in) {
  static const char* const sites[] = {"mount", "hip_abduction", "hip_rotation", "hip_flexion",
                                      "knee",  "shin",          "ankle",        "toe"};
  KDL::Chain chain;
  for (int j = 0; j < 8; ++j) {
    const geometry::Point o = geometry::home_point(sites[j], side);
    const geometry::Point& a = geometry::left_leg[static_cast<std::size_t>(j)].axis;
    const KDL::Joint joint(KDL::Vector(o[0], o[1], o[2]), KDL::Vector(a[0], a[1], a[2]), KDL::Joint::RotAxis);
    // The body's frame in the segment's: its home orientation (columns) at its site.
    const geometry::Axes& axes = geometry::frame_axes(sites[j]);
    // KDL's nine-number Rotation constructor is filled row by row, so passing axes[c][r] at
    // position (r, c) puts each frame axis in a column.
    const KDL::Rotation r(axes[0][0], axes[1][0], axes[2][0], axes[0][1], axes[1][1], axes[2][1], axes[0][2], axes[1][2],
                          axes[2][2]);
    const model::BodyInertia& b = in.leg(side == 'l' ? model::Side::left : model::Side::right, j);
    // The centre of mass is given in the body's frame. Here it becomes the site's home point plus
    // that offset rotated into base coordinates.
    const KDL::Vector com = KDL::Vector(o[0], o[1], o[2]) + r * KDL::Vector(b.com.x, b.com.y, b.com.z);
    // R I R^T, about the centre of mass.
    const model::Symmetric& s = b.about_com;
    const double i[3][3] = {{s.xx, s.xy, s.xz}, {s.xy, s.yy, s.yz}, {s.xz, s.yz, s.zz}};
    double t[3][3] = {};
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q)
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) t[p][q] += r(p, k) * i[k][l] * r(q, l);
    const KDL::RigidBodyInertia inertia(b.mass, com,
                                        KDL::RotationalInertia(t[0][0], t[1][1], t[2][2], t[0][1], t[0][2], t[1][2]));
    chain.addSegment(KDL::Segment(joint, KDL::Frame::Identity(), inertia));
  }
  return chain;
}

}  // namespace bipedkin::testing::kdl
