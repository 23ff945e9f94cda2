// The dynamics with the user's inertial parameters (model/dynamics.hpp):
//
//   mass_matrix       M(q), 22 x 22, symmetric positive definite
//   bias_forces       C(q, dq) dq + g(q), so that M ddq + bias = B u + constraint forces
//   gravity_forces    g(q) = dV/dq
//   inverse_dynamics  M ddq + C dq + g, from [q; dq; ddq] (66)
//   com               the centre of mass, world axes
//   jac_com           its Jacobian, 3 x 22
//   vel_com           its velocity, J_com dq
//   accbias_com       Jdot_com dq, its acceleration at ddq = 0
//   momentum          [linear; angular about the centre of mass], world axes: A_G dq
//   cmm               the centroidal momentum matrix A_G, 6 x 22
//   cmmbias           Adot_G dq, the momentum's rate at ddq = 0
//   kinetic_energy    dq' M dq / 2
//   potential_energy  -sum of m g . c
//
// The residual of the equations of motion and its Jacobians, which need the
// actuation matrix, are in tables/residual.hpp.
//
// The view a kernel reads gives, beside q(k) and dq(k), ddq(k) for the
// rows whose input holds the accelerations, u(k) for the residual's, and
// the inertial parameters, x.inertias().
#pragma once

#include <type_traits>

#include "evaluators/kernel.hpp"
#include "evaluators/output.hpp"
#include "model/dynamics.hpp"

namespace bipedkin::evaluators::inline BIPEDKIN_TARGET::dynamics {

// The inputs of the dynamics rows (evaluators/kernel.hpp): the state x
// (44), [q; dq; ddq] (66), the decision vector z = [q; dq; ddq; u] (76) or
// [q; dq; u] (54), each read from its start; every row reads the inertial
// parameters too.
inline constexpr int state_input = model::state_size, motion_input = 3 * model::num_coordinates,
                     decision_input = motion_input + 10, actuated_input = model::state_size + 10;

constexpr Layout layout_of(int inputs) {
  return inputs == motion_input     ? motion_layout
         : inputs == decision_input ? decision_layout
         : inputs == actuated_input ? actuated_layout
                                    : state_layout;
}

template <int Rows, int Cols, int Inputs = state_input>
struct DynamicsKernel : Kernel<Rows, Cols> {
  static_assert(Inputs == state_input || Inputs == motion_input || Inputs == decision_input ||
                Inputs == actuated_input);
  static constexpr int input_size = Inputs;
  static constexpr Layout layout = layout_of(Inputs);
  static constexpr bool reads_inertias = true;
};

// Stores v at element i, unless v is a structural zero: then the element
// is zero in every state and left to the caller's zero fill.
template <class Out>
constexpr void put_nonzero(Out out, int i, const auto& v) {
  if constexpr (!model::is_zero<std::remove_cvref_t<decltype(v)>>) put(out, i, model::value(v));
}

// A sink (model/dynamics.hpp) into a column-major output of Rows rows.
template <int Rows, class Out>
constexpr auto matrix_sink(Out out) {
  return [out](int i, int j, const auto& v) { put_nonzero(out, (i - 1) + Rows * (j - 1), v); };
}
template <class Out>
constexpr auto column_sink(Out out) {
  return [out](int i, const auto& v) { put_nonzero(out, i - 1, v); };
}

// Three elements of a vector, from `at`.
template <class Out>
constexpr void put_vector(Out out, int at, const auto& v) {
  put_nonzero(out, at, v.x);
  put_nonzero(out, at + 1, v.y);
  put_nonzero(out, at + 2, v.z);
}

inline constexpr int n = model::num_coordinates;

struct MassMatrix : DynamicsKernel<n, n> {
  static constexpr void evaluate(auto out, const auto& x) { model::mass_matrix(x, model::positions(x), matrix_sink<n>(out)); }
};

struct BiasForces : DynamicsKernel<n, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    model::inverse_dynamics<model::with_rates>(x, model::positions(x), column_sink(out));
  }
};

struct GravityForces : DynamicsKernel<n, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    model::inverse_dynamics<model::gravity_alone>(x, model::positions(x), column_sink(out));
  }
};

struct InverseDynamics : DynamicsKernel<n, 1, motion_input> {
  static constexpr void evaluate(auto out, const auto& x) {
    model::inverse_dynamics<model::with_rates_and_accelerations>(x, model::positions(x), column_sink(out));
  }
};

struct KineticEnergy : DynamicsKernel<1, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    put(out, 0, model::momentum_and_energy<true>(x, model::positions(x)).kinetic_energy);
  }
};

struct PotentialEnergy : DynamicsKernel<1, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    const auto p = model::positions(x);
    put(out, 0, model::potential_energy(x, p, model::first_moment(x, p)));
  }
};

}  // namespace bipedkin::evaluators::inline BIPEDKIN_TARGET::dynamics

// The centroidal quantities: a family of their own, so that the kernel
// library compiles them in a unit apart from the equations of motion's.
namespace bipedkin::evaluators::inline BIPEDKIN_TARGET::centroidal {

using dynamics::DynamicsKernel;
using dynamics::matrix_sink;
using dynamics::n;
using dynamics::put_nonzero;
using dynamics::put_vector;

struct CentreOfMass : DynamicsKernel<3, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    const auto p = model::positions(x);
    put_vector(out, 0, model::centre_of_mass(x, p, model::first_moment(x, p)));
  }
};

// J_com: the linear rows of A_G over the total mass (the bodies' masses and
// first moments alone); the slides' columns are the identity.
struct CentreOfMassJacobian : DynamicsKernel<3, n> {
  static constexpr void evaluate(auto out, const auto& x) {
    const double inverse_mass = x.inertias().inverse_total_mass;
    model::centroidal_matrix<false>(x, model::positions(x), [&](int i, int k, const auto& v) {
      if (i > 3) return;
      if (k <= model::base_z) {
        put(out, (i - 1) + 3 * (k - 1), 1.0);
      } else {
        put_nonzero(out, (i - 1) + 3 * (k - 1), v * inverse_mass);
      }
    });
  }
};

// The momentum's linear part over the total mass.
struct CentreOfMassVelocity : DynamicsKernel<3, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    const auto p = model::positions(x);
    const auto h = model::momentum_and_energy<false>(x, p).momentum;
    put_vector(out, 0, p.base.rotation * (h.linear * x.inertias().inverse_total_mass));
  }
};

// The rate of the momentum's linear part at ddq = 0 over the total mass.
struct CentreOfMassAccelerationBias : DynamicsKernel<3, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    const auto p = model::positions(x);
    const auto f = model::total_force<false, model::rates_alone>(x, p);
    put_vector(out, 0, p.base.rotation * (f.linear * x.inertias().inverse_total_mass));
  }
};

struct Momentum : DynamicsKernel<6, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    const auto p = model::positions(x);
    const auto h = model::centroidal(x, p, model::first_moment(x, p), model::momentum_and_energy<true>(x, p).momentum);
    put_vector(out, 0, h.linear);
    put_vector(out, 3, h.angular);
  }
};

struct CentroidalMomentumMatrix : DynamicsKernel<6, n> {
  static constexpr void evaluate(auto out, const auto& x) {
    model::centroidal_matrix<true>(x, model::positions(x), matrix_sink<6>(out));
  }
};

struct CentroidalMomentumBias : DynamicsKernel<6, 1> {
  static constexpr void evaluate(auto out, const auto& x) {
    const auto p = model::positions(x);
    const auto h = model::centroidal(x, p, model::first_moment(x, p), model::total_force<true, model::rates_alone>(x, p));
    put_vector(out, 0, h.linear);
    put_vector(out, 3, h.angular);
  }
};

}  // namespace bipedkin::evaluators::inline BIPEDKIN_TARGET::centroidal
