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
// out. Each body's frame is its site's frame; its inertia is turned and
// shifted into its group's frame once per state (a body whose frame starts
// the next group keeps its own, constant, inertia there), and the passes
// cross from one group's frame to the next only three times a leg.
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
// state can share them (positions(x) and the composite inertias for the
// mass matrix, the bias and the centroidal momentum matrix alike).
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "model/inertias.hpp"
#include "model/robot.hpp"
#include "model/spatial.hpp"
#include "model/velocity.hpp"

namespace bipedkin::model {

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
// The positions pass: where each body is

// One body of a leg, in its group's frame: its frame's orientation and
// origin, its joint's motion [a; p x a] (about the group frame's origin),
// and its inertia (in the group's frame, or its own for a body that starts
// the next group).
template <class R, class P, class S, class I>
struct LegBody {
  R rotation;
  P origin;
  S motion;
  I inertia;
};
template <class R, class P, class S, class I>
LegBody(R, P, S, I) -> LegBody<R, P, S, I>;

namespace dynamics_detail {

template <bool WithRotational, Side S, int Row, class X, class Done>
constexpr auto bodies_from(const X& x, const Done& done) {
  if constexpr (Row == joint_count) {
    return done;
  } else {
    constexpr int g = leg[Row].group;
    const auto rotation = joint_turn<S, Row>(x).rotation();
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
    const auto own = spatial_inertia<WithRotational>(x.inertias().leg(S, Row));
    const auto inertia = [&] {
      if constexpr (opens_group<Row>) {
        return own;
      } else {
        return in_parent(rotation, origin, own);
      }
    }();
    return bodies_from<WithRotational, S, Row + 1>(x,
                                                   std::tuple_cat(done, std::tuple{LegBody{rotation, origin, motion, inertia}}));
  }
}

}  // namespace dynamics_detail

// The base frame: its orientation R_b, the axes of the base's three hinges
// in its own coordinates, b_k = (R_(k+1) ... R_6)^T e_k (so that its angular
// velocity is w = sum b_k dq(k), in base coordinates), and the base's
// inertia in its own frame.
template <class R, class Axes, class I>
struct BaseFrame {
  R rotation;
  Axes axes;
  I inertia;
};
template <class R, class Axes, class I>
BaseFrame(R, Axes, I) -> BaseFrame<R, Axes, I>;

template <bool WithRotational, class X>
constexpr auto base_frame(const X& x) {
  const auto turns = base_turns(x);
  const auto r = rotations(turns);
  const auto& [t4, t5, t6] = turns;
  const auto& [r4, r5, r6] = r;
  (void)r4;
  const auto b6 = t6.axis;
  const auto b5 = transpose_times(r6, t5.axis);
  const auto b4 = transpose_times(r6, transpose_times(r5, t4.axis));
  return BaseFrame{frame_of(r), std::tuple{b4, b5, b6}, spatial_inertia<WithRotational>(x.inertias().base)};
}

// The bodies of leg S, where the state puts them.
template <bool WithRotational, Side S, class X>
constexpr auto leg_bodies(const X& x) {
  return dynamics_detail::bodies_from<WithRotational, S, 0>(x, std::tuple{});
}

// Every body of both legs and the base, where the state puts them; with
// WithRotational false, their masses and first moments alone (what the
// centre of mass and gravity need).
template <bool WithRotational, class X>
constexpr auto positions(const X& x) {
  struct Positions {
    decltype(base_frame<WithRotational>(x)) base;
    decltype(leg_bodies<WithRotational, Side::left>(x)) left;
    decltype(leg_bodies<WithRotational, Side::right>(x)) right;
  };
  return Positions{base_frame<WithRotational>(x), leg_bodies<WithRotational, Side::left>(x),
                   leg_bodies<WithRotational, Side::right>(x)};
}

// ---------------------------------------------------------------------------
// Composite inertias

namespace dynamics_detail {

// The composite inertias of leg bodies Row and out: for each row, the
// inertia of its body and every body past it, in its group's frame.
template <int Row, class Bodies>
constexpr auto composites_from(const Bodies& bodies) {
  const auto& b = std::get<Row>(bodies);
  if constexpr (Row == joint_count - 1) {
    return std::tuple{b.inertia};
  } else {
    const auto rest = composites_from<Row + 1>(bodies);
    if constexpr (opens_group<Row>) {
      return std::tuple_cat(std::tuple{in_parent(b.rotation, b.origin, b.inertia + std::get<0>(rest))}, rest);
    } else {
      return std::tuple_cat(std::tuple{b.inertia + std::get<0>(rest)}, rest);
    }
  }
}

}  // namespace dynamics_detail

// The composite inertias of both legs (row by row, as above) and of the
// whole robot in the base frame about the base origin.
template <class P>
constexpr auto composites(const P& p) {
  const auto l = dynamics_detail::composites_from<0>(p.left);
  const auto r = dynamics_detail::composites_from<0>(p.right);
  const auto t = p.base.inertia + std::get<0>(l) + std::get<0>(r);
  struct Composites {
    std::remove_cvref_t<decltype(l)> left;
    std::remove_cvref_t<decltype(r)> right;
    std::remove_cvref_t<decltype(t)> total;
  };
  return Composites{l, r, t};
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

template <Side S, class X, class Bodies, class Composites, class Base, class Sink>
constexpr void leg_columns(const X& x, const Bodies& bodies, const Composites& composite, const Base& base,
                           const Sink& sink) {
  for_each_index<joint_count>([&](auto c) {
    constexpr int column = decltype(c)::value;
    constexpr int k = coordinate_of<S, column>;
    const auto& b = std::get<column>(bodies);
    const auto f = std::get<column>(composite) * b.motion;
    sink(k, k, dot(b.motion, f) + x.inertias().armature(S, column));
    // The rows of the joints before it: each in its group's frame.
    const auto in_base = to_base<column>(bodies, f, [&](auto r, const auto& g) {
      constexpr int row = decltype(r)::value;
      if constexpr (row != column) sink(coordinate_of<S, row>, k, dot(std::get<row>(bodies).motion, g));
    });
    base_rows(base, in_base, k, sink);
  });
}

}  // namespace dynamics_detail

// M(q), 22 x 22: sink(i, j, M(i, j)) for every element but those zero in
// every state (the two legs' blocks between them, the slides' between
// themselves). Only the lower triangle's columns are computed, each once:
// M(i, j) and M(j, i) are the same value, handed over twice.
template <class X, class P, class C, class Sink>
constexpr void mass_matrix(const X& x, const P& p, const C& c, Sink&& sink) {
  const auto both = [&](int i, int j, const auto& v) {
    sink(i, j, v);
    if (i != j) sink(j, i, v);
  };
  dynamics_detail::leg_columns<Side::left>(x, p.left, c.left, p.base, both);
  dynamics_detail::leg_columns<Side::right>(x, p.right, c.right, p.base, both);
  // The base's own block, from the whole robot's inertia I = (m, h, I_o):
  // a slide moves it as m along its world axis, a hinge b_k as the
  // momentum [I_o b_k; b_k x h].
  const auto& total = c.total;
  both(base_x, base_x, total.mass);
  both(base_y, base_y, total.mass);
  both(base_z, base_z, total.mass);
  dynamics_detail::for_each_index<3>([&](auto hinge) {
    constexpr int k = decltype(hinge)::value;
    const auto f = total * Motion{std::get<k>(p.base.axes), zero_vector};
    const auto linear = p.base.rotation * f.linear;
    both(base_x, base_roll + k, linear.x);
    both(base_y, base_roll + k, linear.y);
    both(base_z, base_roll + k, linear.z);
    dynamics_detail::for_each_index<k + 1>([&](auto other) {
      constexpr int j = decltype(other)::value;
      both(base_roll + j, base_roll + k, dot(std::get<j>(p.base.axes), f.angular));
    });
  });
}

// ---------------------------------------------------------------------------
// Inverse dynamics (recursive Newton-Euler algorithm)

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
      return Motion{w4 + w5 + w6, transpose_times(base.rotation, VectorOf<number_of<X>>{x.dq(base_x), x.dq(base_y), x.dq(base_z)})};
    } else {
      return Motion{w4 + w5 + w6, zero_vector};
    }
  }();
  const auto alpha = b4 * acceleration<M>(x, base_roll) + b5 * acceleration<M>(x, base_pitch) +
                     b6 * acceleration<M>(x, base_yaw) + cross(w4, w5 + w6) + cross(w5, w6);
  const auto linear = [&] {
    const auto ddp = Vec3{acceleration<M>(x, base_x), acceleration<M>(x, base_y), acceleration<M>(x, base_z)};
    if constexpr (M.gravity) {
      const Vector& g = x.inertias().gravity;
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

namespace dynamics_detail {

// The velocity and acceleration of a body, in the frame its inertia is in.
template <class V, class A>
struct BodyMotion {
  V v;
  A a;
};
template <class V, class A>
BodyMotion(V, A) -> BodyMotion<V, A>;

// The motions of leg bodies Row and out, each from its parent's (v_before,
// a_before, in Row's group frame): v = v_before + S dq, a = a_before +
// S ddq + v x S dq.
template <MotionTaken M, Side S, int Row, class X, class Bodies>
constexpr auto motions_from(const X& x, const Bodies& bodies, const auto& v_before, const auto& a_before) {
  const auto& b = std::get<Row>(bodies);
  constexpr int k = coordinate_of<S, Row>;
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
  if constexpr (Row == joint_count - 1) {
    return std::tuple{here};
  } else {
    return std::tuple_cat(std::tuple{here}, motions_from<M, S, Row + 1>(x, bodies, here.v, here.a));
  }
}

// The force that moves a body as m says: I a + v x* I v.
constexpr auto body_force(const auto& inertia, const auto& m) {
  return inertia * m.a + cross(m.v, inertia * m.v);
}

// The sum of `own` over leg bodies Row and out, in Row's group frame, and
// joint(k, motion, sum) for each of their joints, from the outermost in.
template <Side S, int Row, class Bodies, class Motions, class Own, class Joint>
constexpr auto sum_from(const Bodies& bodies, const Motions& motions, const Own& own, const Joint& joint) {
  const auto& b = std::get<Row>(bodies);
  const auto mine = own(b.inertia, std::get<Row>(motions));
  const auto total = [&] {
    if constexpr (Row == joint_count - 1) {
      return mine;
    } else if constexpr (opens_group<Row>) {
      return force_to_parent(b.rotation, b.origin, mine + sum_from<S, Row + 1>(bodies, motions, own, joint));
    } else {
      return mine + sum_from<S, Row + 1>(bodies, motions, own, joint);
    }
  }();
  joint(coordinate_of<S, Row>, Row, b.motion, total);
  return total;
}

}  // namespace dynamics_detail

// The forces of leg S's joints, sink(k, tau_k) for its eight coordinates,
// with the motion M takes and the base moving as `base` (base_motion), and
// the leg's force on the base about its origin in the base frame. A leg's
// joints read the base's angles and motion and their own leg alone.
template <MotionTaken M, Side S, class X, class Bodies, class BaseMotion, class Sink>
constexpr auto leg_inverse_dynamics(const X& x, const Bodies& bodies, const BaseMotion& base, const Sink& sink) {
  using namespace dynamics_detail;
  const auto motions = motions_from<M, S, 0>(x, bodies, base.v, base.a);
  return sum_from<S, 0>(bodies, motions, [](const auto& i, const auto& m) { return body_force(i, m); },
                        [&](int k, int row, const auto& s, const auto& f) {
                          if constexpr (M.accelerations) {
                            sink(k, dot(s, f) + x.inertias().armature(S, row) * x.ddq(k));
                          } else {
                            sink(k, dot(s, f));
                          }
                        });
}

// M ddq + C dq + g as the recursive Newton-Euler algorithm gives it, with
// the rates and accelerations M takes (with_rates_and_accelerations: the
// inverse dynamics; with_rates: the bias C dq + g; gravity_alone: g):
// sink(k, tau_k) for k = 1..22. The leg joints' armatures add their
// ddq(k) times the armature.
template <MotionTaken M, class X, class P, class Sink>
constexpr void inverse_dynamics(const X& x, const P& p, const Sink& sink) {
  using namespace dynamics_detail;
  const auto base = base_motion<M>(x, p.base);
  const auto f = body_force(p.base.inertia, base) + leg_inverse_dynamics<M, Side::left>(x, p.left, base, sink) +
                 leg_inverse_dynamics<M, Side::right>(x, p.right, base, sink);
  base_rows(p.base, f, 0, [&](int i, int, const auto& v) { sink(i, v); });
}

// The total force on the robot's bodies (the rate of their momentum) about
// the base origin in the base frame, with the motion M takes: no joint's
// force, only the sum.
template <MotionTaken M, class X, class P>
constexpr auto total_force(const X& x, const P& p) {
  using namespace dynamics_detail;
  const auto base = base_motion<M>(x, p.base);
  const auto own = [](const auto& i, const auto& m) { return body_force(i, m); };
  const auto none = [](int, int, const auto&, const auto&) {};
  return body_force(p.base.inertia, base) +
         sum_from<Side::left, 0>(p.left, motions_from<M, Side::left, 0>(x, p.left, base.v, base.a), own, none) +
         sum_from<Side::right, 0>(p.right, motions_from<M, Side::right, 0>(x, p.right, base.v, base.a), own, none);
}

// ---------------------------------------------------------------------------
// Momentum and energy

// The robot's momentum about the base origin in the base frame (the sum of
// every body's I v), and its kinetic energy, the sum of v . I v / 2 and of
// the armatures' dq(k)^2 / 2; with the base's full velocity.
template <class X, class P>
constexpr auto momentum_and_energy(const X& x, const P& p) {
  using namespace dynamics_detail;
  constexpr MotionTaken M = full_velocity;
  const auto base = base_motion<M>(x, p.base);
  const auto momentum_of = [](const auto& i, const auto& m) { return i * m.v; };
  const auto base_momentum = p.base.inertia * base.v;
  auto twice_energy = dot(base.v, base_momentum);
  const auto leg = [&](auto side, const auto& bodies) {
    constexpr Side S = decltype(side)::value;
    const auto motions = motions_from<M, S, 0>(x, bodies, base.v, base.a);
    // Each body's v . I v, and each armature's dq^2.
    for_each_index<joint_count>([&](auto r) {
      constexpr int row = decltype(r)::value;
      const auto& v = std::get<row>(motions).v;
      const auto dq = x.dq(coordinate_of<S, row>);
      twice_energy += dot(v, std::get<row>(bodies).inertia * v) + x.inertias().armature(S, row) * (dq * dq);
    });
    return sum_from<S, 0>(bodies, motions, momentum_of, [](int, int, const auto&, const auto&) {});
  };
  const auto h = base_momentum + leg(left_side, p.left) + leg(right_side, p.right);
  struct Result {
    decltype(h) momentum;
    decltype(twice_energy) kinetic_energy;
  };
  return Result{h, twice_energy * 0.5};
}

// ---------------------------------------------------------------------------
// Centroidal quantities
//
// The centre of mass c = p_b + R_b h / m from the whole robot's first moment
// h about the base origin (base frame). A momentum [n; f] about the base
// origin in the base frame is, about the centre of mass in world axes,
// [R_b f; R_b (n - (h / m) x f)]: the centroidal momentum h_G = A_G dq, its
// rate at ddq = 0 Adot_G dq, and the centre of mass's velocity and
// acceleration bias, f / m of the same.

template <class X, class P, class C>
constexpr auto centre_of_mass(const X& x, const P& p, const C& c) {
  return base_position(x) + p.base.rotation * (c.total.first_moment * x.inertias().inverse_total_mass);
}

// A momentum (or its rate) about the base origin, about the centre of mass
// in world axes.
template <class X, class P, class C, class F>
constexpr auto centroidal(const X& x, const P& p, const C& c, const F& f) {
  const auto offset = c.total.first_moment * x.inertias().inverse_total_mass;
  return Force{p.base.rotation * (f.angular - cross(offset, f.linear)), p.base.rotation * f.linear};
}

// The centroidal momentum matrix A_G (6 x 22, rows: linear, then angular
// about the centre of mass, world axes): column k is the momentum of a unit
// rate of coordinate k, the composite inertia of what it moves times its
// motion, carried to the base frame and then to the centre of mass.
// sink(i, k, value) for every element but those zero in every state (the
// slides' angular rows and off-diagonal linear ones). With the first
// moments alone (composites of positions<false>), its linear rows are
// m J_com.
template <class X, class P, class C, class Sink>
constexpr void centroidal_matrix(const X& x, const P& p, const C& c, Sink&& sink) {
  using namespace dynamics_detail;
  const auto column = [&](int k, const auto& f) {
    const auto g = centroidal(x, p, c, f);
    sink(1, k, g.linear.x);
    sink(2, k, g.linear.y);
    sink(3, k, g.linear.z);
    sink(4, k, g.angular.x);
    sink(5, k, g.angular.y);
    sink(6, k, g.angular.z);
  };
  // A slide moves everything along its axis: momentum m e_i, none about
  // the centre of mass.
  sink(1, base_x, c.total.mass);
  sink(2, base_y, c.total.mass);
  sink(3, base_z, c.total.mass);
  for_each_index<3>([&](auto hinge) {
    constexpr int k = decltype(hinge)::value;
    column(base_roll + k, c.total * Motion{std::get<k>(p.base.axes), zero_vector});
  });
  const auto leg = [&](auto side, const auto& bodies, const auto& composite) {
    constexpr Side S = decltype(side)::value;
    for_each_index<joint_count>([&](auto r) {
      constexpr int row = decltype(r)::value;
      column(coordinate_of<S, row>,
             to_base<row>(bodies, std::get<row>(composite) * std::get<row>(bodies).motion, [](auto, const auto&) {}));
    });
  };
  leg(left_side, p.left, c.left);
  leg(right_side, p.right, c.right);
}


// The potential energy in gravity, V = -m g . c.
template <class X, class P, class C>
constexpr auto potential_energy(const X& x, const P& p, const C& c) {
  const Vector& g = x.inertias().gravity;
  return -dot(g, base_position(x) * c.total.mass + p.base.rotation * c.total.first_moment);
}

}  // namespace bipedkin::model
