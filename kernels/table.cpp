// The tables of the kernel library: every row's exact kernel, its shared
// form and its angles, and every row's vector kernel of each path and its
// shared form, in the list's order. The kernels
// themselves are compiled in the family units (kernels/exact.inc,
// kernels/vector.inc).
#include "kernels/kernels.hpp"

// Each BIPEDKIN_EVALUATOR line of registry/evaluators.def declares the four C symbols its family
// unit defines: the row's exact kernel, its shared form, its angle mask and its exact derivative
// kernel. A row added to the list is declared here with no edit to this file.
#define BIPEDKIN_EVALUATOR(name, ...)                                                                     \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_exact_##name(double* out, const double* x);     \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_shared_exact_##name(double* out, const double* x, \
                                                                             const double* table);        \
  extern "C" [[gnu::visibility("hidden")]] const unsigned bipedkin_angles_##name;                            \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_derivative_exact_##name(double* out, double* d,     \
                                                                                 const double* x,         \
                                                                                 const double* table);
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR

namespace bipedkin::kernels {

// This array and the other tables below expand the same list in the same order, so index i is the
// same row in every table. Filtering or reordering one expansion alone would pair a row's kernel
// with another row's angles or derivative.
const Kernel exact[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_exact_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};

// Each shared form reads its sines and cosines from a table, which holds at least the angles of
// row_angles[i], instead of calling sincos itself.
const SharedKernel shared_exact[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_shared_exact_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};

// Each entry writes the row's value as its kernel does, and its derivative with respect to the
// input, taking its angles from a table of doubles.
const Derivative derivative_exact[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_derivative_exact_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};

// Row i's angle mask, where bit j stands for the model's angle j; with 19 angles every mask fits
// in an unsigned. It decides what a fill must put in the table before row i's shared or derivative
// kernel reads it.
const unsigned row_angles[] = {
#define BIPEDKIN_EVALUATOR(name, ...) bipedkin_angles_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};

}  // namespace bipedkin::kernels

#if defined(BIPEDKIN_HAVE_FAST)
// The vector kernels of every path.
#define BIPEDKIN_EVALUATOR(name, ...)                                                                         \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_fast_avx512_##name(double* out, const double* x);          \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_shared_fast_avx512_##name(double* out, const double* x,   \
                                                                                const double* table); \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_fast_avx2_##name(double* out, const double* x);          \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_shared_fast_avx2_##name(double* out, const double* x,   \
                                                                                const double* table);   \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_fast_sse2_##name(double* out, const double* x);          \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_shared_fast_sse2_##name(double* out, const double* x,   \
                                                                                const double* table);   \

#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR

// Pack kernels of 8 states each. paths.cpp finds this table by the name
// BIPEDKIN_KERNEL_TABLE(fast_avx512), so the name must keep that spelling.
extern "C" [[gnu::visibility("hidden")]] const bipedkin::kernels::Kernel bipedkin_fast_avx512_kernels[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_fast_avx512_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};
// Their shared forms, which read a pack's sines and cosines from a table filled by the path's
// fill.
extern "C" [[gnu::visibility("hidden")]] const bipedkin::kernels::SharedKernel bipedkin_shared_fast_avx512_kernels[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_shared_fast_avx512_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};
// The derivative kernels compiled with AVX-512 (kernels/derivative.inc),
// unless the build leaves them out (kernels/CMakeLists.txt).
#if !defined(BIPEDKIN_NO_AVX512_DERIVATIVE)
#define BIPEDKIN_EVALUATOR(name, ...)                                                                       \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_derivative_avx512_##name(double* out, double* d,  \
                                                                                  const double* x,         \
                                                                                  const double* table);
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
// This table exists only when the build keeps the AVX-512 derivative kernels. A path without it
// runs the baseline's derivative kernels, which give the same bits.
extern "C" [[gnu::visibility("hidden")]] const bipedkin::kernels::Derivative bipedkin_derivative_avx512_kernels[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_derivative_avx512_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};
#endif
// Pack kernels of 4 states each, found by paths.cpp as fast_avx2.
extern "C" [[gnu::visibility("hidden")]] const bipedkin::kernels::Kernel bipedkin_fast_avx2_kernels[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_fast_avx2_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};
// Their shared forms, in the same order as the list.
extern "C" [[gnu::visibility("hidden")]] const bipedkin::kernels::SharedKernel bipedkin_shared_fast_avx2_kernels[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_shared_fast_avx2_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};
// Pack kernels of 2 states each, the narrowest fast path.
extern "C" [[gnu::visibility("hidden")]] const bipedkin::kernels::Kernel bipedkin_fast_sse2_kernels[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_fast_sse2_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};
// Their shared forms; like every table above, they hold one entry per row of the list.
extern "C" [[gnu::visibility("hidden")]] const bipedkin::kernels::SharedKernel bipedkin_shared_fast_sse2_kernels[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_shared_fast_sse2_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};
#endif
