// The dynamics rows on plain doubles, for the suites that test them: a view
// of [q; dq; ddq; u] with the inertial parameters, each row's kernel run on
// it, random states and random valid inertial parameters.
#pragma once

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "model/inertias.hpp"
#include "model/state.hpp"

namespace bipedkin::testing::dynamics {

inline constexpr int n = model::num_coordinates;
// z = [q; dq; ddq; u]
using Input = std::array<double, 3 * n + 10>;

// The view the dynamics read: the coordinates, their rates and
// accelerations, the actuator inputs and the inertial parameters.
struct View {
  using number = double;
  const double* z;
  const model::Inertias* parameters;
  constexpr double q(int k) const { return z[k - 1]; }
  constexpr double dq(int k) const { return z[n + k - 1]; }
  constexpr double ddq(int k) const { return z[2 * n + k - 1]; }
  constexpr double u(int k) const { return z[3 * n + k - 1]; }
  constexpr const model::Inertias& inertias() const { return *parameters; }
};

// Row K's kernel on z, into a zero-filled result (column-major).
template <class K>
std::vector<double> evaluate(const model::Inertias& in, const Input& z) {
  std::vector<double> out(static_cast<std::size_t>(K::rows * K::cols), 0.0);
  K::evaluate(out.data(), View{z.data(), &in});
  return out;
}

// Angles in [-range, range], everything else (positions, rates,
// accelerations, inputs) in [-2, 2].
inline Input random_input(std::mt19937_64& rng, double range = 3.0) {
  std::uniform_real_distribution<double> angle(-range, range), other(-2.0, 2.0);
  Input z{};
  for (std::size_t i = 0; i < z.size(); ++i) z[i] = i >= 3 && i < static_cast<std::size_t>(n) ? angle(rng) : other(rng);
  return z;
}

// Random valid parameters: masses in [0.2, 5], centres of mass within 0.15 of
// the frame's origin, principal moments that satisfy the triangle
// inequalities, turned by a random rotation (or not at all, with diagonal:
// then every inertia is diagonal in its body's frame), armatures in [0, 0.2].
model::Inertias random_inertias(std::mt19937_64& rng, bool diagonal = false);

// The shipped example (data/inertias/example.json) and its variant whose
// inertias are diagonal in the site frames (example_diagonal.json).
const model::Inertias& example();

// The parameters as the JSON file the C library reads (inertias/), every
// number in its shortest form that reads back exactly.
std::string to_json(const model::Inertias& in);
const model::Inertias& example_diagonal();

// R_b = Rx(q4) Ry(q5) Rz(q6) of the coordinates q, row-major.
std::array<double, 9> base_rotation(const double* q);

// Row K at x = [q; dq] (ddq and u zero).
template <class K>
std::vector<double> at_state(const model::Inertias& in, const double* x) {
  Input z{};
  for (int i = 0; i < model::state_size; ++i) z[static_cast<std::size_t>(i)] = x[i];
  return evaluate<K>(in, z);
}

}  // namespace bipedkin::testing::dynamics
