// What every kernel is: a type per quantity that declares the shape of its
// output and the form of its input, and evaluates the quantity.
//
//   struct K : Kernel<rows, cols> {
//     static void evaluate(auto out, const auto& x);
//   };
//
// evaluate reads the state through a view x (model/state.hpp: one state;
// kernels/packs.hpp: one state per lane of a pack) and writes exactly the
// elements its quantity defines into out (evaluators/output.hpp), column by
// column; every other element is left as the caller made it (the host's
// zero fill). The same source serves every number type.
#pragma once

#include "simd/target.hpp"

namespace bipedkin::evaluators::inline BIPEDKIN_TARGET {

// The input an evaluator takes: the 44-element state x (or a longer input
// that starts with it, below), or a real scalar var whose value is never
// read.
enum class Input { state, scalar };

// Where a row's input holds what, 0-based: the state x = [q; dq] first
// (44 doubles), then for the dynamics rows that take them the accelerations
// ddq (22) and the actuator inputs u (10); -1 where the input holds none.
struct Layout {
  int size;
  int ddq_at;
  int u_at;
};
inline constexpr Layout scalar_layout{1, -1, -1};
inline constexpr Layout state_layout{44, -1, -1};      // x = [q; dq]
inline constexpr Layout motion_layout{66, 44, -1};     // [q; dq; ddq]
inline constexpr Layout decision_layout{76, 44, 66};   // z = [q; dq; ddq; u]
inline constexpr Layout actuated_layout{54, -1, 44};   // [q; dq; u]

// Which elements of its result a row writes, its column of
// registry/evaluators.def: every element but those that are zero in every
// state, which are left to the caller's zero fill (nonzero); or those too,
// as its family lays them out (zeros). A kernel reads it from the output it
// stores through (evaluators/output.hpp, writes_zeros).
enum class Written { zeros, nonzero };

template <int Rows, int Cols, Input Form = Input::state>
struct Kernel {
  static constexpr int rows = Rows;
  static constexpr int cols = Cols;
  static constexpr Input input = Form;
  // Whether the kernel's values depend on the state at all (the tables and
  // constraint Jacobians do not).
  static constexpr bool reads_state = true;
  // The actuation matrix's gateway writes its constants itself, where the
  // others call their kernel.
  static constexpr bool written_by_gateway = false;
  // What its input holds, and whether it reads the inertial parameters
  // (model/inertias.hpp) through its view, x.inertias(): the dynamics rows.
  static constexpr Layout layout = Form == Input::scalar ? scalar_layout : state_layout;
  static constexpr bool reads_inertias = false;
};

}  // namespace bipedkin::evaluators::inline BIPEDKIN_TARGET
