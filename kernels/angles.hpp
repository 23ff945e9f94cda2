// Which of the model's angles (model/robot.hpp) a kernel takes the sine and
// cosine of, found at compile time: the kernel is evaluated in a constant
// expression on a stand-in number type that computes nothing, through a
// state's view whose every angle records its index when a turn takes its
// sine and cosine. The mask is exact by construction: it is the kernel's
// own code that asks, through the same model functions, with the same
// structural types deciding what is computed at all.
#pragma once

#include "model/robot.hpp"

namespace bipedkin::kernels::angles {

// A number that is nothing: every operation gives it back.
struct Nothing {
  static constexpr bool is_number = true;
  friend constexpr Nothing operator+(Nothing, Nothing) { return {}; }
  friend constexpr Nothing operator-(Nothing, Nothing) { return {}; }
  friend constexpr Nothing operator*(Nothing, Nothing) { return {}; }
  friend constexpr Nothing operator+(Nothing, double) { return {}; }
  friend constexpr Nothing operator-(Nothing, double) { return {}; }
  friend constexpr Nothing operator*(Nothing, double) { return {}; }
  friend constexpr Nothing operator+(double, Nothing) { return {}; }
  friend constexpr Nothing operator-(double, Nothing) { return {}; }
  friend constexpr Nothing operator*(double, Nothing) { return {}; }
  friend constexpr Nothing operator-(Nothing) { return {}; }
  constexpr Nothing& operator+=(Nothing) { return *this; }
};

constexpr model::SinCos<Nothing> sincos_of(Nothing) { return {}; }

// An angle that records its index in the mask when its sine and cosine
// are taken.
struct Recorded {
  unsigned* mask;
  int index;
};
constexpr model::SinCos<Nothing> sincos_of(Recorded a) {
  *a.mask |= 1u << a.index;
  return {};
}

struct State {
  using number = Nothing;
  unsigned* mask;
  constexpr Nothing q(int) const { return {}; }
  constexpr Nothing dq(int) const { return {}; }
  template <int Index>
  constexpr Recorded angle() const {
    return {mask, Index};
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

}  // namespace bipedkin::kernels::angles
