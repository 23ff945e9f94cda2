// The tables of the kernel library: every row's exact kernel, and every
// row's vector kernel of each path, in the list's order. The kernels
// themselves are compiled in the family units (kernels/exact.inc,
// kernels/vector.inc).
#include "kernels/kernels.hpp"

#define BIPEDKIN_EVALUATOR(name, ...) \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_exact_##name(double* out, const double* x);
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR

namespace bipedkin::kernels {

const Kernel exact[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_exact_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};

}  // namespace bipedkin::kernels

#if defined(BIPEDKIN_HAVE_FAST)
// The vector kernels of every path.
#define BIPEDKIN_EVALUATOR(name, ...)                                                                         \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_fast_avx512_##name(double* out, const double* x); \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_fast_avx2_##name(double* out, const double* x);   \
  extern "C" [[gnu::visibility("hidden")]] void bipedkin_fast_sse2_##name(double* out, const double* x);
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR

extern "C" [[gnu::visibility("hidden")]] const bipedkin::kernels::Kernel bipedkin_fast_avx512_kernels[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_fast_avx512_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};
extern "C" [[gnu::visibility("hidden")]] const bipedkin::kernels::Kernel bipedkin_fast_avx2_kernels[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_fast_avx2_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};
extern "C" [[gnu::visibility("hidden")]] const bipedkin::kernels::Kernel bipedkin_fast_sse2_kernels[] = {
#define BIPEDKIN_EVALUATOR(name, ...) &bipedkin_fast_sse2_##name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};
#endif
