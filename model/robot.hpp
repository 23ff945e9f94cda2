// The robot's kinematics over the leg's table (model/leg.hpp): the base
// frame, the chain of turns from the world to every site frame, and the
// sites' rotations and positions, which every evaluator is built from.
//
// Site frames are composed in the local form: p_k = p_(k-1) + R_(k-1) d_k and
// R_k = R_(k-1) C_k Rot(e_k, q_k), with the offsets d_k taken from the home
// points. The joints of one group of the table (the mount and hip abduction
// on one line, the hip flexion to the toe on parallel lines) are gathered
// into one rotation by the sum of their angles, so every kernel takes one
// sine and one cosine per angle or angle sum.
#pragma once

#include <math.h>

#include <concepts>
#include <tuple>
#include <type_traits>
#include <utility>

#include "model/leg.hpp"
#include "model/linalg.hpp"
#include "model/state.hpp"
#include "simd/target.hpp"

namespace bipedkin::model::inline BIPEDKIN_TARGET {

template <class T>
using RotationOf = Mat3<VectorOf<T>, VectorOf<T>, VectorOf<T>>;
using Rotation = RotationOf<double>;

// Every sine and cosine of the model is taken here, with one call for both
// (a pack's, one call for all its lanes, beside its type in simd/pack.hpp). A benchmark can
// define BIPEDKIN_SINCOS to see which angles a kernel needs. The two results
// come back in two separate variables: written into one SinCos, they were
// read back as one 16-byte load of two 8-byte stores, which the processor
// cannot forward and stalls on after every call.
#ifndef BIPEDKIN_SINCOS
#define BIPEDKIN_SINCOS ::sincos
#endif
inline SinCos<double> sincos_of(double angle) {
  double s, c;
  BIPEDKIN_SINCOS(angle, &s, &c);
  return {s, c};
}

// ---------------------------------------------------------------------------
// The angles
//
// Every turn of the model is by one angle or angle sum: a base angle, or
// the sum of the angles of a group's joints from its first up to one of
// them. Each is named by its index, the last coordinate it sums less
// base_roll, so the model has 19, numbered 0 (q(4)) to 18 (q(22)), and a
// set of them is a mask of 19 bits.
inline constexpr int angle_count = num_coordinates - base_roll + 1;

template <int... Coordinates>
inline constexpr int angle_index = [] {
  constexpr int c[] = {Coordinates...};
  return c[sizeof...(Coordinates) - 1] - base_roll;
}();

// The angle that sums these coordinates, added from the first.
template <int First, int... Rest, class X>
constexpr auto angle_sum(const X& x) {
  auto sum = x.q(First);
  ((sum += x.q(Rest)), ...);
  return sum;
}

// The first coordinate angle `Index` sums.
template <int Index>
inline constexpr int first_summed = [] {
  constexpr int last = Index + base_roll;
  if constexpr (last <= base_yaw) {
    return last;
  } else {
    constexpr Side side = last < first_coordinate(Side::right) ? Side::left : Side::right;
    return first_coordinate(side) + first_row(leg[last - first_coordinate(side)].group);
  }
}();

// Angle `Index` of a state, summed as the turn that takes it sums it.
template <int Index, class X>
constexpr auto angle_at(const X& x) {
  constexpr int first = first_summed<Index>;
  return [&]<int... i>(std::integer_sequence<int, i...>) {
    return angle_sum<first, first + 1 + i...>(x);
  }(std::make_integer_sequence<int, Index + base_roll - first>{});
}

// The angle a turn takes, as the state's view gives it: summed from the
// coordinates, or, where the view carries the sines and cosines already
// taken (a set of evaluators shares them), that angle's entry.
template <int... Coordinates, class X>
constexpr auto angle_of(const X& x) {
  if constexpr (requires { x.template angle<angle_index<Coordinates...>>(); }) {
    return x.template angle<angle_index<Coordinates...>>();
  } else {
    return angle_sum<Coordinates...>(x);
  }
}

// The sines and cosines of some of a state's angles (of W states, for a
// pack), each in an array of its own: read back, an entry is two 8-byte
// loads of the two 8-byte stores that wrote it (see sincos_of above).
template <class T>
struct AngleTable {
  T s[angle_count];
  T c[angle_count];
};

// The entry of one angle in a table: what a turn holds in place of the
// angle when its sine and cosine were taken before. Its index is a
// constant, so that the entry is read at a fixed place.
template <class T, int Index>
struct TableAngle {
  const AngleTable<T>* table;
};
template <class T, int Index>
constexpr SinCos<T> sincos_of(TableAngle<T, Index> a) {
  return {a.table->s[Index], a.table->c[Index]};
}

// A state's view with a table of its angles' sines and cosines: the model
// reads the coordinates through the view and takes each turn's sine and
// cosine from the table.
template <class View>
struct WithAngles : View {
  const AngleTable<number_of<View>>* angles;
  template <int Index>
  constexpr TableAngle<number_of<View>, Index> angle() const {
    return {angles};
  }
};

// The sine and cosine of angle I into t, with one call.
template <int I, class X>
constexpr void take_angle(AngleTable<number_of<X>>& t, const X& x) {
  const auto a = sincos_of(angle_at<I>(x));
  t.s[I] = a.s;
  t.c[I] = a.c;
}

// Every angle of Mask (bit i: angle i), a kernel's own, known when it is
// compiled: exactly its sincos calls, whatever the optimization.
template <unsigned Mask, class X>
constexpr void fill_angles(AngleTable<number_of<X>>& t, const X& x) {
  [&]<int... i>(std::integer_sequence<int, i...>) {
    ([&] { if constexpr ((Mask >> i & 1u) != 0) take_angle<i>(t, x); }(), ...);
  }(std::make_integer_sequence<int, angle_count>{});
}

// The same for a mask known at run time: a set's, the union of its members'.
template <class X>
void fill_angles(AngleTable<number_of<X>>& t, const X& x, unsigned mask) {
  [&]<int... i>(std::integer_sequence<int, i...>) {
    ([&] { if ((mask >> i & 1u) != 0) take_angle<i>(t, x); }(), ...);
  }(std::make_integer_sequence<int, angle_count>{});
}

// ---------------------------------------------------------------------------
// The chain of turns
//
// From the world to a site frame the orientation is a product of turns. A
// turn is a fixed orientation followed by a rotation about one unit axis of
// the frame it reaches; that axis is the same before and after the rotation,
// and it carries the rates of the coordinates listed with the turn (two for
// the coaxial mount and hip abduction, several for the parallel hip flexion
// to toe). Rotations, world axes, body axes and angular velocities are all
// folds over one chain.

using AxisX = Vec3<One, Zero, Zero>;
using AxisY = Vec3<Zero, One, Zero>;
using AxisZ = Vec3<Zero, Zero, One>;
inline constexpr AxisX e1{};
inline constexpr AxisY e2{};
inline constexpr AxisZ e3{};

// Angle is the turn's angle, or its entry in a table of sines and cosines
// taken before (angle_of).
template <class Fixed, class Axis, class Angle, int... Coordinates>
struct Turn {
  Fixed fixed;
  Axis axis;  // e1, e2 or e3 of the frame the turn reaches
  Angle angle;

  static constexpr int coordinates[] = {Coordinates...};

  // f(k) for every coordinate k the turn carries, unrolled.
  template <class F>
  static constexpr void for_each_coordinate(F&& f) {
    (f(Coordinates), ...);
  }

  constexpr auto rotation() const {
    const auto a = sincos_of(angle);
    if constexpr (std::same_as<Axis, AxisX>) {
      return fixed * rot_x(a);
    } else if constexpr (std::same_as<Axis, AxisY>) {
      return fixed * rot_y(a);
    } else {
      static_assert(std::same_as<Axis, AxisZ>);
      return fixed * rot_z(a);
    }
  }

  // The rate of the turn's angle.
  template <class X>
  static constexpr auto rate(const X& x) {
    return (x.dq(Coordinates) + ...);
  }
};

template <int... Coordinates, class T>
constexpr auto turn(const AnyMat3 auto& fixed, const AnyVec3 auto& axis, T angle) {
  return Turn<std::remove_cvref_t<decltype(fixed)>, std::remove_cvref_t<decltype(axis)>, T, Coordinates...>{
      fixed, axis, angle};
}

// The base: R_b = Rx(q4) Ry(q5) Rz(q6).
template <class X>
constexpr auto base_turns(const X& x) {
  return std::tuple{turn<base_roll>(identity, e1, angle_of<base_roll>(x)),
                    turn<base_pitch>(identity, e2, angle_of<base_pitch>(x)),
                    turn<base_yaw>(identity, e3, angle_of<base_yaw>(x))};
}

// The axis of a joint's frame it turns about.
template <TurnAxis A>
constexpr auto unit_axis() {
  if constexpr (A == TurnAxis::x) {
    return e1;
  } else if constexpr (A == TurnAxis::y) {
    return e2;
  } else {
    return e3;
  }
}

// The orientation of a joint's frame at home relative to the frame its
// group starts from, before its rotation: C_k, structural.
template <int Row>
inline constexpr auto fixed_orientation =
    orientation([] { return relative(orientation_before(leg[Row].group), leg[Row].orientation); });

// The turn that reaches the frame of the joint in row Row of leg S: from the
// frame its group starts from, about its own axis, by the sum of the angles
// of its group's joints up to its own (which all turn that frame about one
// direction). It carries the rates of those coordinates.
template <Side S, int Row, class X>
constexpr auto joint_turn(const X& x) {
  constexpr int first = first_coordinate(S) + first_row(leg[Row].group);
  return [&]<int... i>(std::integer_sequence<int, i...>) {
    return turn<first, first + 1 + i...>(fixed_orientation<Row>, unit_axis<leg[Row].axis>(),
                                         angle_of<first, first + 1 + i...>(x));
  }(std::make_integer_sequence<int, Row - first_row(leg[Row].group)>{});
}

// The turns from the world to the frame of site K (the toe sole's frame is
// the toe's): the base's, the last joint's of every group before K's, and
// K's own.
template <Side S, Site K, class X>
constexpr auto chain(const X& x) {
  return [&]<int... g>(std::integer_sequence<int, g...>) {
    return std::tuple_cat(base_turns(x), std::tuple{joint_turn<S, last_row(g)>(x)..., joint_turn<S, row_of(K)>(x)});
  }(std::make_integer_sequence<int, group_of(K)>{});
}

// The orientation the turns reach.
template <class... Turns>
constexpr auto frame(const std::tuple<Turns...>& turns) {
  return std::apply([](const auto&... t) { return (identity * ... * t.rotation()); }, turns);
}

// ---------------------------------------------------------------------------
// Site rotations and positions

template <class X>
constexpr auto base_rotation(const X& x) {
  return frame(base_turns(x));
}

template <class X>
constexpr VectorOf<number_of<X>> base_position(const X& x) {
  return {x.q(base_x), x.q(base_y), x.q(base_z)};
}

// Orientation of a site frame in the world: columns are its axes.
template <Side S, Site K, class X>
constexpr RotationOf<number_of<X>> site_rotation(const X& x) {
  return frame(chain<S, K>(x));
}

// The site where the first group's line is met on the way out to site K:
// K itself when it lies on that line, else the group's last site.
template <Site K>
inline constexpr Site line_site = group_of(K) == 0 ? K : site_of_row(last_row(0));

// Carries position p at the parent of site Next out to site K, one link at
// a time; `before` is the frame the parent's group starts from. The link to
// a site is its offset turned by its parent's frame. A parent that ends its
// group has its frame formed in full, since the next group starts from it;
// a parent inside a group of parallel axes has not: its offset is first
// turned about the group's direction by the parent's own turn, then by the
// frame the group starts from.
template <Side S, Site K, Site Next, class X>
constexpr auto carry_out(const X& x, const auto& before, const auto& p) {
  constexpr int parent = row_of(parent_of(Next));
  constexpr Site after = static_cast<Site>(static_cast<int>(Next) + 1);
  const auto turn = joint_turn<S, parent>(x);
  if constexpr (group_of(Next) == leg[parent].group) {
    const auto here = p + before * (turn.rotation() * offset<S, Next>);
    if constexpr (Next == K) {
      return here;
    } else {
      return carry_out<S, K, after>(x, before, here);
    }
  } else if constexpr (Next == K && at_parent_origin(Next)) {
    return p;  // a site at its parent's origin, with nothing past it
  } else {
    const auto frame = before * turn.rotation();
    const auto here = p + frame * offset<S, Next>;
    if constexpr (Next == K) {
      return here;
    } else {
      return carry_out<S, K, after>(x, frame, here);
    }
  }
}

// World position of a site's origin (for the toe sole, of the sole point).
// A site's own joint angle does not move it; the toe angle moves the toe sole.
template <Side S, Site K, class X, class T = number_of<X>>
constexpr VectorOf<T> site_position(const X& x) {
  const auto base = base_rotation(x);
  const VectorOf<T> on_line = base_position(x) + base * base_offset<S, line_site<K>>;
  if constexpr (line_site<K> == K) {
    return on_line;
  } else {
    return carry_out<S, K, static_cast<Site>(static_cast<int>(line_site<K>) + 1)>(x, base, on_line);
  }
}

}  // namespace bipedkin::model::inline BIPEDKIN_TARGET
