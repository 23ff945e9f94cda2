// The rules that decide which elements of a result a coordinate reaches and
// which are exact constants, where the quickest arithmetic would decide
// otherwise. A kernel's elements are the quantity's defining form evaluated
// to rounding: an element that the defining form holds as a constant (a
// zero, a one) is that constant in every state, and a NaN or infinity in a
// coordinate reaches exactly the elements whose defining form contains that
// coordinate. A shorter computation of the same value can break either, in
// both directions: a dense product leaves rounding residue (1e-17) and
// carries NaN into an element the defining form holds as an exact zero, and
// a cancellation taken by hand (R R^T = I) drops an angle the defining form
// still carries. Each rule that keeps the defining form's behaviour is
// written once here, with its reason.
#pragma once

#include "model/linalg.hpp"
#include "simd/target.hpp"

namespace bipedkin::model::inline BIPEDKIN_TARGET {

// The elements of v, except where the structure S (a vector type: the
// quantity's defining form, evaluated on types) holds a constant: there the
// constant. Keeps exact zeros and ones exact, and keeps NaN out of them,
// where v was computed through a dense product.
template <AnyVec3 S>
constexpr auto structured_as(const AnyVec3 auto& v) {
  auto pick = []<class E>(E, const auto& value) {
    if constexpr (Constant<E>) {
      return E{};
    } else {
      return value;
    }
  };
  return Vec3{pick(decltype(S::x){}, v.x), pick(decltype(S::y){}, v.y), pick(decltype(S::z){}, v.z)};
}

// A world axis as the defining form of a world-frame Jacobian column has it,
// R (R^T a) with R the frame: equal to a to rounding, but it carries every
// angle of the frame, so a NaN in any of them reaches the column as the
// defining form carries it (the shortcut, a itself, would hold only the
// angles before the axis).
constexpr auto through_frame(const AnyMat3 auto& frame, const AnyVec3 auto& axis) {
  return frame * transpose_times(frame, axis);
}

// c^2 + s^2 of an elementary rotation's angle (the squared length of its
// second column, which mixes the two): 1 to rounding, written out. The
// defining form of a body-frame Jacobian column, R^T dR/dq, leaves this
// factor unreduced for the first rotation of the chain, whose angle the
// body column of R^T e_x otherwise cancels: multiplied by it, the column
// keeps that angle, and a NaN in it reaches the column as it reaches the
// others.
constexpr auto unit_factor(const AnyMat3 auto& rotation) { return dot(rotation.c2, rotation.c2); }

}  // namespace bipedkin::model::inline BIPEDKIN_TARGET
