// Forward-mode derivatives inside a kernel: a kernel's own code run on a
// dual number, a value with its derivatives along L inputs, through a view
// that seeds each input's lane. A row whose values are a derivative of
// another row (the Jacobians of the dynamics' residual) is that row's code
// on these numbers, so that it gives, lane for lane, the operations the
// kernel library's derivative of the other row takes (kernels/derivative.hpp):
// a product's lanes a.d b + b.d a, a sum's a.d + b.d, a turn's sine and
// cosine taken of the value (or from the view's table) with the lanes
// d sin = cos d angle and d cos = -(sin d angle).
//
// The number type under the duals is the view's (a double, a pack of
// states, or a number that computes nothing when a kernel is recorded at
// compile time), so the rows built on them are generic like every other.
#pragma once

#include <array>
#include <cstddef>

#include "model/robot.hpp"

namespace bipedkin::evaluators::inline BIPEDKIN_TARGET::forward {

// L numbers, one per input a derivative is taken along.
template <class T, int L>
struct Lanes {
  std::array<T, static_cast<std::size_t>(L)> v{};

  template <class F>
  constexpr Lanes map(F&& f) const {
    Lanes r;
    for (std::size_t i = 0; i < v.size(); ++i) r.v[i] = f(v[i]);
    return r;
  }
  friend constexpr Lanes operator+(const Lanes& a, const Lanes& b) {
    Lanes r;
    for (std::size_t i = 0; i < a.v.size(); ++i) r.v[i] = a.v[i] + b.v[i];
    return r;
  }
  friend constexpr Lanes operator-(const Lanes& a, const Lanes& b) {
    Lanes r;
    for (std::size_t i = 0; i < a.v.size(); ++i) r.v[i] = a.v[i] - b.v[i];
    return r;
  }
  friend constexpr Lanes operator-(const Lanes& a) {
    return a.map([](const T& e) { return -e; });
  }
  template <class S>
  friend constexpr Lanes operator*(const Lanes& a, const S& s) {
    return a.map([&](const T& e) { return e * s; });
  }
};

// A value and its lanes. Each operation's value is the operation on the
// values, so the value of a row computed on duals is the row's own.
template <class V, int L>
struct Dual {
  static constexpr bool is_number = true;
  using D = Lanes<V, L>;
  V v{};
  D d{};

  friend constexpr Dual operator+(const Dual& a, const Dual& b) { return {a.v + b.v, a.d + b.d}; }
  friend constexpr Dual operator-(const Dual& a, const Dual& b) { return {a.v - b.v, a.d - b.d}; }
  friend constexpr Dual operator*(const Dual& a, const Dual& b) { return {a.v * b.v, a.d * b.v + b.d * a.v}; }
  friend constexpr Dual operator+(const Dual& a, double b) { return {a.v + b, a.d}; }
  friend constexpr Dual operator-(const Dual& a, double b) { return {a.v - b, a.d}; }
  friend constexpr Dual operator*(const Dual& a, double b) { return {a.v * b, a.d * b}; }
  friend constexpr Dual operator+(double a, const Dual& b) { return {a + b.v, b.d}; }
  friend constexpr Dual operator-(double a, const Dual& b) { return {a - b.v, -b.d}; }
  friend constexpr Dual operator*(double a, const Dual& b) { return {a * b.v, b.d * a}; }
  friend constexpr Dual operator-(const Dual& a) { return {-a.v, -a.d}; }
  constexpr Dual& operator+=(const Dual& b) {
    v += b.v;
    d = d + b.d;
    return *this;
  }
};

// A turn's angle on duals: its sine and cosine, taken of the value as the
// view under the duals takes them, and the angle's lanes.
template <class V, int L>
struct DualAngle {
  model::SinCos<V> value;
  Lanes<V, L> d;
};
template <class V, int L>
constexpr model::SinCos<Dual<V, L>> sincos_of(const DualAngle<V, L>& a) {
  return {{a.value.s, a.d * a.value.c}, {a.value.c, -(a.d * a.value.s)}};
}

// The inputs of a row: z = [q; dq; ddq; u], 76 elements, 0-based here.
inline constexpr int q_at = 0, dq_at = model::num_coordinates, ddq_at = 2 * model::num_coordinates,
                     u_at = 3 * model::num_coordinates, input_count = u_at + 10;

// A view of the state as duals over a view Base, with one lane for each
// element of z that `Inputs` lists (0-based, Inputs[j] is lane j's). An
// input's own lane is seeded 1 + 0 x: one where x is finite, NaN where it is
// not, as the kernel library seeds it.
template <class Base, auto Inputs>
struct DualView {
  static constexpr int lanes = static_cast<int>(Inputs.size());
  using T = model::number_of<Base>;
  using number = Dual<T, lanes>;
  Base base;

  static constexpr std::array<int, input_count> lane_of = [] {
    std::array<int, input_count> l{};
    for (int& e : l) e = -1;
    for (std::size_t j = 0; j < Inputs.size(); ++j) l[static_cast<std::size_t>(Inputs[j])] = static_cast<int>(j);
    return l;
  }();

  static constexpr number seeded(int input, const T& value) {
    number n{value, {}};
    const int lane = lane_of[static_cast<std::size_t>(input)];
    if (lane >= 0) n.d.v[static_cast<std::size_t>(lane)] = 1.0 + 0.0 * value;
    return n;
  }

  constexpr number q(int k) const { return seeded(q_at + k - 1, base.q(k)); }
  constexpr number dq(int k) const { return seeded(dq_at + k - 1, base.dq(k)); }
  constexpr number ddq(int k) const { return seeded(ddq_at + k - 1, base.ddq(k)); }
  constexpr number u(int k) const { return seeded(u_at + k - 1, base.u(k)); }
  constexpr decltype(auto) inertias() const { return base.inertias(); }

  template <int Index>
  constexpr DualAngle<T, lanes> angle() const {
    using model::sincos_of;
    const auto value = [&] {
      if constexpr (requires { base.template angle<Index>(); }) {
        return sincos_of(base.template angle<Index>());
      } else {
        return sincos_of(model::angle_at<Index>(base));
      }
    }();
    return {{value.s, value.c}, model::angle_at<Index>(*this).d};
  }
};

}  // namespace bipedkin::evaluators::inline BIPEDKIN_TARGET::forward
