// A leg as a chain of links, for the translational Jacobians of its sites
// and their rates, and the sites' velocities and accelerations.
//
// The points of the chain, from the base out, are the base origin (0) and
// the site origins along the leg, each once: the first group's line is met
// at one point (1: the mount's origin for the mount, the hip abduction's for
// every site beyond it), and a site at its parent's origin (the hip flexion,
// at the hip rotation's) adds no point. Link i is the vector from point
// i - 1 to point i in world coordinates, fixed in the frame that carries
// it: the base for link 1, then each site's parent frame.
//
// Every coordinate that moves a site turns about an axis through one of the
// points: the base angles through the base origin, the joints of a group on
// one line (the mount and hip abduction) through its point, and every other
// joint through its own site's point. The column of coordinate k in the
// Jacobian of a site is a_k x r, with a_k the world axis and r the sum of
// the links from the axis's point out to the site; its rate is
// a_k' x r + a_k x r', with r' the sum of each link turned by its frame's
// angular velocity. The links are summed from the site inwards, so no large
// base position is subtracted out of them again.
//
// The site's velocity is the base's plus the sum of the links' rates, and
// its acceleration when ddq = 0 the sum of the links' accelerations: a link
// l fixed in a frame of angular velocity w and angular acceleration alpha
// (at ddq = 0: the sum of the frame's axes' rates times their coordinates'
// rates) moves as w x l and accelerates as alpha x l + w x (w x l).
//
// The chain is found by a walk through the leg's table a joint at a time,
// as a forward pass of rigid-body kinematics goes (leg_links). The joints of
// a group turn about parallel axes, so the walk keeps the frame its current
// group starts from, that frame's angular velocity and acceleration, and the
// group's world axis and its rate: a site's link is its offset turned by
// its parent's angle sum within the group and then by the group's start
// frame, one sine and cosine per angle sum and no product of frames inside
// a group. Each of these is a structured vector or matrix whose type
// depends on the number type and on how far along the motion the walk goes
// only, the same from joint to joint: the walk's variables are updated in
// place, and the chain is a set of arrays.
#pragma once

#include <array>
#include <tuple>
#include <type_traits>
#include <utility>

#include "model/velocity.hpp"
#include "simd/target.hpp"

namespace bipedkin::model::inline BIPEDKIN_TARGET {

// f.template operator()<i>() for i = First, ..., Last in turn (nothing if
// Last < First): a loop whose index is a constant in its body, so that the
// body can take the leg's table's structure from it.
template <int First, int Last, class F>
constexpr void for_each_index(F&& f) {
  constexpr int count = Last >= First ? Last - First + 1 : 0;
  [&]<int... i>(std::integer_sequence<int, i...>) {
    (f.template operator()<First + i>(), ...);
  }(std::make_integer_sequence<int, count>{});
}

// The point of a site's origin (the sole point for the toe sole): the
// number of links out to it.
constexpr int point_of(Site site) {
  int point = 1;
  if (group_of(site) == 0) return point;
  for (int s = last_row(0) + 1; s <= static_cast<int>(site); ++s) {
    if (!at_parent_origin(static_cast<Site>(s))) ++point;
  }
  return point;
}

// The last site the walk out to site K reaches: K, unless K is the first
// of its group and lies at its parent's origin (the hip flexion): then K's
// group moves nothing (its axes pass through K) and the walk ends at K's
// parent.
template <Site K>
inline constexpr Site last_site =
    group_of(K) > 0 && row_of(K) == first_row(group_of(K)) && at_parent_origin(K) ? parent_of(K) : K;

// The point the axis of the joint in row Row passes through, on the way out
// to site K: for a group on one line, the point of the last of its sites on
// the way; for any other, the joint's own site's.
template <Site K, int Row>
inline constexpr int axis_point = [] {
  const int group = leg[Row].group;
  if (!on_one_line(group)) return point_of(site_of_row(Row));
  const int last = last_row(group) < row_of(last_site<K>) ? last_row(group) : row_of(last_site<K>);
  return point_of(site_of_row(last));
}();

// How far along the motion a chain is taken: the links alone, with their
// rates, or with their rates and their accelerations at ddq = 0.
enum class Order { links, rates, accelerations };

// The rate of a turn, or a structural zero where no rates are wanted: then
// every angular velocity below and every rate built from them is a
// structural zero too, and nothing of the rates is computed.
template <Order O, class Turn, class X>
constexpr auto rate_of(const Turn& turn, const X& x) {
  if constexpr (O != Order::links) {
    return turn.rate(x);
  } else {
    return Zero{};
  }
}

// One axis of the chain, its rate along the motion and the point it passes
// through.
template <class A, class Rate, int Point>
struct ChainAxis {
  A axis;
  Rate rate;
  static constexpr int point = Point;
};

using ZeroVector = Vec3<Zero, Zero, Zero>;

// The chain of links of leg S out to site K, in the number type T, taken as
// far as O asks (structural zeros beyond), with the axes that move the site:
// the base angles', whose structure the base's turns give (BaseAxes and
// BaseRates, tuples of three), and each leg joint's on the way.
template <Side S, Site K, Order O, class T, class BaseAxes, class BaseRates>
struct LegLinks {
  static constexpr int points = point_of(K);
  static constexpr int joints = row_of(last_site<K>) + 1;
  using Link = VectorOf<T>;
  using Rate = std::conditional_t<O == Order::links, ZeroVector, VectorOf<T>>;
  using Acceleration = std::conditional_t<O == Order::accelerations, VectorOf<T>, ZeroVector>;

  constexpr LegLinks(const BaseAxes& a, const BaseRates& a_rates) : base_axes(a), base_axis_rates(a_rates) {}

  std::array<Link, points> links;                  // links[i]: link i + 1, into point i + 1
  std::array<Rate, points> rates;                  // its rate along the motion
  std::array<Acceleration, points> accelerations;  // its acceleration at ddq = 0
  BaseAxes base_axes;                              // the world axes of the base angles
  BaseRates base_axis_rates;                       // and their rates
  std::array<Link, joints> axes;                   // the world axis of each leg joint on the way
  std::array<Rate, joints> axis_rates;             // and its rate

  // f(axis, k) for every coordinate k that turns the site, in order, with
  // its ChainAxis: the base angles, about axes through the base origin,
  // then the leg's joints out to the site.
  template <class F>
  constexpr void for_each_axis(F&& f) const {
    for_each_index<0, 2>([&]<int i>() {
      const auto& a = std::get<i>(base_axes);
      const auto& rate = std::get<i>(base_axis_rates);
      f(ChainAxis<std::remove_cvref_t<decltype(a)>, std::remove_cvref_t<decltype(rate)>, 0>{a, rate}, base_roll + i);
    });
    for_each_index<0, joints - 1>([&]<int row>() {
      f(ChainAxis<Link, Rate, axis_point<K, row>>{axes[row], axis_rates[row]}, first_coordinate(S) + row);
    });
  }
};

// The chain of links of leg S out to site K (model/links.hpp's opening):
// its links with their rates and accelerations (as far as O asks), and every
// axis that moves the site.
template <Side S, Site K, Order O, class X>
constexpr auto leg_links(const X& x) {
  // The base: its turns' rotations, the world axes of its angles and, where
  // wanted, their rates along the motion.
  const auto base = base_turns(x);
  const auto base_rotations = rotations(base);
  const auto a = world_axes(base, base_rotations);
  const auto a_rates = [&] {
    if constexpr (O != Order::links) {
      return world_axis_rates(base, a, x);
    } else {
      return std::tuple{zero_vector, zero_vector, zero_vector};
    }
  }();
  LegLinks<S, K, O, number_of<X>, decltype(a), decltype(a_rates)> chain(a, a_rates);

  // The frame the current group of joints starts from, its angular
  // velocity and its angular acceleration at ddq = 0 (the sum of its axes'
  // rates times their coordinates' rates): the base's, to begin with.
  auto frame = frame_of(base_rotations);
  auto velocity = [&] {
    if constexpr (O != Order::links) {
      return axes_times_rates(base, a, x);
    } else {
      return zero_vector;
    }
  }();
  auto acceleration = [&] {
    if constexpr (O == Order::accelerations) {
      return axes_times_rates(base, a_rates, x);
    } else {
      return zero_vector;
    }
  }();

  // The first group turns about one line fixed in the base, which link 1
  // reaches: the world axis of every joint of the group, at the point of
  // its last site on the way.
  auto axis = frame * (fixed_orientation<0> * unit_axis<leg[0].axis>());
  auto axis_rate = cross(velocity, axis);
  const auto l1 = frame * base_offset<S, line_site<K>>;
  chain.links[0] = l1;
  chain.rates[0] = cross(velocity, l1);
  if constexpr (O == Order::accelerations) {
    chain.accelerations[0] = cross(acceleration, l1) + cross(velocity, chain.rates[0]);
  }
  constexpr int joints = decltype(chain)::joints;
  for_each_index<0, (last_row(0) < joints - 1 ? last_row(0) : joints - 1)>([&]<int row>() {
    chain.axes[row] = axis;
    chain.axis_rates[row] = axis_rate;
  });

  // Every site after the first group, out to K's.
  for_each_index<last_row(0) + 1, static_cast<int>(last_site<K>)>([&]<int i>() {
    constexpr Site site = static_cast<Site>(i);
    constexpr int group = group_of(site);
    constexpr bool first_of_group = i == first_row(group);
    if constexpr (first_of_group) {
      // A group starts from the frame the last joint of the group before
      // reaches, which turns with that group's axis; its joints turn about
      // that frame's view of their own axis.
      const auto parent = joint_turn<S, last_row(group - 1)>(x);
      const auto s = rate_of<O>(parent, x);
      frame = frame * parent.rotation();
      if constexpr (O == Order::accelerations) acceleration = acceleration + axis_rate * s;
      velocity = velocity + axis * s;
      axis = frame * (fixed_orientation<i> * unit_axis<leg[i].axis>());
      axis_rate = cross(velocity, axis);
    }
    if constexpr (site != Site::toe_sole) {
      chain.axes[i] = axis;
      chain.axis_rates[i] = axis_rate;
    }
    if constexpr (!at_parent_origin(site)) {
      // The link to the site, fixed in its parent's frame: the group's
      // start frame for the group's first site; for a later one, that frame
      // turned about the group's axis by the parent's angle sum, of rate s,
      // so that the parent's frame turns at the group's angular velocity
      // plus the axis times s, and accelerates at the group's plus the
      // axis's rate times s.
      const auto [l, s] = [&] {
        if constexpr (first_of_group) {
          return std::pair{frame * offset<S, site>, Zero{}};
        } else {
          const auto turn = joint_turn<S, row_of(parent_of(site))>(x);
          return std::pair{frame * (turn.rotation() * offset<S, site>), rate_of<O>(turn, x)};
        }
      }();
      const auto w = velocity + axis * s;
      constexpr int link = point_of(site) - 1;
      chain.links[link] = l;
      chain.rates[link] = cross(w, l);
      if constexpr (O == Order::accelerations) {
        chain.accelerations[link] = cross(acceleration + axis_rate * s, l) + cross(w, chain.rates[link]);
      }
    }
  });
  return chain;
}

// Sum of links [from, n) of an array or tuple (links from + 1 .. n,
// 1-based), summed from the site inwards; a structural zero when there are
// none.
template <int From, class Links>
constexpr auto links_out(const Links& links) {
  constexpr int n = std::tuple_size_v<Links>;
  if constexpr (From >= n) {
    return zero_vector;
  } else if constexpr (From + 1 == n) {
    return std::get<From>(links);
  } else {
    return std::get<From>(links) + links_out<From + 1>(links);
  }
}

}  // namespace bipedkin::model::inline BIPEDKIN_TARGET
