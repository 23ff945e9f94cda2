// Translational Jacobians of the sites and their rates along the motion,
// from the leg's chain of links (model/links.hpp):
//
//   jac_<site>     column k = a_k x r_k     a_k: the world axis of coordinate k
//   jacdot_<site>  column k = a_k' x r_k + a_k x r_k'
//
// with r_k the sum of the links from a point of axis k out to the site, and
// the identity in the base position's columns. Elements that are zero in
// every state (the other leg's columns, the columns of joints beyond the
// site, the columns of axes through the site, the element (1,4)) are left to
// the caller's zero fill, but for the columns of the axes through the site
// in a row that writes its structural zeros (registry/evaluators.def):
// jac_mount, jac_hip_abduction and jacdot_mount, whose sites lie on their
// leg's mount axis, write exact zeros there.
#pragma once

#include <type_traits>

#include "evaluators/kernel.hpp"
#include "evaluators/output.hpp"
#include "model/links.hpp"
#include "simd/target.hpp"

namespace bipedkin::evaluators::inline BIPEDKIN_TARGET::jacobian {

// The point of an axis of the chain.
template <class A>
inline constexpr int point_of_axis = std::remove_cvref_t<A>::point;

// The chain of links out to site K of leg S, and column(axis, chain) written
// into the column of every coordinate that turns the site about one of its
// axes; an axis through the site gives a zero column in every state.
template <model::Side S, model::Site K, model::Order O>
constexpr void store_chain_columns(auto out, const auto& x, const auto& column) {
  constexpr bool zeros = writes_zeros<decltype(out)>;
  const auto chain = model::leg_links<S, K, O>(x);
  chain.for_each_axis([&](const auto& a, int k) {
    if constexpr (point_of_axis<decltype(a)> < model::point_of(K)) {
      store_nonzero_column(out, k, column(a, chain));
    } else if constexpr (zeros) {
      store_column(out, k, model::Vector{0.0, 0.0, 0.0});
    }
  });
}

template <model::Side S, model::Site K>
struct SiteJacobian : Kernel<3, 22> {
  static constexpr void evaluate(auto out, const auto& x) {
    // The identity of the base position's columns.
    store_nonzero_column(out, model::base_x, model::e1);
    store_nonzero_column(out, model::base_y, model::e2);
    store_nonzero_column(out, model::base_z, model::e3);
    store_chain_columns<S, K, model::Order::links>(out, x, [](const auto& a, const auto& chain) {
      return cross(a.axis, model::links_out<point_of_axis<decltype(a)>>(chain.links));
    });
  }
};

template <model::Side S, model::Site K>
struct SiteJacobianRate : Kernel<3, 22> {
  static constexpr void evaluate(auto out, const auto& x) {
    store_chain_columns<S, K, model::Order::rates>(out, x, [](const auto& a, const auto& chain) {
      constexpr int point = point_of_axis<decltype(a)>;
      return cross(a.rate, model::links_out<point>(chain.links)) + cross(a.axis, model::links_out<point>(chain.rates));
    });
  }
};

}  // namespace bipedkin::evaluators::inline BIPEDKIN_TARGET::jacobian
