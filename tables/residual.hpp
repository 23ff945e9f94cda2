// The residual of the equations of motion and the Jacobians of its actuated
// rows, whose structure the sparsity patterns (tables/tables.hpp) give:
//
//   dynamics_residual   z = [q; dq; ddq; u] (76) -> M ddq + C dq + g - B u (22)
//   dyn_jacobian_<N>    z -> d residual_N / dz at the pattern's pairs, in
//                       its order (P_N x 1)
//
// A Jacobian is the residual's own code on dual numbers, one lane for each
// column of the pattern that the residual reads (evaluators/dynamics/
// forward.hpp): so each value is, bit for bit, the entry of the derivative
// the kernel library takes of dynamics_residual in forward mode. The
// pattern's columns of the base's linear velocity, dq(1..3), are zero for
// every state and every inertia: the equations of motion do not depend on
// that velocity (model/dynamics.hpp), and the residual never reads it.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "evaluators/dynamics/dynamics.hpp"
#include "evaluators/dynamics/forward.hpp"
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

// Whether the residual reads column c of z (1-based): not the base's
// position or linear velocity.
constexpr bool residual_reads(int c) { return !(c <= model::base_z || (c > dq_block && c <= dq_block + model::base_z)); }

// The pattern's columns of row N that the residual reads, 0-based: the
// lanes of its derivative.
template <int N>
inline constexpr auto jacobian_lanes = [] {
  constexpr int count = [] {
    int m = 0;
    for (int c = 1; c <= u_block + actuator_count; ++c) m += in_pattern(N, c) && residual_reads(c) ? 1 : 0;
    return m;
  }();
  std::array<int, count> lanes{};
  std::size_t j = 0;
  for (int c = 1; c <= u_block + actuator_count; ++c)
    if (in_pattern(N, c) && residual_reads(c)) lanes[j++] = c - 1;
  return lanes;
}();

// Its row N is the leg's part of the same passes (the base's motion, and
// the leg's inverse dynamics from the toe in to N: the operations of the
// whole residual's row N), on duals.
template <int N>
struct DynJacobian : evaluators::dynamics::DynamicsKernel<pattern_rows(N), 1, evaluators::dynamics::decision_input> {
  static_assert(actuator_of(N) != 0, "a Jacobian row exists only for an actuated coordinate");
  static constexpr void evaluate(auto out, const auto& x) {
    using evaluators::put;
    constexpr model::Side side = side_of(N);
    constexpr auto p = pattern<N>();
    constexpr int m = pattern_rows(N);
    const evaluators::forward::DualView<std::remove_cvref_t<decltype(x)>, jacobian_lanes<N>> d{x};
    const auto base = model::base_motion<model::with_rates_and_accelerations>(d, model::base_frame(d));
    model::leg_inverse_dynamics<model::with_rates_and_accelerations, side>(
        d, model::leg_bodies<side>(d), base, [&](int k, const auto& tau) {
          if (k != N) return;
          const auto r = residual_row(d, k, tau);
          int lane = 0;
          for (int i = 0; i < m; ++i) {
            if (residual_reads(static_cast<int>(p[static_cast<std::size_t>(m + i)]))) {
              put(out, i, r.d.v[static_cast<std::size_t>(lane++)]);
            } else {
              put(out, i, 0.0);
            }
          }
        });
  }
};

}  // namespace bipedkin::tables::inline BIPEDKIN_TARGET
