// The robot's inertial parameters: a mass, a centre of mass and a
// rotational inertia for each of its 17 bodies, the armature of each leg
// joint and gravity. They are data that arrive at run time (inertias/ reads
// them from JSON); once made they are never changed, and every dynamics
// quantity (model/dynamics.hpp) reads them through the state's view,
// x.inertias(), in whatever number type it computes.
//
// The bodies are the base and, in each leg, the link that each joint turns,
// named like the joint. A body's frame is its site's frame (the base's is
// the base frame; the toe's is the toe's site frame, whose orientation the
// toe sole's frame shares), and its centre of mass and inertia are given in
// that frame's coordinates.
#pragma once

#include <array>
#include <cstddef>

namespace bipedkin::model {

// The parameters are plain data, the same for every instruction set the
// kernel library compiles for (simd/target.hpp): the C library holds one set
// and every kernel reads it. Their three-vectors are plain too; the
// algorithms turn them into the model's vectors where they compute.
struct Triple {
  double x = 0.0, y = 0.0, z = 0.0;
};

// A symmetric 3x3 matrix of doubles by its six elements; xy is the matrix's
// (1, 2) element (for an inertia, the integral of -m x y, not its negative).
struct Symmetric {
  double xx = 0.0, yy = 0.0, zz = 0.0, xy = 0.0, xz = 0.0, yz = 0.0;
};

// One body's parameters, as given, and what the algorithms use of them:
// the first moment m c and the rotational inertia about the frame's origin,
// I_c + m (|c|^2 1 - c c^T). body_inertia() makes it.
struct BodyInertia {
  double mass = 0.0;
  Triple com;
  Symmetric about_com;  // about the centre of mass, in the body frame's axes

  Triple first_moment;
  Symmetric about_origin;
};

constexpr BodyInertia body_inertia(double mass, const Triple& com, const Symmetric& about_com) {
  const Triple h{com.x * mass, com.y * mass, com.z * mass};
  const double cc = com.x * com.x + com.y * com.y + com.z * com.z;
  const Symmetric o{about_com.xx + mass * (cc - com.x * com.x), about_com.yy + mass * (cc - com.y * com.y),
                    about_com.zz + mass * (cc - com.z * com.z), about_com.xy - h.x * com.y,
                    about_com.xz - h.x * com.z,                  about_com.yz - h.y * com.z};
  return {mass, com, about_com, h, o};
}

// The leg's joints (model/leg.hpp, whose table says so), and the bodies.
inline constexpr int leg_joints = 8;
inline constexpr int body_count = 1 + 2 * leg_joints;
inline constexpr Triple standard_gravity{0.0, 0.0, -9.81};

// Every body's parameters, the leg joints' armatures (a rotor's inertia
// reflected through its gearing, added to its coordinate's diagonal of the
// mass matrix, as MuJoCo's joint armature) and gravity in world axes.
// Made by with_totals(), which adds the total mass and its inverse.
struct Inertias {
  BodyInertia base;
  std::array<std::array<BodyInertia, leg_joints>, 2> legs{};  // [side][row], left first
  std::array<std::array<double, leg_joints>, 2> armatures{};
  Triple gravity = standard_gravity;

  double total_mass = 0.0;
  double inverse_total_mass = 0.0;

  // By the model's Side (model/state.hpp: left 0, right 1), whichever
  // instruction set's it is.
  template <class Side>
  static constexpr std::size_t index(Side side) {
    return static_cast<std::size_t>(side);
  }
  template <class Side>
  constexpr const BodyInertia& leg(Side side, int row) const {
    return legs[index(side)][static_cast<std::size_t>(row)];
  }
  template <class Side>
  constexpr double armature(Side side, int row) const {
    return armatures[index(side)][static_cast<std::size_t>(row)];
  }
};

// The parameters with their total mass (base first, then the left leg's
// bodies from the base out, then the right's) and its inverse filled in.
constexpr Inertias with_totals(Inertias in) {
  double m = in.base.mass;
  for (const auto& side : in.legs)
    for (const auto& body : side) m += body.mass;
  in.total_mass = m;
  in.inverse_total_mass = 1.0 / m;
  return in;
}

}  // namespace bipedkin::model
