// The kernel library: every row of the one list compiled once per
// instruction set, for one state (the exact kernels) and for packs of
// states (the fast mode's vector kernels), and linked by every entry point:
// the C library, the MEX files of every host, the tool's plug-ins, Python,
// the benchmarks and the fuzz targets.
//
// A path is one instruction set's kernels: `exact` (one state, the
// mathematics library's sincos) and the fast mode's `fast_avx512`,
// `fast_avx2` and `fast_sse2` (packs of 8, 4 and 2 states, SLEEF's). Each
// kernel is a C function of its own (a hidden symbol, so that no library
// that links it exports it, and the object-code check can find it):
//   bipedkin_<path>_<row>(out, x)   one state, or one pack of states
// and has a shared form, which takes the sines and cosines of its angles
// (model/robot.hpp) from a table instead of taking them itself:
//   bipedkin_shared_<path>_<row>(out, x, table)
// A set of evaluators fills one table per state (or pack) with every angle
// its members need, each taken once, and runs its members' shared forms on
// it. The derivative kernels (kernels/derivative.hpp) are
//   bipedkin_derivative_exact_<row>(out, d, x, table)    the baseline's
//   bipedkin_derivative_avx512_<row>(out, d, x, table)   the same, compiled with AVX-512
// and each row has its angles, bipedkin_angles_<row>, and its MEX record,
// bipedkin_row_<row> (kernels/mex_row.hpp). Each path gathers its rows'
// functions in tables in the list's order: bipedkin_<path>_kernels,
// bipedkin_shared_<path>_kernels, bipedkin_derivative_<name>_kernels, and
// its fill, bipedkin_<path>_fill.
//
// The build compiles them from three bodies, in units it makes for each
// family of rows and each path (kernels/CMakeLists.txt): kernels/values.inc
// (a family's kernels and shared forms on one path), kernels/derivatives.inc
// (a family's derivative kernels) and kernels/path.inc (a path's tables and
// fill), each in the namespace of its instruction set (simd/target.hpp).
#pragma once

#include <cstddef>
#include <span>

// The C names above, from a path's name (or a derivative's) and a row's.
#define BIPEDKIN_NAME_(a, b, c) a##b##c
#define BIPEDKIN_NAME(a, b, c) BIPEDKIN_NAME_(a, b, c)
#define BIPEDKIN_KERNEL_NAME(path, row) BIPEDKIN_NAME(bipedkin_, path, _##row)
#define BIPEDKIN_SHARED_NAME(path, row) BIPEDKIN_NAME(bipedkin_shared_, path, _##row)
#define BIPEDKIN_DERIVATIVE_NAME(derivative, row) BIPEDKIN_NAME(bipedkin_derivative_, derivative, _##row)
#define BIPEDKIN_KERNEL_TABLE(path) BIPEDKIN_NAME(bipedkin_, path, _kernels)
#define BIPEDKIN_SHARED_TABLE(path) BIPEDKIN_NAME(bipedkin_shared_, path, _kernels)
#define BIPEDKIN_DERIVATIVE_TABLE(derivative) BIPEDKIN_NAME(bipedkin_derivative_, derivative, _kernels)
#define BIPEDKIN_FILL_NAME(path) BIPEDKIN_NAME(bipedkin_, path, _fill)

namespace bipedkin::kernels {

// kernel(out, x, params): one input's result from its doubles at x (the 44
// of a state, or a dynamics row's longer input that starts with it; not
// read, and possibly null, for a kernel that does not read its input) into
// out, writing exactly the elements its quantity defines; or, for a vector
// kernel, the W inputs at x (one after the other) into their W results at
// out (rows x cols doubles each, one after the other). params is the
// model::Inertias the row is bound to, for a row that reads them (a
// dynamics row), and is not read by any other.
using KernelFunction = void(double* out, const double* x, const void* params);

// shared(out, x, table, params): the kernel with the sines and cosines of
// its angles read from table, a model::AngleTable of its number type
// (64-byte aligned), which holds at least the row's angles.
using SharedFunction = void(double* out, const double* x, const double* table, const void* params);

// derivative(out, d, x, table, params): a row's value at one input into out
// as its kernel writes it, and its derivative with respect to its input
// into d, (rows * cols) x (its input's size) doubles, every one of them
// written (kernels/derivative.hpp); the sines and cosines of its angles (at
// least its row's angles) from table, a model::AngleTable<double>. Empty for
// a row that does not read its input. The exact path's fill gives the exact
// derivative; a path's fill, one state's lane of it, the fast mode's.
using DerivativeFunction = void(double* out, double* d, const double* x, const double* table, const void* params);

// fill(table, x, mask, stride): the sines and cosines of the angles of mask
// (bit i: angle i) of one state, or of one pack of states stride doubles
// apart, into table.
using FillFunction = void(double* table, const double* x, unsigned mask, int stride);

using Kernel = KernelFunction*;
using SharedKernel = SharedFunction*;
using Derivative = DerivativeFunction*;
using Fill = FillFunction*;

}  // namespace bipedkin::kernels

// The exact path's tables (kernels/path.inc).
extern "C" {
[[gnu::visibility("hidden")]] extern const bipedkin::kernels::Kernel BIPEDKIN_KERNEL_TABLE(exact)[];
[[gnu::visibility("hidden")]] extern const bipedkin::kernels::SharedKernel BIPEDKIN_SHARED_TABLE(exact)[];
[[gnu::visibility("hidden")]] extern const bipedkin::kernels::Derivative BIPEDKIN_DERIVATIVE_TABLE(exact)[];
[[gnu::visibility("hidden")]] extern const unsigned bipedkin_exact_angles[];
[[gnu::visibility("hidden")]] bipedkin::kernels::FillFunction BIPEDKIN_FILL_NAME(exact);
}

namespace bipedkin::kernels {

// Row i's exact kernel, in the list's order.
inline constexpr const Kernel* exact = BIPEDKIN_KERNEL_TABLE(exact);

// The number of the model's angles, and the doubles of a table of their
// sines and cosines for each state it holds.
inline constexpr int angle_count = 19;
inline constexpr std::size_t table_doubles = 2 * angle_count;

// Row i's exact shared kernel, and the angles it needs (a mask; none for a
// row that does not read the state).
inline constexpr const SharedKernel* shared_exact = BIPEDKIN_SHARED_TABLE(exact);
inline constexpr const unsigned* row_angles = bipedkin_exact_angles;
inline constexpr Fill fill_exact = BIPEDKIN_FILL_NAME(exact);

// Row i's exact derivative kernel.
inline constexpr const Derivative* derivative_exact = BIPEDKIN_DERIVATIVE_TABLE(exact);

// A path of the fast mode: the vector kernels of one instruction set.
struct Path {
  const char* name;       // "avx512", "avx2" or "sse2", as BIPEDKIN_SIMD names it
  int width;              // W, states per pack
  const Kernel* kernels;  // one per row of the list, in its order
  const SharedKernel* shared;  // their shared forms
  Fill fill;
  const Derivative* derivative;  // the derivative kernels it runs, one per row: the same
                                 // bits as derivative_exact's, on wider packs of lanes where
                                 // the instruction set has them
  bool (*supported)();    // whether this processor runs it
};

// The paths this build has, widest first: none where the target is not
// x86-64 or SLEEF was not found, and the fast mode is the exact path.
std::span<const Path> paths();

// The path the fast mode takes: the widest the processor supports, or the
// narrower one the environment variable BIPEDKIN_SIMD names (avx512, avx2,
// sse2; scalar for the exact path, which is null here). Chosen once.
const Path* chosen();

}  // namespace bipedkin::kernels
