// What a MEX file takes of its row from the kernel library: the row's
// record, bipedkin_row_<row>, with its output's shape, its input's form and
// its kernel. A MEX file is its entry (gateway/entry.cpp, or a run-time
// row's constraints/deliverable.cpp) and this record, which the link takes
// from the library with the kernel it names and nothing else.
//
// This header needs nothing of the model: an entry compiles in a moment
// whatever the list holds.
#pragma once

#include "kernels/kernels.hpp"

namespace bipedkin::kernels {

// One element of a constant result: its linear position and value.
struct Constant {
  int at;
  double value;
};

struct MexRow {
  // The row's exact kernel; null for a row whose gateway writes the
  // result's constant elements itself (the actuation matrix).
  Kernel kernel;
  int rows;
  int cols;
  // Whether the input is a scalar whose value is never read (else a state).
  bool scalar_input;
  // What the gateway writes where the kernel is null.
  const Constant* constants;
  int constant_count;
};

}  // namespace bipedkin::kernels

// The record of every row, by name.
#define BIPEDKIN_EVALUATOR(name, ...) \
  extern "C" [[gnu::visibility("hidden")]] const bipedkin::kernels::MexRow bipedkin_row_##name;
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
