// The fast mode's paths and the choice among them.
#include <iterator>

#include "kernels/kernels.hpp"
#include "simd/dispatch.hpp"

#if defined(BIPEDKIN_HAVE_FAST)
extern "C" const bipedkin::kernels::Kernel bipedkin_fast_avx512_kernels[];
extern "C" const bipedkin::kernels::Kernel bipedkin_fast_avx2_kernels[];
extern "C" const bipedkin::kernels::Kernel bipedkin_fast_sse2_kernels[];
extern "C" const bipedkin::kernels::SharedKernel bipedkin_shared_fast_avx512_kernels[];
extern "C" const bipedkin::kernels::SharedKernel bipedkin_shared_fast_avx2_kernels[];
extern "C" const bipedkin::kernels::SharedKernel bipedkin_shared_fast_sse2_kernels[];
#if !defined(BIPEDKIN_NO_AVX512_DERIVATIVE)
extern "C" const bipedkin::kernels::Derivative bipedkin_derivative_avx512_kernels[];
#endif
extern "C" void bipedkin_fast_avx512_fill(double* table, const double* x, unsigned mask);
extern "C" void bipedkin_fast_avx2_fill(double* table, const double* x, unsigned mask);
extern "C" void bipedkin_fast_sse2_fill(double* table, const double* x, unsigned mask);
#endif

namespace bipedkin::kernels {
namespace {

#if defined(BIPEDKIN_HAVE_FAST)
// The AVX-512 path's derivative kernels: their own, or, in a build that
// left those out (kernels/CMakeLists.txt), the baseline's, which give the
// same bits.
#if defined(BIPEDKIN_NO_AVX512_DERIVATIVE)
const Derivative* const avx512_derivative = derivative_exact;
#else
const Derivative* const avx512_derivative = bipedkin_derivative_avx512_kernels;
#endif

const Path all[] = {
    {"avx512", 8, bipedkin_fast_avx512_kernels, bipedkin_shared_fast_avx512_kernels, bipedkin_fast_avx512_fill,
     avx512_derivative, simd::has_avx512f},
    {"avx2", 4, bipedkin_fast_avx2_kernels, bipedkin_shared_fast_avx2_kernels, bipedkin_fast_avx2_fill,
     derivative_exact, simd::has_avx2},
    {"sse2", 2, bipedkin_fast_sse2_kernels, bipedkin_shared_fast_sse2_kernels, bipedkin_fast_sse2_fill,
     derivative_exact, simd::has_sse2},
};
#endif

}  // namespace

std::span<const Path> paths() {
#if defined(BIPEDKIN_HAVE_FAST)
  return all;
#else
  return {};
#endif
}

const Path* chosen() {
  static const Path* const path = simd::choose(paths(), simd::requested());
  return path;
}

}  // namespace bipedkin::kernels
