// The motion of the sites and frames along the state's rates, and its
// acceleration when ddq = 0:
//
//   vel_<site>        the site's world velocity J dq: the base's, plus the
//                     rate of every link of the chain out to the site
//   accbias_<site>    its acceleration at ddq = 0, Jdot dq: the sum of the
//                     links' accelerations (model/links.hpp)
//   angjacdot_world   column k = a_k' = w_(before k) x a_k, the rate of the
//                     world axis of coordinate k
//   angjacdot_body    column k = d/dt (R^T a_k) = b_k x (sum over the turns
//                     after k of b_j dq(j)), with b_j = R^T a_j
//   alphabias_world   the frame's angular acceleration at ddq = 0:
//                     sum of a_k' dq(k)
//   alphabias_body    the same in the frame's coordinates, R^T alphabias_world
//
// Each is its own closed form over the chain: a bias is not a product of a
// rate matrix and dq. Every element that is zero in every state (a column
// of a coordinate whose axis does not move, the frame's own axis in body
// coordinates) is left to the caller's zero fill, as every row of the
// family says (registry/evaluators.def).
#pragma once

#include <cstddef>
#include <tuple>
#include <utility>

#include "evaluators/angular/angular.hpp"
#include "evaluators/kernel.hpp"
#include "evaluators/output.hpp"
#include "model/links.hpp"
#include "simd/target.hpp"

namespace bipedkin::evaluators::inline BIPEDKIN_TARGET::motion {

template <model::Side S, model::Site K>
struct SiteVelocity : Kernel<3, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    using T = model::number_of<std::remove_cvref_t<decltype(x)>>;
    const auto chain = model::leg_links<S, K, model::Order::rates>(x);
    const model::VectorOf<T> base{x.dq(model::base_x), x.dq(model::base_y), x.dq(model::base_z)};
    store(out, 0, model::links_out<0>(chain.rates) + base);
  }
};

template <model::Side S, model::Site K>
struct SiteAccelerationBias : Kernel<3, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    const auto chain = model::leg_links<S, K, model::Order::accelerations>(x);
    store(out, 0, model::links_out<0>(chain.accelerations));
  }
};

namespace detail {

// The world axes of the chain out to frame K and their rates along the
// motion. The last turn's rotation moves no axis of the chain, so its sine
// and cosine are not taken.
template <model::Side S, model::Site K>
constexpr auto axis_rates_of(const auto& x) {
  const auto turns = model::chain<S, K>(x);
  constexpr std::size_t n = std::tuple_size_v<decltype(turns)>;
  const auto before_last = [&]<std::size_t... i>(std::index_sequence<i...>) {
    return std::tuple{std::get<i>(turns).rotation()...};
  }(std::make_index_sequence<n - 1>{});
  const auto axes = model::world_axes(turns, before_last);
  struct Rates {
    decltype(turns) chain;
    decltype(model::world_axis_rates(turns, axes, x)) rates;
  };
  return Rates{turns, model::world_axis_rates(turns, axes, x)};
}

// Writes column(i) into the column of every coordinate turn i carries,
// but the elements zero in every state where the row leaves them to the
// caller (registry/evaluators.def).
template <class Turns>
constexpr void store_turn_columns(auto out, const auto& column) {
  constexpr bool zeros = writes_zeros<decltype(out)>;
  [&]<std::size_t... i>(std::index_sequence<i...>) {
    (
        [&] {
          const auto c = column(std::integral_constant<std::size_t, i>{});
          std::tuple_element_t<i, Turns>::for_each_coordinate([&](int k) {
            if constexpr (zeros) {
              store_column(out, k, c);
            } else {
              store_nonzero_column(out, k, c);
            }
          });
        }(),
        ...);
  }(std::make_index_sequence<std::tuple_size_v<Turns>>{});
}

// The sum over turns j >= From of column(j) times turn j's rate; a
// structural zero past the last turn.
template <std::size_t From, class Turns>
constexpr auto rates_from(const auto& columns, const auto& x) {
  if constexpr (From >= std::tuple_size_v<Turns>) {
    return model::zero_vector;
  } else {
    const auto term = std::get<From>(columns) * std::tuple_element_t<From, Turns>::rate(x);
    return term + rates_from<From + 1, Turns>(columns, x);
  }
}

}  // namespace detail

template <model::Side S, model::Site K>
struct AngjacRateWorld : Kernel<3, 22> {
  static constexpr void evaluate(auto out, const auto& x) {
    const auto a = detail::axis_rates_of<S, K>(x);
    detail::store_turn_columns<decltype(a.chain)>(
        out, [&]<std::size_t i>(std::integral_constant<std::size_t, i>) { return std::get<i>(a.rates); });
  }
};

template <model::Side S, model::Site K>
struct AngjacRateBody : Kernel<3, 22> {
  static constexpr void evaluate(auto out, const auto& x) {
    const auto a = angular::detail::axes_of<S, K>(x);
    using Turns = decltype(a.chain);
    const auto body = [&]<std::size_t... i>(std::index_sequence<i...>) {
      return std::tuple{angular::detail::body_column<i>(a)...};
    }(std::make_index_sequence<std::tuple_size_v<Turns>>{});
    detail::store_turn_columns<Turns>(out, [&]<std::size_t i>(std::integral_constant<std::size_t, i>) {
      return cross(std::get<i>(body), detail::rates_from<i + 1, Turns>(body, x));
    });
  }
};

template <model::Side S, model::Site K>
struct AlphaBiasWorld : Kernel<3, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    const auto a = detail::axis_rates_of<S, K>(x);
    store(out, 0, detail::rates_from<0, decltype(a.chain)>(a.rates, x));
  }
};

template <model::Side S, model::Site K>
struct AlphaBiasBody : Kernel<3, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    const auto turns = model::chain<S, K>(x);
    const auto r = model::rotations(turns);
    const auto a = model::world_axes(turns, r);
    const auto alpha = detail::rates_from<0, decltype(turns)>(model::world_axis_rates(turns, a, x), x);
    store(out, 0, transpose_times(model::frame_of(r), alpha));
  }
};

}  // namespace bipedkin::evaluators::inline BIPEDKIN_TARGET::motion
