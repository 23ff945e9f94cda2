// The leg, written as data: one row per joint, from the base out, with the
// axis it turns about, the home point of its site, the home orientation of
// its frame and the group of joints whose axes it shares or parallels.
// Everything else the model knows of a leg's structure (the offsets between
// sites, the fixed orientation before each turn, which angles add up, where
// each axis passes) is derived from this table at compile time, and every
// quantity (positions, rotations, the chain of links, the velocities and
// Jacobians of every family) reads it.
//
// Each leg hangs from the base frame. In the home configuration (q = 0) the
// base frame is the world frame, and every constant below is a base-frame
// coordinate at home. The right leg is the left leg with the y coordinate of
// every home point negated; its joint axes and home orientations are the
// left leg's, not mirrored.
#pragma once

#include <array>
#include <cstddef>

#include "model/linalg.hpp"
#include "model/state.hpp"
#include "simd/target.hpp"

namespace bipedkin::model::inline BIPEDKIN_TARGET {

// Home points of the left leg's sites, in base coordinates, exactly as stored.
namespace home {
inline constexpr double mount_x = 0.021;
inline constexpr double hip_x = -0.049;  // hip abduction to knee
inline constexpr double hip_y = 0.135;   // mount to hip flexion
inline constexpr double hip_rotation_z = -0.09;
inline constexpr double leg_y = 0.1305;  // knee to toe sole
inline constexpr double knee_z = -0.21;
inline constexpr double shin_x = -0.0016;
inline constexpr double shin_z = -0.2707;
inline constexpr double ankle_x = 0.0184;
inline constexpr double ankle_z = -0.7055;
inline constexpr double toe_x = -0.0216;
inline constexpr double toe_z = -1.1135;
// 0.0522 - 0.0216 in double precision, one unit in the last place above 0.0306.
inline constexpr double toe_sole_x = 0.030600000000000002;
inline constexpr double toe_sole_z = toe_z - 0.0177;
}  // namespace home

// A frame's orientation at home: its three axes (the columns) in base
// coordinates. Every one in the leg is a signed permutation.
using Columns = std::array<Vector, 3>;

inline constexpr Columns base_axes{Vector{1.0, 0.0, 0.0}, Vector{0.0, 1.0, 0.0}, Vector{0.0, 0.0, 1.0}};
// The mount frame: a quarter turn about y, its z axis along base +x.
inline constexpr Columns mount_axes{Vector{0.0, 0.0, -1.0}, Vector{0.0, 1.0, 0.0}, Vector{1.0, 0.0, 0.0}};
// The frames of the hanging leg: x down the leg, y along base +x, z along base -y.
inline constexpr Columns leg_axes{Vector{0.0, 0.0, -1.0}, Vector{1.0, 0.0, 0.0}, Vector{0.0, -1.0, 0.0}};

// The axis of its own frame a joint turns about.
enum class TurnAxis { x, y, z };

struct JointRow {
  TurnAxis axis;
  Vector home;          // its site's origin at home, left leg
  Columns orientation;  // its frame at home
  // Consecutive joints of one group turn about parallel axes, so that their
  // frames differ by one rotation about that direction by the sum of their
  // angles. The first group turns about one line fixed in the base.
  int group;
};

// The leg's joints, Joint::mount (row 0) to Joint::toe (row 7).
inline constexpr JointRow leg[] = {
    // axis          home point                                           orientation group
    {TurnAxis::z, {home::mount_x, home::hip_y, 0.0}, mount_axes, 0},               // mount
    {TurnAxis::x, {home::hip_x, home::hip_y, 0.0}, base_axes, 0},                  // hip abduction
    {TurnAxis::x, {home::hip_x, home::hip_y, home::hip_rotation_z}, leg_axes, 1},  // hip rotation
    {TurnAxis::z, {home::hip_x, home::hip_y, home::hip_rotation_z}, leg_axes, 2},  // hip flexion
    {TurnAxis::z, {home::hip_x, home::leg_y, home::knee_z}, leg_axes, 2},          // knee
    {TurnAxis::z, {home::shin_x, home::leg_y, home::shin_z}, leg_axes, 2},         // shin
    {TurnAxis::z, {home::ankle_x, home::leg_y, home::ankle_z}, leg_axes, 2},       // ankle
    {TurnAxis::z, {home::toe_x, home::leg_y, home::toe_z}, leg_axes, 2},           // toe
};
inline constexpr int joint_count = static_cast<int>(std::size(leg));

// The toe sole, the one site that is no joint's: a point of the toe's segment.
inline constexpr Vector toe_sole_home{home::toe_sole_x, home::leg_y, home::toe_sole_z};

// ---------------------------------------------------------------------------
// What follows from the table

// A site's row: its joint's, or for the toe sole the toe's, which carries it.
constexpr int row_of(Site site) { return static_cast<int>(joint_of(site)) - 1; }
constexpr int group_of(Site site) { return leg[row_of(site)].group; }
inline constexpr int group_count = leg[joint_count - 1].group + 1;

// The first and last rows of a group.
constexpr int first_row(int group) {
  int r = 0;
  while (leg[r].group != group) ++r;
  return r;
}
constexpr int last_row(int group) {
  int r = joint_count - 1;
  while (leg[r].group != group) --r;
  return r;
}
constexpr Site site_of_row(int row) { return static_cast<Site>(row); }

// +1 for the left leg, -1 for the right: the sign of the home points' y.
template <Side S>
inline constexpr double lateral = S == Side::left ? 1.0 : -1.0;

template <Side S>
constexpr Vector home_point(Site site) {
  const Vector p = site == Site::toe_sole ? toe_sole_home : leg[row_of(site)].home;
  return {p.x, lateral<S> * p.y, p.z};
}

// The orientation at home of the frame a group starts from: the last frame
// of the group before it, or the base's.
constexpr Columns orientation_before(int group) {
  return group == 0 ? base_axes : leg[last_row(group - 1)].orientation;
}

constexpr double dot_of(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A^T B of two orientations: the second's axes in the first's coordinates.
constexpr Columns relative(const Columns& a, const Columns& b) {
  Columns r{};
  for (std::size_t j = 0; j < 3; ++j) r[j] = {dot_of(a[0], b[j]), dot_of(a[1], b[j]), dot_of(a[2], b[j])};
  return r;
}

// A^T v: v in the coordinates of the frame with axes A.
constexpr Vector in_frame(const Columns& a, const Vector& v) { return {dot_of(a[0], v), dot_of(a[1], v), dot_of(a[2], v)}; }

// The parent of a site along the leg: the site before it.
constexpr Site parent_of(Site site) { return static_cast<Site>(static_cast<int>(site) - 1); }

// Offset of a site's origin from its parent's, in the parent frame's home
// orientation (the toe sole's parent is the toe).
template <Side S>
constexpr Vector local_offset(Site site) {
  const Site parent = parent_of(site);
  return in_frame(leg[row_of(parent)].orientation, home_point<S>(site) - home_point<S>(parent));
}

// Whether a site lies at its parent's origin: its offset is zero (the same
// for both legs, which differ in the sign of y only).
constexpr bool at_parent_origin(Site site) {
  if (site == Site::mount) return false;
  const Vector d = local_offset<Side::left>(site);
  return d.x == 0.0 && d.y == 0.0 && d.z == 0.0;
}

// Whether a group's joints turn about one line (their sites lie on it), or
// about parallel lines through their own sites.
constexpr bool on_one_line(int group) {
  const JointRow& last = leg[last_row(group)];
  const Vector direction = last.orientation[static_cast<std::size_t>(last.axis)];
  for (int r = first_row(group); r < last_row(group); ++r) {
    const Vector d = leg[r].home - last.home;
    const Vector c{d.y * direction.z - d.z * direction.y, d.z * direction.x - d.x * direction.z,
                   d.x * direction.y - d.y * direction.x};
    if (c.x != 0.0 || c.y != 0.0 || c.z != 0.0) return false;
  }
  return true;
}

// What the model's algorithms take for granted of the table.
static_assert(leg[0].group == 0);
static_assert(on_one_line(0), "the first group turns about one line through its sites, fixed in the base");
static_assert([] {
  for (int r = 1; r < joint_count; ++r) {
    if (leg[r].group != leg[r - 1].group && leg[r].group != leg[r - 1].group + 1) return false;
  }
  return true;
}(), "a group's joints are consecutive, and the groups numbered in order");

// ---------------------------------------------------------------------------
// Constants as structural types: a zero element is the type Zero, a unit
// element One or MinusOne (model/linalg.hpp), so that arithmetic with them
// costs nothing and carries nothing.

// A vector constant, given as a function F that returns it, with its zero
// elements turned into structural zeros.
template <class F, int I>
constexpr auto structural_element() {
  constexpr double v = I == 0 ? F{}().x : I == 1 ? F{}().y : F{}().z;
  if constexpr (v == 0.0) {
    return Zero{};
  } else {
    return v;
  }
}
template <class F>
constexpr auto structural(F) {
  return Vec3{structural_element<F, 0>(), structural_element<F, 1>(), structural_element<F, 2>()};
}

// An orientation constant, given as a function F that returns it: every
// element 0, 1 or -1, as a type.
template <class F, int J, int I>
constexpr auto unit_element() {
  constexpr Vector column = F{}()[J];
  constexpr double v = I == 0 ? column.x : I == 1 ? column.y : column.z;
  static_assert(v == 0.0 || v == 1.0 || v == -1.0, "an orientation of the leg is a signed permutation");
  if constexpr (v == 0.0) {
    return Zero{};
  } else if constexpr (v == 1.0) {
    return One{};
  } else {
    return MinusOne{};
  }
}
template <class F, int J>
constexpr auto unit_column() {
  return Vec3{unit_element<F, J, 0>(), unit_element<F, J, 1>(), unit_element<F, J, 2>()};
}
template <class F>
constexpr auto orientation(F) {
  return Mat3{unit_column<F, 0>(), unit_column<F, 1>(), unit_column<F, 2>()};
}

// The offset of site K from its parent (local_offset), structural.
template <Side S, Site K>
inline constexpr auto offset = structural([] { return local_offset<S>(K); });

// The sites of the first group lie on its line, which no leg joint moves
// relative to the base: their base-frame position is their home point.
template <Side S, Site K>
  requires(group_of(K) == 0)
inline constexpr auto base_offset = structural([] { return home_point<S>(K); });

// The home orientations of the mount frame and of the leg's frames, as
// structural matrices.
inline constexpr auto mount_orientation = orientation([] { return mount_axes; });
inline constexpr auto leg_orientation = orientation([] { return leg_axes; });

}  // namespace bipedkin::model::inline BIPEDKIN_TARGET
