// Writing model quantities into a kernel's output elements (column-major).
//
// An output is where element i (0-based, linear) of the result goes:
// double* for one state; a pack's output (kernels/packs.hpp) writes lane l's
// element into state l's result, through its own put found beside its type.
// put(out, i, v) stores one element; a structural constant is stored as its
// value.
//
// A row's kernel stores through its row's output (RowOutput), which says
// which elements the row writes (its column of registry/evaluators.def):
// the kernel leaves the elements that are zero in every state to the
// caller's zero fill, or writes them too where the row writes its
// structural zeros (writes_zeros), as its family lays them out.
#pragma once

#include <type_traits>

#include "evaluators/kernel.hpp"
#include "model/linalg.hpp"
#include "simd/target.hpp"

namespace bipedkin::evaluators::inline BIPEDKIN_TARGET {

constexpr void put(double* out, int i, double v) { out[i] = v; }

// The output of a row whose elements are W (Written): every store goes
// through to Out.
template <class Out, Written W>
struct RowOutput {
  Out to;
};

template <class Out, Written W>
constexpr void put(RowOutput<Out, W> o, int i, const auto& v) {
  put(o.to, i, v);
}

// Whether a kernel storing through Out writes its structural zeros.
template <class Out>
inline constexpr bool zero_writing = false;
template <class Out>
inline constexpr bool zero_writing<RowOutput<Out, Written::zeros>> = true;
template <class Out>
inline constexpr bool writes_zeros = zero_writing<std::remove_cvref_t<Out>>;

// One element, at linear position at: a structural zero only where the row
// writes its zeros.
template <class Out, class E>
constexpr void store_element(Out out, int at, const E& e) {
  if constexpr (!model::is_zero<E> || writes_zeros<Out>) put(out, at, model::value(e));
}

// The three elements of a vector, at linear positions at, at + 1, at + 2.
template <class Out>
constexpr void store(Out out, int at, const model::AnyVec3 auto& v) {
  store_element(out, at, v.x);
  store_element(out, at + 1, v.y);
  store_element(out, at + 2, v.z);
}

// The nine elements of a 3x3 matrix, column by column.
template <class Out>
constexpr void store(Out out, int at, const model::AnyMat3 auto& m) {
  store(out, at, m.c1);
  store(out, at + 3, m.c2);
  store(out, at + 6, m.c3);
}

// Rows of column `column` (1-based) of a 3-row matrix; the Rows flags select
// which of the three rows are written.
template <bool Row1 = true, bool Row2 = true, bool Row3 = true, class Out>
constexpr void store_column(Out out, int column, const model::AnyVec3 auto& v) {
  const int at = 3 * (column - 1);
  if constexpr (Row1) put(out, at, model::value(v.x));
  if constexpr (Row2) put(out, at + 1, model::value(v.y));
  if constexpr (Row3) put(out, at + 2, model::value(v.z));
}

// Every element of column `column` (1-based) of a 3-row matrix but its
// structural zeros, which are zero in every state and left to the caller's
// zero fill.
template <class Out>
constexpr void store_nonzero_column(Out out, int column, const model::AnyVec3 auto& v) {
  const int at = 3 * (column - 1);
  if constexpr (!model::is_zero<decltype(v.x)>) put(out, at, model::value(v.x));
  if constexpr (!model::is_zero<decltype(v.y)>) put(out, at + 1, model::value(v.y));
  if constexpr (!model::is_zero<decltype(v.z)>) put(out, at + 2, model::value(v.z));
}

}  // namespace bipedkin::evaluators::inline BIPEDKIN_TARGET
