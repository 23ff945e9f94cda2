// Which of the model's angles (model/robot.hpp) a kernel takes the sine and
// cosine of, found at compile time: the kernel is evaluated in a constant
// expression on a stand-in number type that computes nothing, through a
// state's view whose every angle records its index when a turn takes its
// sine and cosine. The mask is exact by construction: it is the kernel's
// own code that asks, through the same model functions, with the same
// structural types deciding what is computed at all.
#pragma once

#include "model/inertias.hpp"
#include "model/robot.hpp"
#include "simd/target.hpp"

namespace bipedkin::kernels::inline BIPEDKIN_TARGET::angles {

// A number that computes nothing: every operation gives it back, and
// counts itself where the number carries a counter (the operations of a
// kernel, kernels/derivative.hpp). Every such number of one evaluation
// comes from the view, with the view's counter.
struct Nothing {
  static constexpr bool is_number = true;
  int* operations = nullptr;
  constexpr Nothing counted() const {
    if (operations != nullptr) ++*operations;
    return *this;
  }
  friend constexpr Nothing operator+(Nothing a, Nothing) { return a.counted(); }
  friend constexpr Nothing operator-(Nothing a, Nothing) { return a.counted(); }
  friend constexpr Nothing operator*(Nothing a, Nothing) { return a.counted(); }
  friend constexpr Nothing operator+(Nothing a, double) { return a.counted(); }
  friend constexpr Nothing operator-(Nothing a, double) { return a.counted(); }
  friend constexpr Nothing operator*(Nothing a, double) { return a.counted(); }
  friend constexpr Nothing operator+(double, Nothing a) { return a.counted(); }
  friend constexpr Nothing operator-(double, Nothing a) { return a.counted(); }
  friend constexpr Nothing operator*(double, Nothing a) { return a.counted(); }
  friend constexpr Nothing operator-(Nothing a) { return a.counted(); }
  constexpr Nothing& operator+=(Nothing) {
    counted();
    return *this;
  }
};

constexpr model::SinCos<Nothing> sincos_of(Nothing a) { return {a, a}; }

// An angle that records its index in the mask when its sine and cosine
// are taken.
struct Recorded {
  unsigned* mask;
  int index;
  int* operations;
};
constexpr model::SinCos<Nothing> sincos_of(Recorded a) {
  *a.mask |= 1u << a.index;
  return {{a.operations}, {a.operations}};
}

// The inertial parameters a dynamics row reads while it is recorded: any
// will do (what a kernel computes does not depend on their values, only
// its numbers do), but a mass, so that nothing divides by zero.
inline constexpr model::Inertias recording_inertias = [] {
  model::Inertias in;
  in.base.mass = 1.0;
  return model::with_totals(in);
}();

// A state's view whose numbers are Nothing, counted where `operations` is
// given, and whose every angle is Recorded: its sine and cosine are taken
// as from a table, not from its coordinates. A dynamics row's further
// inputs and parameters are read as the state's elements are.
struct State {
  using number = Nothing;
  unsigned* mask;
  int* operations = nullptr;
  constexpr Nothing q(int) const { return {operations}; }
  constexpr Nothing dq(int) const { return {operations}; }
  constexpr Nothing ddq(int) const { return {operations}; }
  constexpr Nothing u(int) const { return {operations}; }
  constexpr const model::Inertias& inertias() const { return recording_inertias; }
  template <int Index>
  constexpr Recorded angle() const {
    return {mask, Index, operations};
  }
};

struct Output {};
constexpr void put(Output, int, Nothing) {}
constexpr void put(Output, int, double) {}

// The angles kernel K takes, as a mask (bit i: angle i); none for a kernel
// that does not read the state.
template <class K>
consteval unsigned of() {
  unsigned mask = 0;
  if constexpr (K::reads_state) K::evaluate(Output{}, State{&mask});
  return mask;
}

}  // namespace bipedkin::kernels::inline BIPEDKIN_TARGET::angles
