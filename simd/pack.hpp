// A pack of W doubles, one state per lane: the number type of the
// vectorized kernels. The model (model/linalg.hpp) takes any type that
// declares itself a number; instantiated for a pack, every kernel evaluates
// W states at once with vector instructions, and the structural zeros, ones
// and minus ones stay types, so an angle reaches the same elements in every
// width.
//
// The arithmetic is GCC's vector extension: each operation is the IEEE
// operation of doubles, lane by lane (with -ffp-contract=off nothing is fused
// into a multiply-add), so a pack's lanes compute exactly what the double
// kernel computes but for the sines and cosines, which come from SLEEF's
// vector functions (sincos_of below). A translation unit that instantiates a
// width is compiled for its instruction set (kernels/); this header alone
// compiles anywhere.
#pragma once

#include "simd/target.hpp"

namespace bipedkin::simd::inline BIPEDKIN_TARGET {

// GCC's vector of W doubles (its attribute takes no template argument).
template <int W>
struct VectorType;
template <>
struct VectorType<2> {
  typedef double type __attribute__((vector_size(16)));
};
template <>
struct VectorType<4> {
  typedef double type __attribute__((vector_size(32)));
};
template <>
struct VectorType<8> {
  typedef double type __attribute__((vector_size(64)));
};

template <int W>
struct Pack {
  using Vector = typename VectorType<W>::type;
  static constexpr bool is_number = true;
  Vector v;

  double operator[](int lane) const { return v[lane]; }

  friend Pack operator+(Pack a, Pack b) { return {a.v + b.v}; }
  friend Pack operator-(Pack a, Pack b) { return {a.v - b.v}; }
  friend Pack operator*(Pack a, Pack b) { return {a.v * b.v}; }
  friend Pack operator+(Pack a, double b) { return {a.v + b}; }
  friend Pack operator-(Pack a, double b) { return {a.v - b}; }
  friend Pack operator*(Pack a, double b) { return {a.v * b}; }
  friend Pack operator+(double a, Pack b) { return {a + b.v}; }
  friend Pack operator-(double a, Pack b) { return {a - b.v}; }
  friend Pack operator*(double a, Pack b) { return {a * b.v}; }
  friend Pack operator-(Pack a) { return {-a.v}; }
  Pack& operator+=(Pack b) {
    v += b.v;
    return *this;
  }
};

// The sine and cosine of every lane.
template <int W>
struct PackSinCos {
  Pack<W> s;
  Pack<W> c;
};

// From SLEEF's vector functions (at most 1 ulp from the exact values);
// defined by each translation unit that instantiates a width, for its
// instruction set (kernels/lanes.inc). The model finds it beside the type.
template <int W>
PackSinCos<W> sincos_of(Pack<W> angle);

}  // namespace bipedkin::simd::inline BIPEDKIN_TARGET
