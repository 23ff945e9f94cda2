// The residual of the equations of motion and the Jacobians of its actuated
// rows, whose structure the sparsity patterns (tables/tables.hpp) give:
//
//   dynamics_residual   z = [q; dq; ddq; u] (76) -> M ddq + C dq + g - B u (22)
//   dyn_jacobian_<N>    z -> d residual_N / dz at the pattern's pairs, in
//                       its order (P_N x 1)
//
// A Jacobian's values are entries of the residual's derivative (below).
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "evaluators/dynamics/dynamics.hpp"
#include "evaluators/output.hpp"
#include "tables/actuators.hpp"
#include "tables/tables.hpp"

namespace bipedkin::tables::inline BIPEDKIN_TARGET {

// Row k of the residual from its inverse dynamics tau: less its actuator's
// factor times its input, where it has one.
template <class X>
constexpr auto residual_row(const X& x, int k, const auto& tau) {
  const int a = actuator_of(k);
  return a != 0 ? tau - x.u(a) * actuator(a).factor : tau;
}

// sink(k, residual_k) for k = 1..22.
template <class X, class Sink>
constexpr void residual(const X& x, const Sink& sink) {
  model::inverse_dynamics<model::with_rates_and_accelerations>(
      x, model::positions(x), [&](int k, const auto& tau) { sink(k, residual_row(x, k, tau)); });
}

struct DynamicsResidual : evaluators::dynamics::DynamicsKernel<model::num_coordinates, 1,
                                                               evaluators::dynamics::decision_input> {
  static constexpr void evaluate(auto out, const auto& x) { residual(x, evaluators::dynamics::column_sink(out)); }
};

// dyn_jacobian_<N>: d residual_N / dz at the sparsity pattern's pairs, in
// its order. Its values are entries of the residual's derivative, the kernel
// library's (forward mode over DynamicsResidual's own code), gathered: so
// each is, bit for bit, that derivative's entry, and a set of these rows
// takes the residual's derivative once per state for all of them (the C
// library's engine does the gathering). The pattern's columns of the base's
// linear velocity, dq(1..3), are zero for every state and every inertia: the
// equations of motion do not depend on that velocity (model/dynamics.hpp),
// and the residual does not read it.
template <int N>
struct DynJacobian : evaluators::dynamics::DynamicsKernel<pattern_rows(N), 1, evaluators::dynamics::decision_input> {
  static_assert(actuator_of(N) != 0, "a Jacobian row exists only for an actuated coordinate");
  using derivative_of = DynamicsResidual;
  // Where each pair (N, c) of the pattern is in the residual's derivative,
  // 22 x 76 column-major: (N - 1) + 22 (c - 1).
  static constexpr auto gathered = [] {
    constexpr auto p = pattern<N>();
    constexpr int m = pattern_rows(N);
    std::array<int, m> at{};
    for (int i = 0; i < m; ++i) {
      at[static_cast<std::size_t>(i)] =
          (N - 1) + model::num_coordinates * (static_cast<int>(p[static_cast<std::size_t>(m + i)]) - 1);
    }
    return at;
  }();
};

}  // namespace bipedkin::tables::inline BIPEDKIN_TARGET
