// The view of a dynamics row's input beyond the state: over a view of the
// state (model/state.hpp, kernels/packs.hpp), the accelerations ddq(k) and
// the actuator inputs u(k) where the row's input holds them (its Layout,
// evaluators/kernel.hpp), and the inertial parameters, x.inertias()
// (model/inertias.hpp), which the caller bound to the row.
#pragma once

#include "evaluators/kernel.hpp"
#include "model/inertias.hpp"
#include "model/state.hpp"

namespace bipedkin::evaluators::inline BIPEDKIN_TARGET {

template <class Base, Layout L>
struct WithInputs : Base {
  static constexpr Layout layout = L;
  const model::Inertias* parameters;

  constexpr auto ddq(int k) const
    requires(L.ddq_at >= 0)
  {
    return this->element(L.ddq_at + k - 1);
  }
  constexpr auto u(int k) const
    requires(L.u_at >= 0)
  {
    return this->element(L.u_at + k - 1);
  }
  constexpr const model::Inertias& inertias() const { return *parameters; }
};

}  // namespace bipedkin::evaluators::inline BIPEDKIN_TARGET
