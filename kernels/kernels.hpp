// The kernel library: every row of the one list compiled once per
// instruction set, for one state (the exact kernels) and for packs of
// states (the fast mode's vector kernels), and linked by every entry point:
// the C library, the MEX files of every host, the tool's plug-ins, Python,
// the benchmarks and the fuzz targets.
//
// Each kernel is a C function of its own (a hidden symbol, so that no
// library that links it exports it, and the object-code check can find it):
//   bipedkin_exact_<row>(out, x)         one state
//   bipedkin_fast_<path>_<row>(out, x)   one pack of states, path avx512, avx2 or sse2
// Its translation unit is the row's family and instruction set
// (kernels/exact.inc, kernels/vector.inc), made by the build for each.
//
// Each kernel has a shared form, which takes the sines and cosines of its
// angles (model/robot.hpp) from a table instead of taking them itself:
//   bipedkin_shared_exact_<row>(out, x, table)
//   bipedkin_shared_fast_<path>_<row>(out, x, table)
// A set of evaluators fills one table per state (or pack) with every angle
// its members need, each taken once, and runs its members' shared forms on
// it; a kernel on its own is its own angles, then its shared form.
#pragma once

#include <cstddef>
#include <span>

namespace bipedkin::kernels {

// kernel(out, x): one state's result from its 44 doubles at x (not read,
// and possibly null, for a kernel that does not read the state) into out,
// writing exactly the elements its quantity defines; or, for a vector
// kernel, the W states at x (44 doubles each, one after the other) into
// their W results at out (rows x cols doubles each, one after the other).
using Kernel = void (*)(double* out, const double* x);

// Row i's exact kernel, in the list's order.
extern const Kernel exact[];

// shared(out, x, table): the kernel with the sines and cosines of its
// angles read from table, a model::AngleTable of its number type (64-byte
// aligned), which holds at least the row's angles.
using SharedKernel = void (*)(double* out, const double* x, const double* table);

// fill(table, x, mask): the sines and cosines of the angles of mask (bit i:
// angle i) of one state, or of one pack of states, into table.
using Fill = void (*)(double* table, const double* x, unsigned mask);

// The number of the model's angles, and the doubles of a table of their
// sines and cosines for each state it holds.
inline constexpr int angle_count = 19;
inline constexpr std::size_t table_doubles = 2 * angle_count;

// Row i's exact shared kernel, and the angles it needs (a mask; none for a
// row that does not read the state).
extern const SharedKernel shared_exact[];
extern const unsigned row_angles[];
void fill_exact(double* table, const double* x, unsigned mask);

// derivative(out, d, x, table): a row's value at one state into out as its
// kernel writes it, and its derivative with respect to the state into d,
// (rows * cols) x 44 doubles, every one of them written
// (kernels/derivative.hpp); the sines and cosines of its angles (at least
// row_angles[row]) from table, a model::AngleTable<double>. Empty for a row
// that does not read the state. The exact path's fill_exact gives the exact
// derivative; a path's fill, one state's lane of it, the fast mode's.
using Derivative = void (*)(double* out, double* d, const double* x, const double* table);
extern const Derivative derivative_exact[];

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
