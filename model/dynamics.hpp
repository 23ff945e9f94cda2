// The robot's equations of motion and its centroidal quantities, by the
// recursive algorithms of rigid-body dynamics (Featherstone's composite
// rigid body algorithm and recursive Newton-Euler algorithm, and the
// centroidal momentum matrix as Orin and Goswami give it), written once
// over the leg's table (model/leg.hpp) and generic over the number type.
//
// The coordinates are the state's: the base is three slides along world x,
// y, z and three hinges about x, the once-turned y and the twice-turned z
// (R_b = Rx(q4) Ry(q5) Rz(q6)), so the mass matrix holds the map from the
// angles' rates to the base's angular velocity, and the bias its rate terms:
//
//   M(q) ddq + C(q, dq) dq + g(q) = B u + (constraint forces)
//
// Frames. Each quantity is given in the frame of a group of the table (the
// joints that turn about one line or about parallel lines): the base frame
// for the first group (the mount and hip abduction), then the frame of the
// last joint of each group for the next. In its group's frame a joint's axis
// is a constant (the group's direction, or for the first group its line),
// so a joint's motion [a; p x a] has a structural axis a, and its point p is
// a constant or, for the parallel joints, the site the group's turns carry
// out. Each body's frame is its site's frame; its inertia is turned into its
// group's frame once a pass (a body whose frame starts the next group keeps
// its own, constant, inertia there), and the passes cross from one group's
// frame to the next only three times a leg.
//
// Passes. positions(x) finds where every body is. Then one recursion a leg
// (leg_pass), Featherstone's: out along the leg, each body's motion and
// what it adds (its force or its momentum, by Newton's and Euler's
// equations at its centre of mass); back in, the composite inertias and the
// sums, each joint's column of M or its force handed over as soon as they
// are known, so that few values stay alive across the leg.
//
// The base's linear velocity is left out of the passes that give forces
// (it is a structural zero there): the equations of motion do not depend on
// it (a uniform translation of the whole robot at constant velocity changes
// no force, gravity being uniform), nor do the rates of the centroidal
// momentum and of the centre of mass. So the bias, the inverse dynamics and
// their derivatives never read dq(1..3), and nothing reads q(1..3) but the
// centre of mass's position and the potential energy.
//
// Nothing here writes an output: each quantity hands its elements to a
// sink, sink(row, column, value) for a matrix and sink(row, value) for a
// column (1-based), with the value a number or a structural constant. The
// passes are functions of their own, so that a set of quantities of one
// state can share them: positions(x) for any, one leg pass for M and the
// bias (mass_matrix_and_bias).
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "model/inertias.hpp"
#include "model/robot.hpp"
#include "model/spatial.hpp"
#include "model/velocity.hpp"

namespace bipedkin::model::inline BIPEDKIN_TARGET {

static_assert(leg_joints == joint_count, "the inertial parameters hold every joint of the leg");

// A three-vector of the parameters (model/inertias.hpp) as the model's; a
// vector of the model as it is.
constexpr Vector vector_of(const Triple& t) { return {t.x, t.y, t.z}; }
template <class V>
constexpr const V& vector_of(const V& v) {
  return v;
}

// ---------------------------------------------------------------------------
// The state's view
//
// Beside q(k) and dq(k) (model/state.hpp), the dynamics read through the
// view the accelerations ddq(k), k = 1..22, the actuator inputs u(k),
// k = 1..10 (only the residual of the equations of motion), and the
// inertial parameters, x.inertias() (a model::Inertias).

// What a pass takes of the motion: the rates (or none: structural zeros),
// the base's linear velocity among them, the accelerations ddq, and gravity.
struct MotionTaken {
  bool rates;
  bool base_translation;
  bool accelerations;
  bool gravity;
};
inline constexpr MotionTaken with_rates_and_accelerations{true, false, true, true};  // inverse dynamics
inline constexpr MotionTaken with_rates{true, false, false, true};                   // the bias
inline constexpr MotionTaken gravity_alone{false, false, false, true};              // g(q)
inline constexpr MotionTaken rates_alone{true, false, false, false};                // the momentum's rate at ddq = 0
inline constexpr MotionTaken full_velocity{true, true, false, false};               // momentum, kinetic energy
inline constexpr MotionTaken no_motion{false, false, false, false};                 // composite inertias alone

namespace dynamics_detail {

// f(std::integral_constant<int, i>{}) for i = 0 .. N - 1, in order.
template <int N, class F>
constexpr void for_each_index(const F& f) {
  [&]<int... i>(std::integer_sequence<int, i...>) { (f(std::integral_constant<int, i>{}), ...); }(
      std::make_integer_sequence<int, N>{});
}

template <MotionTaken M, class X>
constexpr auto rate(const X& x, int k) {
  if constexpr (M.rates) {
    return x.dq(k);
  } else {
    return Zero{};
  }
}
template <MotionTaken M, class X>
constexpr auto acceleration(const X& x, int k) {
  if constexpr (M.accelerations) {
    return x.ddq(k);
  } else {
    return Zero{};
  }
}

// The coordinate of row Row of leg S.
template <Side S, int Row>
inline constexpr int coordinate_of = first_coordinate(S) + Row;

inline constexpr int last_group = group_count - 1;

inline constexpr std::integral_constant<Side, Side::left> left_side{};
inline constexpr std::integral_constant<Side, Side::right> right_side{};

// Whether the frame of row Row's body starts the next group: then its
// inertia is its own, in the next group's frame, and the passes cross from
// one group's frame to the next at it.
template <int Row>
inline constexpr bool opens_group = Row == last_row(leg[Row].group) && leg[Row].group < last_group;

// The origin of a site in its group's frame, where it is constant: a site
// of a group on one line, or the first site of a group (its offset from
// the frame the group starts from).
template <Side S, int Row>
constexpr Vector constant_origin() {
  constexpr int g = leg[Row].group;
  const Vector from = g == 0 ? Vector{0.0, 0.0, 0.0} : home_point<S>(site_of_row(last_row(g - 1)));
  return in_frame(orientation_before(g), home_point<S>(site_of_row(Row)) - from);
}
template <Side S, int Row>
inline constexpr auto group_origin = structural([] { return constant_origin<S, Row>(); });

// A joint's axis in its group's frame: its own frame's axis, through the
// fixed orientation before its turn (the turn leaves its own axis fixed).
template <int Row>
inline constexpr auto joint_axis = fixed_orientation<Row> * unit_axis<leg[Row].axis>();

}  // namespace dynamics_detail

// ---------------------------------------------------------------------------
// Where the bodies are

// One body of a leg, in its group's frame: its frame's orientation (and the
// sine and cosine of its turn's angle), its origin, and its joint's motion
// [a; p x a] about the group frame's origin.
template <class R, class A, class P, class S>
struct LegBody {
  R rotation;
  A turn;
  P origin;
  S motion;
};
template <class R, class A, class P, class S>
LegBody(R, A, P, S) -> LegBody<R, A, P, S>;

namespace dynamics_detail {

template <Side S, int Row, class X, class Done>
constexpr auto bodies_from(const X& x, const Done& done) {
  if constexpr (Row == joint_count) {
    return done;
  } else {
    constexpr int g = leg[Row].group;
    const auto turn = joint_turn<S, Row>(x);
    const auto a = sincos_of(turn.angle);
    const auto rotation = [&] {
      if constexpr (leg[Row].axis == TurnAxis::x) {
        return turn.fixed * rot_x(a);
      } else if constexpr (leg[Row].axis == TurnAxis::y) {
        return turn.fixed * rot_y(a);
      } else {
        return turn.fixed * rot_z(a);
      }
    }();
    const auto origin = [&] {
      if constexpr (Row == first_row(g) || on_one_line(g)) {
        return group_origin<S, Row>;
      } else {
        // The link to the site hangs from its parent's frame, turned about
        // the group's direction in the group's frame.
        const auto& parent = std::get<Row - 1>(done);
        return parent.origin + parent.rotation * offset<S, site_of_row(Row)>;
      }
    }();
    const auto motion = Motion{joint_axis<Row>, cross(origin, joint_axis<Row>)};
    return bodies_from<S, Row + 1>(x, std::tuple_cat(done, std::tuple{LegBody{rotation, a, origin, motion}}));
  }
}

}  // namespace dynamics_detail

// The base frame: its orientation R_b, and the axes of the base's three
// hinges in its own coordinates, b_k = (R_(k+1) ... R_6)^T e_k, so that its
// angular velocity is w = sum b_k dq(k) in base coordinates.
template <class R, class Axes>
struct BaseFrame {
  R rotation;
  Axes axes;
};
template <class R, class Axes>
BaseFrame(R, Axes) -> BaseFrame<R, Axes>;

template <class X>
constexpr auto base_frame(const X& x) {
  const auto turns = base_turns(x);
  const auto r = rotations(turns);
  const auto& [t4, t5, t6] = turns;
  const auto& [r4, r5, r6] = r;
  (void)r4;
  const auto b6 = t6.axis;
  const auto b5 = transpose_times(r6, t5.axis);
  const auto b4 = transpose_times(r6, transpose_times(r5, t4.axis));
  return BaseFrame{frame_of(r), std::tuple{b4, b5, b6}};
}

// The bodies of leg S, where the state puts them.
template <Side S, class X>
constexpr auto leg_bodies(const X& x) {
  return dynamics_detail::bodies_from<S, 0>(x, std::tuple{});
}

// The base frame and both legs' bodies: the one pass over the positions
// that every quantity of a state shares.
template <class X>
constexpr auto positions(const X& x) {
  struct Positions {
    decltype(base_frame(x)) base;
    decltype(leg_bodies<Side::left>(x)) left;
    decltype(leg_bodies<Side::right>(x)) right;
  };
  return Positions{base_frame(x), leg_bodies<Side::left>(x), leg_bodies<Side::right>(x)};
}

// ---------------------------------------------------------------------------
// The bodies' inertias

namespace dynamics_detail {

// An inertia of row Row's body, in its own frame, in its group's frame:
// turned by the row's elementary rotation (sine and cosine a) and then by
// the fixed orientation before it (a signed permutation, which costs
// nothing), and shifted to the group frame's origin.
template <int Row>
constexpr auto in_group_frame(const auto& a, const auto& rotation, const auto& origin, const AnyInertia auto& i) {
  constexpr int axis = static_cast<int>(leg[Row].axis);
  return shifted(SpatialInertia{i.mass, rotation * vector_of(i.first_moment),
                                rotated(fixed_orientation<Row>, rotated_about<axis>(a, i.rotational))},
                 origin);
}

// Row Row's body's inertia about its centre of mass, where the passes use
// it: turned into its group's frame, its centre carried there (or its own,
// for a body that starts the next group); with WithRotational false, its
// mass and centre alone.
template <bool WithRotational, Side S, int Row, class X, class Body>
constexpr auto leg_central_inertia(const X& x, const Body& b) {
  const auto own = central_inertia<WithRotational>(x.inertias().leg(S, Row));
  if constexpr (opens_group<Row>) {
    return own;
  } else {
    constexpr int axis = static_cast<int>(leg[Row].axis);
    return CentralInertia{own.mass, b.origin + b.rotation * own.centre,
                          rotated(fixed_orientation<Row>, rotated_about<axis>(b.turn, own.rotational))};
  }
}

// The same as a spatial inertia about the group frame's origin, for the
// composites, from its inertia about its centre in that frame.
template <bool WithRotational, Side S, int Row, class X>
constexpr auto leg_inertia(const X& x, const auto& central) {
  if constexpr (opens_group<Row>) {
    return spatial_inertia<WithRotational>(x.inertias().leg(S, Row));
  } else {
    return about_origin(central);
  }
}

}  // namespace dynamics_detail

template <bool WithRotational, class X>
constexpr auto base_inertia(const X& x) {
  return spatial_inertia<WithRotational>(x.inertias().base);
}
template <bool WithRotational, class X>
constexpr auto base_central_inertia(const X& x) {
  return central_inertia<WithRotational>(x.inertias().base);
}

// ---------------------------------------------------------------------------
// The motion of the base

// The base's motion in its own frame, from the rates and accelerations M
// takes: angular velocity w = sum b_k dq(k), angular acceleration
// sum b_k ddq(k) + sum over k < j of (b_k dq(k)) x (b_j dq(j)) (each axis
// turns with the hinges after it), linear velocity R_b^T dq(1..3) where
// asked, and for linear acceleration R_b^T (ddq(1..3) - g): gravity as an
// upward acceleration of everything.
template <MotionTaken M, class X, class Base>
constexpr auto base_motion(const X& x, const Base& base) {
  using namespace dynamics_detail;
  const auto& [b4, b5, b6] = base.axes;
  const auto w4 = b4 * rate<M>(x, base_roll);
  const auto w5 = b5 * rate<M>(x, base_pitch);
  const auto w6 = b6 * rate<M>(x, base_yaw);
  const auto velocity = [&] {
    if constexpr (M.rates && M.base_translation) {
      return Motion{w4 + w5 + w6, transpose_times(base.rotation, VectorOf<number_of<X>>{x.dq(base_x), x.dq(base_y),
                                                                                       x.dq(base_z)})};
    } else {
      return Motion{w4 + w5 + w6, zero_vector};
    }
  }();
  const auto alpha = b4 * acceleration<M>(x, base_roll) + b5 * acceleration<M>(x, base_pitch) +
                     b6 * acceleration<M>(x, base_yaw) + cross(w4, w5 + w6) + cross(w5, w6);
  const auto linear = [&] {
    const auto ddp = Vec3{acceleration<M>(x, base_x), acceleration<M>(x, base_y), acceleration<M>(x, base_z)};
    if constexpr (M.gravity) {
      const Vector g = vector_of(x.inertias().gravity);
      return transpose_times(base.rotation, ddp - g);
    } else {
      return transpose_times(base.rotation, ddp);
    }
  }();
  const auto acceleration_ = Motion{alpha, linear};
  struct BaseMotion {
    std::remove_cvref_t<decltype(velocity)> v;
    std::remove_cvref_t<decltype(acceleration_)> a;
  };
  return BaseMotion{velocity, acceleration_};
}

// ---------------------------------------------------------------------------
// The pass along a leg

namespace dynamics_detail {

// The velocity and acceleration of a body, in the frame its inertia is in.
template <class V, class A>
struct BodyMotion {
  V v;
  A a;
};
template <class V, class A>
BodyMotion(V, A) -> BodyMotion<V, A>;

// What the pass back in carries: the composite inertia (Zero where not
// wanted) and the sum of what the bodies add.
template <class C, class F>
struct Sums {
  C composite;
  F sum;
};
template <class C, class F>
Sums(C, F) -> Sums<C, F>;

// Out along the leg from row Row and back in (see leg_pass).
template <bool WithRotational, bool Composites, MotionTaken M, Side S, int Row, class X, class Bodies, class V, class A,
          class Own, class Visit>
constexpr auto leg_pass_from(const X& x, const Bodies& bodies, const V& v_before, const A& a_before, const Own& own,
                             const Visit& visit) {
  const auto& b = std::get<Row>(bodies);
  constexpr int k = coordinate_of<S, Row>;
  // Out: the body's motion from its parent's.
  const auto s_rate = b.motion * rate<M>(x, k);
  const auto v = v_before + s_rate;
  const auto a = a_before + b.motion * acceleration<M>(x, k) + cross(v, s_rate);
  const auto here = [&] {
    if constexpr (opens_group<Row>) {
      return BodyMotion{motion_to_child(b.rotation, b.origin, v), motion_to_child(b.rotation, b.origin, a)};
    } else {
      return BodyMotion{v, a};
    }
  }();
  const auto central = leg_central_inertia<WithRotational, S, Row>(x, b);
  const auto mine = own(central, here);
  // Back in: this body and everything past it.
  const auto composite_with = [&](const auto& rest) {
    if constexpr (!Composites) {
      return Zero{};
    } else if constexpr (opens_group<Row>) {
      return in_group_frame<Row>(b.turn, b.rotation, b.origin, leg_inertia<WithRotational, S, Row>(x, central) + rest);
    } else {
      return leg_inertia<WithRotational, S, Row>(x, central) + rest;
    }
  };
  const auto sums = [&] {
    if constexpr (Row == joint_count - 1) {
      static_assert(!opens_group<Row>);
      if constexpr (Composites) {
        return Sums{leg_inertia<WithRotational, S, Row>(x, central), mine};
      } else {
        return Sums{Zero{}, mine};
      }
    } else {
      const auto rest = leg_pass_from<WithRotational, Composites, M, S, Row + 1>(x, bodies, here.v, here.a, own, visit);
      const auto sum = [&] {
        if constexpr (opens_group<Row>) {
          return force_to_parent(b.rotation, b.origin, mine + rest.sum);
        } else {
          return mine + rest.sum;
        }
      }();
      return Sums{composite_with(rest.composite), sum};
    }
  }();
  visit(std::integral_constant<int, Row>{}, sums.composite, sums.sum);
  return sums;
}

// What a body adds in a pass, from its inertia about its centre of mass
// and its motion: the force that moves it (I a + v x* I v), or its momentum.
constexpr auto body_force(const auto& inertia, const auto& m) { return central_force(inertia, m.v, m.a); }
inline constexpr auto forces = [](const auto& inertia, const auto& m) { return body_force(inertia, m); };
inline constexpr auto momenta = [](const auto& inertia, const auto& m) { return central_momentum(inertia, m.v); };
inline constexpr auto nothing = [](const auto&, const auto&) { return Force{zero_vector, zero_vector}; };
inline constexpr auto no_visit = [](auto, const auto&, const auto&) {};

}  // namespace dynamics_detail

// One pass out along leg S and back in, Featherstone's way. Out: each
// body's motion from its parent's, v = v_parent + S dq and a = a_parent +
// S ddq + v x S dq, with the rates and accelerations M takes (none at all
// for no_motion: structural zeros), from the base's (base_motion), and
// own(inertia, motion), what the body adds (its force, its momentum, or
// nothing). Back in: each row's composite inertia (the inertia of its body
// and every body past it, where Composites) and the sum of what those
// bodies add, both in the row's group frame about its origin, handed to
// visit(row, composite, sum), then carried into the frame before where a
// group starts. Each body's inertia is turned into its group's frame once.
// Returns the leg's composite inertia and sum in the base frame.
template <bool WithRotational, bool Composites, MotionTaken M, Side S, class X, class Bodies, class BaseMotion,
          class Own, class Visit>
constexpr auto leg_pass(const X& x, const Bodies& bodies, const BaseMotion& base, const Own& own, const Visit& visit) {
  return dynamics_detail::leg_pass_from<WithRotational, Composites, M, S, 0>(x, bodies, base.v, base.a, own, visit);
}

// The whole robot's mass and first moment about the base origin, in the
// base frame: what its centre of mass needs.
template <class X, class P>
constexpr auto first_moment(const X& x, const P& p) {
  using namespace dynamics_detail;
  const auto base = base_motion<no_motion>(x, p.base);
  return base_inertia<false>(x) + leg_pass<false, true, no_motion, Side::left>(x, p.left, base, nothing, no_visit).composite +
         leg_pass<false, true, no_motion, Side::right>(x, p.right, base, nothing, no_visit).composite;
}

// ---------------------------------------------------------------------------
// The mass matrix (composite rigid body algorithm)

namespace dynamics_detail {

// The base's rows of a column whose force (the momentum the column's unit
// rate gives every body it moves) is f, in the base frame: the slides'
// R_b f_linear, the hinges' b_k . f_angular.
template <class Base, class F, class Sink>
constexpr void base_rows(const Base& base, const F& f, int column, const Sink& sink) {
  const auto linear = base.rotation * f.linear;
  sink(base_x, column, linear.x);
  sink(base_y, column, linear.y);
  sink(base_z, column, linear.z);
  sink(base_roll, column, dot(std::get<0>(base.axes), f.angular));
  sink(base_pitch, column, dot(std::get<1>(base.axes), f.angular));
  sink(base_yaw, column, dot(std::get<2>(base.axes), f.angular));
}

// A force f in the frame of Row's group, carried down the leg to the base
// frame: visit(row, f) with f in the frame of each row's group from Row
// down to the mount's, and f in the base frame returned.
template <int Row, class Bodies, class F, class Visit>
constexpr auto to_base(const Bodies& bodies, const F& f, const Visit& visit) {
  visit(std::integral_constant<int, Row>{}, f);
  if constexpr (Row == 0) {
    return f;
  } else if constexpr (opens_group<Row - 1>) {
    const auto& frame = std::get<Row - 1>(bodies);
    return to_base<Row - 1>(bodies, force_to_parent(frame.rotation, frame.origin, f), visit);
  } else {
    return to_base<Row - 1>(bodies, f, visit);
  }
}

// Column `column` of leg S in M, from its row's composite inertia: the
// momentum F = Ic S of a unit rate, whose power on each joint before it
// (in that joint's group frame) and on the base's coordinates is the
// column's element; its diagonal adds the joint's armature.
template <Side S, int Column, class X, class Bodies, class Base, class Composite, class Sink>
constexpr void mass_matrix_column(const X& x, const Bodies& bodies, const Base& base, const Composite& composite,
                                  const Sink& sink) {
  constexpr int k = coordinate_of<S, Column>;
  const auto& b = std::get<Column>(bodies);
  const auto f = composite * b.motion;
  sink(k, k, dot(b.motion, f) + x.inertias().armature(S, Column));
  const auto in_base = to_base<Column>(bodies, f, [&](auto r, const auto& g) {
    constexpr int row = decltype(r)::value;
    if constexpr (row != Column) sink(coordinate_of<S, row>, k, dot(std::get<row>(bodies).motion, g));
  });
  base_rows(base, in_base, k, sink);
}

// The base's own block, from the whole robot's inertia I = (m, h, I_o): a
// slide moves it as m along its world axis, a hinge b_k as the momentum
// [I_o b_k; b_k x h].
template <class Base, class Total, class Sink>
constexpr void base_block(const Base& base, const Total& total, const Sink& sink) {
  sink(base_x, base_x, total.mass);
  sink(base_y, base_y, total.mass);
  sink(base_z, base_z, total.mass);
  for_each_index<3>([&](auto hinge) {
    constexpr int k = decltype(hinge)::value;
    const auto f = total * Motion{std::get<k>(base.axes), zero_vector};
    const auto linear = base.rotation * f.linear;
    sink(base_x, base_roll + k, linear.x);
    sink(base_y, base_roll + k, linear.y);
    sink(base_z, base_roll + k, linear.z);
    for_each_index<k + 1>([&](auto other) {
      constexpr int j = decltype(other)::value;
      sink(base_roll + j, base_roll + k, dot(std::get<j>(base.axes), f.angular));
    });
  });
}

// A sink of both M(i, j) and M(j, i) from one value.
template <class Sink>
constexpr auto symmetric(const Sink& sink) {
  return [&sink](int i, int j, const auto& v) {
    sink(i, j, v);
    if (i != j) sink(j, i, v);
  };
}

// The force on joint k (its row Row) from the force f its body and those
// past it need: S . f, and its armature times ddq(k) where M takes
// accelerations.
template <MotionTaken M, Side S, int Row, class X, class Body, class F, class Sink>
constexpr void joint_force(const X& x, const Body& b, const F& f, const Sink& sink) {
  constexpr int k = coordinate_of<S, Row>;
  if constexpr (M.accelerations) {
    sink(k, dot(b.motion, f) + x.inertias().armature(S, Row) * x.ddq(k));
  } else {
    sink(k, dot(b.motion, f));
  }
}

}  // namespace dynamics_detail

// M(q), 22 x 22: sink(i, j, M(i, j)) for every element but those zero in
// every state (the two legs' blocks between them, the slides' between
// themselves). Each column below the diagonal is computed once, and M(i, j)
// and M(j, i) are handed the same value.
template <class X, class P, class Sink>
constexpr void mass_matrix(const X& x, const P& p, const Sink& sink) {
  using namespace dynamics_detail;
  const auto both = symmetric(sink);
  const auto base = base_motion<no_motion>(x, p.base);
  const auto leg = [&](auto side, const auto& bodies) {
    constexpr Side S = decltype(side)::value;
    return leg_pass<true, true, no_motion, S>(x, bodies, base, nothing, [&](auto r, const auto& composite, const auto&) {
             mass_matrix_column<S, decltype(r)::value>(x, bodies, p.base, composite, both);
           }).composite;
  };
  base_block(p.base, base_inertia<true>(x) + leg(left_side, p.left) + leg(right_side, p.right), both);
}

// ---------------------------------------------------------------------------
// Inverse dynamics (recursive Newton-Euler algorithm)

// The forces of leg S's joints, sink(k, tau_k) for its eight coordinates,
// with the motion M takes and the base moving as `base` (base_motion), and
// the leg's force on the base about its origin in the base frame. A leg's
// joints read the base's angles and motion and their own leg alone; g(q)
// (gravity_alone) needs the bodies' masses and first moments alone.
template <MotionTaken M, Side S, class X, class Bodies, class BaseMotion, class Sink>
constexpr auto leg_inverse_dynamics(const X& x, const Bodies& bodies, const BaseMotion& base, const Sink& sink) {
  using namespace dynamics_detail;
  constexpr bool with_rotational = M.rates || M.accelerations;
  return leg_pass<with_rotational, false, M, S>(x, bodies, base, forces, [&](auto r, const auto&, const auto& f) {
           constexpr int row = decltype(r)::value;
           joint_force<M, S, row>(x, std::get<row>(bodies), f, sink);
         }).sum;
}

// M ddq + C dq + g as the recursive Newton-Euler algorithm gives it, with
// the rates and accelerations M takes (with_rates_and_accelerations: the
// inverse dynamics; with_rates: the bias C dq + g; gravity_alone: g):
// sink(k, tau_k) for k = 1..22. The leg joints' armatures add their
// ddq(k) times the armature.
template <MotionTaken M, class X, class P, class Sink>
constexpr void inverse_dynamics(const X& x, const P& p, const Sink& sink) {
  using namespace dynamics_detail;
  constexpr bool with_rotational = M.rates || M.accelerations;
  const auto base = base_motion<M>(x, p.base);
  const auto f = body_force(base_central_inertia<with_rotational>(x), base) + leg_inverse_dynamics<M, Side::left>(x, p.left, base, sink) +
                 leg_inverse_dynamics<M, Side::right>(x, p.right, base, sink);
  base_rows(p.base, f, 0, [&](int i, int, const auto& v) { sink(i, v); });
}

// M and the bias C dq + g from one pass along each leg, as a set of the
// two asks for them: each body's inertia is turned into its group's frame
// once, for its composite and for its force. The same values as
// mass_matrix and inverse_dynamics<with_rates>.
template <class X, class P, class MassSink, class BiasSink>
constexpr void mass_matrix_and_bias(const X& x, const P& p, const MassSink& mass, const BiasSink& bias) {
  using namespace dynamics_detail;
  constexpr MotionTaken M = with_rates;
  const auto both = symmetric(mass);
  const auto base = base_motion<M>(x, p.base);
  const auto leg = [&](auto side, const auto& bodies) {
    constexpr Side S = decltype(side)::value;
    return leg_pass<true, true, M, S>(x, bodies, base, forces, [&](auto r, const auto& composite, const auto& f) {
      constexpr int row = decltype(r)::value;
      mass_matrix_column<S, row>(x, bodies, p.base, composite, both);
      joint_force<M, S, row>(x, std::get<row>(bodies), f, bias);
    });
  };
  const auto left = leg(left_side, p.left);
  const auto right = leg(right_side, p.right);
  base_block(p.base, base_inertia<true>(x) + left.composite + right.composite, both);
  base_rows(p.base, body_force(base_central_inertia<true>(x), base) + left.sum + right.sum, 0,
            [&](int i, int, const auto& v) { bias(i, v); });
}

// The total force on the robot's bodies (the rate of their momentum) about
// the base origin in the base frame, with the motion M takes: no joint's
// force, only the sum. With WithRotational false, its linear part alone is
// right.
template <bool WithRotational, MotionTaken M, class X, class P>
constexpr auto total_force(const X& x, const P& p) {
  using namespace dynamics_detail;
  const auto base = base_motion<M>(x, p.base);
  return body_force(base_central_inertia<WithRotational>(x), base) +
         leg_pass<WithRotational, false, M, Side::left>(x, p.left, base, forces, no_visit).sum +
         leg_pass<WithRotational, false, M, Side::right>(x, p.right, base, forces, no_visit).sum;
}

// ---------------------------------------------------------------------------
// Momentum and energy

// The robot's momentum about the base origin in the base frame (the sum of
// every body's I v) with the base's full velocity, and with WithRotational
// its kinetic energy: the sum of v . I v / 2 over the bodies, which is
// (v_b . h + sum of dq(k) S_k . h_k) / 2 with h the whole momentum and h_k
// that of the bodies joint k moves, and of the armatures' dq(k)^2 / 2.
template <bool WithRotational, class X, class P>
constexpr auto momentum_and_energy(const X& x, const P& p) {
  using namespace dynamics_detail;
  constexpr MotionTaken M = full_velocity;
  const auto base = base_motion<M>(x, p.base);
  auto twice_energy = number_of<X>{};
  const auto leg = [&](auto side, const auto& bodies) {
    constexpr Side S = decltype(side)::value;
    return leg_pass<WithRotational, false, M, S>(x, bodies, base, momenta, [&](auto r, const auto&, const auto& h) {
             if constexpr (WithRotational) {
               constexpr int row = decltype(r)::value;
               const auto dq = x.dq(coordinate_of<S, row>);
               twice_energy += dq * (dot(std::get<row>(bodies).motion, h) + x.inertias().armature(S, row) * dq);
             }
           }).sum;
  };
  const auto h = central_momentum(base_central_inertia<WithRotational>(x), base.v) + leg(left_side, p.left) +
                 leg(right_side, p.right);
  struct Result {
    std::remove_cvref_t<decltype(h)> momentum;
    number_of<X> kinetic_energy;
  };
  return Result{h, (dot(base.v, h) + twice_energy) * 0.5};
}

// ---------------------------------------------------------------------------
// Centroidal quantities
//
// The centre of mass c = p_b + R_b h / m from the whole robot's first moment
// h about the base origin (base frame, first_moment). A momentum [n; f]
// about the base origin in the base frame is, about the centre of mass in
// world axes, [R_b f; R_b (n - (h / m) x f)]: the centroidal momentum
// h_G = A_G dq, its rate at ddq = 0 Adot_G dq, and the centre of mass's
// velocity and acceleration bias, f / m of the same.

template <class X, class P, class I>
constexpr auto centre_of_mass(const X& x, const P& p, const I& first) {
  return base_position(x) + p.base.rotation * (first.first_moment * x.inertias().inverse_total_mass);
}

// A momentum (or its rate) about the base origin, about the centre of mass
// in world axes.
template <class X, class P, class I, class F>
constexpr auto centroidal(const X& x, const P& p, const I& first, const F& f) {
  const auto offset = first.first_moment * x.inertias().inverse_total_mass;
  return Force{p.base.rotation * (f.angular - cross(offset, f.linear)), p.base.rotation * f.linear};
}

// The centroidal momentum matrix A_G (6 x 22, rows: linear, then angular
// about the centre of mass, world axes): column k is the momentum of a unit
// rate of coordinate k, the composite inertia of what it moves times its
// motion, carried to the base frame and then to the centre of mass.
// sink(i, k, value) for every element but those zero in every state (the
// slides' angular rows and off-diagonal linear ones). With WithRotational
// false, the linear rows alone are right: m J_com.
template <bool WithRotational, class X, class P, class Sink>
constexpr void centroidal_matrix(const X& x, const P& p, const Sink& sink) {
  using namespace dynamics_detail;
  const auto first = first_moment(x, p);
  const auto column = [&](int k, const auto& f) {
    const auto g = centroidal(x, p, first, f);
    sink(1, k, g.linear.x);
    sink(2, k, g.linear.y);
    sink(3, k, g.linear.z);
    sink(4, k, g.angular.x);
    sink(5, k, g.angular.y);
    sink(6, k, g.angular.z);
  };
  const auto base = base_motion<no_motion>(x, p.base);
  const auto leg = [&](auto side, const auto& bodies) {
    constexpr Side S = decltype(side)::value;
    return leg_pass<WithRotational, true, no_motion, S>(x, bodies, base, nothing, [&](auto r, const auto& composite, const auto&) {
             constexpr int row = decltype(r)::value;
             column(coordinate_of<S, row>, to_base<row>(bodies, composite * std::get<row>(bodies).motion, [](auto, const auto&) {}));
           }).composite;
  };
  const auto total = base_inertia<WithRotational>(x) + leg(left_side, p.left) + leg(right_side, p.right);
  // A slide moves everything along its axis: momentum m e_i, none about
  // the centre of mass.
  sink(1, base_x, total.mass);
  sink(2, base_y, total.mass);
  sink(3, base_z, total.mass);
  for_each_index<3>([&](auto hinge) {
    constexpr int k = decltype(hinge)::value;
    column(base_roll + k, total * Motion{std::get<k>(p.base.axes), zero_vector});
  });
}

// The potential energy in gravity, V = -m g . c.
template <class X, class P, class I>
constexpr auto potential_energy(const X& x, const P& p, const I& first) {
  const Vector g = vector_of(x.inertias().gravity);
  return -dot(g, base_position(x) * first.mass + p.base.rotation * first.first_moment);
}

}  // namespace bipedkin::model::inline BIPEDKIN_TARGET
