// A leg as a chain of links, for the translational Jacobians of its sites
// and their rates.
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
// rates) moves as w x l and accelerates as alpha x l + w x (w x l). The
// links of one group hang from frames that differ by turns about one
// direction, so their accelerations are summed a group at a time
// (links_detail::group_acceleration).
#pragma once

#include <tuple>
#include <utility>

#include "model/velocity.hpp"
#include "simd/target.hpp"

namespace bipedkin::model::inline BIPEDKIN_TARGET {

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

// One axis of the chain: its world direction, its rate along the motion,
// the point it passes through and the coordinates that turn about it.
template <class A, class Rate, int Point, int... Coordinates>
struct ChainAxis {
  A axis;
  Rate rate;
  static constexpr int point = Point;
  template <class F>
  static constexpr void for_each_coordinate(F&& f) {
    (f(Coordinates), ...);
  }
};
template <int Point, int... Coordinates>
constexpr auto axis_at(const AnyVec3 auto& a, const AnyVec3 auto& rate) {
  return ChainAxis<std::remove_cvref_t<decltype(a)>, std::remove_cvref_t<decltype(rate)>, Point, Coordinates...>{a,
                                                                                                                 rate};
}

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

// The chain of links out to a site: its links from the base out, each
// link's rate along the motion and its acceleration at ddq = 0 (structural
// zeros where not wanted), and every axis that moves the site.
template <class Links, class Rates, class Accelerations, class Axes>
struct LegLinks {
  Links links;                  // a tuple of world vectors
  Rates rates;                  // a tuple of the same length
  Accelerations accelerations;  // the base link's, then each group's links' sum
  Axes axes;                    // a tuple of ChainAxis
};
// (Clang 14 deduces no template arguments of an aggregate by itself.)
template <class L, class R, class C, class A>
LegLinks(L, R, C, A) -> LegLinks<L, R, C, A>;

// The same chain with more links and axes after the ones it has.
template <class L, class R, class C, class A>
constexpr auto extend(const LegLinks<L, R, C, A>& chain, const auto& links, const auto& rates,
                      const auto& accelerations, const auto& axes) {
  return LegLinks{std::tuple_cat(chain.links, links), std::tuple_cat(chain.rates, rates),
                  std::tuple_cat(chain.accelerations, accelerations), std::tuple_cat(chain.axes, axes)};
}

namespace links_detail {

// The axis of a turn, through point Point, carrying the turn's coordinates.
template <int Point, class Fixed, class Axis, class T, int... Coordinates>
constexpr auto axis_of(const Turn<Fixed, Axis, T, Coordinates...>&, const AnyVec3 auto& a, const AnyVec3 auto& rate) {
  return axis_at<Point, Coordinates...>(a, rate);
}

// Where the walk out to a site stands at the start of a group: the frame the
// group starts from, its angular velocity and acceleration, and the world
// axis of the group before it with that axis's rate.
template <class Frame, class Velocity, class Acceleration, class Axis, class AxisRate>
struct Start {
  Frame frame;                 // a rotation
  Velocity velocity;           // its angular velocity, or a structural zero
  Acceleration acceleration;   // its angular acceleration at ddq = 0, or a structural zero
  Axis previous_axis;          // a world direction
  AxisRate previous_axis_rate; // its rate, or a structural zero
};
template <class F, class V, class C, class A, class R>
Start(F, V, C, A, R) -> Start<F, V, C, A, R>;

// A link's acceleration at ddq = 0, fixed in a frame of angular velocity w
// and acceleration alpha, from its rate w x l; a structural zero where not
// wanted.
template <Order O>
constexpr auto acceleration_of([[maybe_unused]] const auto& alpha, [[maybe_unused]] const auto& w,
                               [[maybe_unused]] const auto& l, [[maybe_unused]] const auto& rate) {
  if constexpr (O == Order::accelerations) {
    return cross(alpha, l) + cross(w, rate);
  } else {
    return zero_vector;
  }
}

// The last group the walk out to site K goes through: K's own, unless K is
// the first site of its group and at its parent's origin (the hip flexion):
// then K's group moves nothing (its axes pass through K) and the walk stops
// before it.
template <Side S, Site K>
inline constexpr int last_group =
    group_of(K) > 0 && row_of(K) == first_row(group_of(K)) && at_parent_origin(K) ? group_of(K) - 1 : group_of(K);

// The rows of group G on the way out to K: from its first to its last, or
// to K's own.
template <Site K, int G>
inline constexpr int last_row_on_path = last_row(G) < row_of(K) ? last_row(G) : row_of(K);

// The sites of group G on the way out to K, as site indices: its joints'
// sites, and the toe sole after the toe's when K is the toe sole.
template <Site K, int G>
constexpr int path_end() {
  return K == Site::toe_sole && G == group_of(K) ? static_cast<int>(Site::toe_sole) : last_row_on_path<K, G>;
}

// A link, its rate, the angular velocity of the frame it is fixed in, and
// the rate of the turn between that frame and its group's start frame (a
// structural zero for the first site's link, which hangs from the start
// frame, or where no rates are wanted).
template <class L, class R, class W, class S>
struct Link {
  L link;
  R rate;
  W velocity;
  S turn_rate;
};
template <class L, class R, class W, class S>
Link(L, R, W, S) -> Link<L, R, W, S>;

// The acceleration at ddq = 0 of a group's links, summed from the site
// inwards. The group starts from a frame of angular acceleration alpha, and
// its joints turn about one direction, which turns with that frame at the
// rate n_rate. A link hangs from a frame turned from the start about that
// direction by a turn of rate s_j: the frame's angular acceleration is
// alpha + n_rate s_j, and the link, moving as r_j = w_j x l_j, accelerates
// as alpha_j x l_j + w_j x r_j. The sum is the same, operation for
// operation, as summing every link's acceleration at the end, but the
// compiler then keeps fewer of the links' vectors alive along the chain.
template <class... Links>
constexpr auto group_acceleration(const auto& alpha, const auto& n_rate, const Links&... l) {
  const auto one = [&](const auto& link) {
    return cross(alpha + n_rate * link.turn_rate, link.link) + cross(link.velocity, link.rate);
  };
  return (one(l) + ...);
}

// The link to site Site of group G and its rate, in a group whose start
// frame turns with angular velocity w and whose axis is `axis`. The first
// site of a group hangs from the frame the group starts from; a later one
// from its parent, whose frame is the group's start turned about the
// group's direction.
template <Side S, Order O, int G, int Site_, class X>
constexpr auto link_to([[maybe_unused]] const X& x, const auto& start_frame, const auto& w,
                       [[maybe_unused]] const auto& axis) {
  constexpr Site site = static_cast<Site>(Site_);
  if constexpr (Site_ == first_row(G)) {
    const auto l = start_frame * offset<S, site>;
    return Link{l, cross(w, l), w, Zero{}};
  } else {
    const auto turn = joint_turn<S, row_of(parent_of(site))>(x);
    const auto l = start_frame * (turn.rotation() * offset<S, site>);
    const auto s = rate_of<O>(turn, x);
    const auto w_parent = w + axis * s;
    return Link{l, cross(w_parent, l), w_parent, s};
  }
}

// The axes of group G on the way out to K: one for a group on one line,
// at its last site's point, carrying every coordinate of the group; else
// one per joint, through its own site.
template <Side S, Site K, int G>
constexpr auto group_axes(const auto& axis, const auto& rate) {
  constexpr int first = first_row(G), last = last_row_on_path<K, G>;
  constexpr int k0 = first_coordinate(S) + first;
  if constexpr (on_one_line(G)) {
    return [&]<int... i>(std::integer_sequence<int, i...>) {
      return std::tuple{axis_at<point_of(site_of_row(last)), k0 + i...>(axis, rate)};
    }(std::make_integer_sequence<int, last - first + 1>{});
  } else {
    return [&]<int... i>(std::integer_sequence<int, i...>) {
      return std::tuple{axis_at<point_of(site_of_row(first + i)), k0 + i>(axis, rate)...};
    }(std::make_integer_sequence<int, last - first + 1>{});
  }
}

// The chain so far, extended by group G and every group after it up to K's.
template <Side S, Site K, Order O, int G, class X>
constexpr auto walk(const X& x, const auto& chain, const auto& start) {
  if constexpr (G > last_group<S, K>) {
    return chain;
  } else {
    // The group starts from the frame the group before it reaches with its
    // last joint's turn; its world axis is that frame's view of its own.
    const auto parent = joint_turn<S, last_row(G - 1)>(x);
    const auto frame = start.frame * parent.rotation();
    const auto s = rate_of<O>(parent, x);
    const auto velocity = start.velocity + start.previous_axis * s;
    const auto acceleration = [&] {
      if constexpr (O == Order::accelerations) {
        return start.acceleration + start.previous_axis_rate * s;
      } else {
        return zero_vector;
      }
    }();
    const auto axis = frame * (fixed_orientation<first_row(G)> * unit_axis<leg[first_row(G)].axis>());
    const auto axis_rate = cross(velocity, axis);
    // Its links, but that to a site at its parent's origin.
    const auto pairs = [&]<int... i>(std::integer_sequence<int, i...>) {
      return std::tuple_cat([&] {
        constexpr int site = first_row(G) + i;
        if constexpr (at_parent_origin(static_cast<Site>(site))) {
          return std::tuple{};
        } else {
          return std::tuple{link_to<S, O, G, site>(x, frame, velocity, axis)};
        }
      }()...);
    }(std::make_integer_sequence<int, path_end<K, G>() - first_row(G) + 1>{});
    const auto links = std::apply([](const auto&... l) { return std::tuple{l.link...}; }, pairs);
    const auto rates = std::apply([](const auto&... l) { return std::tuple{l.rate...}; }, pairs);
    const auto accelerations = [&] {
      if constexpr (O == Order::accelerations) {
        return std::apply(
            [&](const auto&... l) {
              if constexpr (sizeof...(l) == 0) {
                return std::tuple{};
              } else {
                return std::tuple{group_acceleration(acceleration, axis_rate, l...)};
              }
            },
            pairs);
      } else {
        return std::tuple{};
      }
    }();
    return walk<S, K, O, G + 1>(x, extend(chain, links, rates, accelerations, group_axes<S, K, G>(axis, axis_rate)),
                                Start{frame, velocity, acceleration, axis, axis_rate});
  }
}

}  // namespace links_detail

// The links of leg S out to site K with their rates and accelerations (as
// far as O asks; structural zeros beyond), and every axis that moves the
// site.
template <Side S, Site K, Order O, class X>
constexpr auto leg_links(const X& x) {
  constexpr bool WithRates = O != Order::links;
  const auto base = base_turns(x);
  const auto base_rotations = rotations(base);
  const auto a = world_axes(base, base_rotations);
  const auto R_b = frame_of(base_rotations);
  const auto w_b = [&] {
    if constexpr (WithRates) {
      return axes_times_rates(base, a, x);
    } else {
      return zero_vector;
    }
  }();
  const auto a_rates = [&] {
    if constexpr (WithRates) {
      return world_axis_rates(base, a, x);
    } else {
      return std::tuple{zero_vector, zero_vector, zero_vector};
    }
  }();
  // The base's angular acceleration at ddq = 0: its axes' rates times
  // their coordinates' rates.
  const auto alpha_b = [&] {
    if constexpr (O == Order::accelerations) {
      return axes_times_rates(base, a_rates, x);
    } else {
      return zero_vector;
    }
  }();
  // The base angles turn about axes through the base origin.
  const auto base_axes = [&]<std::size_t... i>(std::index_sequence<i...>) {
    return std::tuple{links_detail::axis_of<0>(std::get<i>(base), std::get<i>(a), std::get<i>(a_rates))...};
  }(std::make_index_sequence<std::tuple_size_v<decltype(base)>>{});
  // Link 1: out to the first group's line, fixed in the base; the group's
  // axis is that line.
  constexpr Site on_line = line_site<K>;
  const auto l1 = R_b * base_offset<S, on_line>;
  const auto line = R_b * (fixed_orientation<row_of(on_line)> * unit_axis<leg[row_of(on_line)].axis>());
  const auto l1_rate = cross(w_b, l1);
  const auto line_rate = cross(w_b, line);
  const auto first = LegLinks{std::tuple{l1}, std::tuple{l1_rate},
                              std::tuple{links_detail::acceleration_of<O>(alpha_b, w_b, l1, l1_rate)},
                              std::tuple_cat(base_axes, links_detail::group_axes<S, K, 0>(line, line_rate))};
  return links_detail::walk<S, K, O, 1>(x, first, links_detail::Start{R_b, w_b, alpha_b, line, line_rate});
}

// Sum of links [from, n) of a tuple (links from + 1 .. n, 1-based), summed
// from the site inwards; a structural zero when there are none.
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
