// The kernel library with its sines and cosines recorded: for one state it
// tells which angles (or angle sums) a row's exact kernel passes to sincos,
// in call order. The benchmarks take each kernel's trig floor from it, and
// the straight-line check counts the sincos calls of the compiled kernels
// against it.
//
// It is the library's own objects linked a second time into a shared
// library of their own, with every call of sincos in them sent through a
// recorder (the linker's --wrap): nothing is compiled again, and the
// kernels recorded are the kernels shipped.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#define BIPEDKIN_RECORDING_API __attribute__((visibility("default")))

namespace bipedkin::recording {

// Number of rows of the one list of evaluators, in its order.
BIPEDKIN_RECORDING_API std::size_t kernel_count();

BIPEDKIN_RECORDING_API std::string_view kernel_name(std::size_t index);

// Whether the row's result depends on the state.
BIPEDKIN_RECORDING_API bool reads_state(std::size_t index);

// Whether the row's MEX deliverable writes its output in its gateway, with
// no kernel of its own.
BIPEDKIN_RECORDING_API bool written_by_gateway(std::size_t index);
// Whether the kernel reads inertial parameters (a dynamics row): run() then
// needs them.
BIPEDKIN_RECORDING_API bool reads_inertias(std::size_t index);
// Whether the row's values are gathered from another row's derivative by
// the library's engine: its kernels are empty and take no angle.
BIPEDKIN_RECORDING_API bool gathered(std::size_t index);

// The angles the row's kernels take (bit i: the model's angle i).
BIPEDKIN_RECORDING_API unsigned angle_mask(std::size_t index);

// Output shape of the row.
BIPEDKIN_RECORDING_API int output_rows(std::size_t index);
BIPEDKIN_RECORDING_API int output_cols(std::size_t index);

// Runs the row's exact kernel on the 44 doubles at x into out (rows x cols
// doubles, which the caller zero-fills first), and returns the angles the
// kernel took the sine and cosine of, in call order.
BIPEDKIN_RECORDING_API std::vector<double> run(std::size_t index, double* out, const double* x,
                                               const void* params = nullptr);

}  // namespace bipedkin::recording
