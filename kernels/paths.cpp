// The fast mode's paths and the choice among them.
#include "kernels/kernels.hpp"
#include "simd/dispatch.hpp"

// The paths this build has, widest first (kernels/CMakeLists.txt writes
// fast_paths.def): BIPEDKIN_FAST_PATH(name, width, supported, derivative),
// with its kernels' name fast_<name>, the test of the processor that runs
// it (simd/dispatch.hpp) and the name of the derivative kernels it runs:
// its own where it has them, else the baseline's, which give the same bits.
namespace bipedkin::kernels {

#define BIPEDKIN_FAST_PATH(name, width, supported, derivative)                                           \
  extern "C" [[gnu::visibility("hidden")]] const Kernel BIPEDKIN_KERNEL_TABLE(fast_##name)[];             \
  extern "C" [[gnu::visibility("hidden")]] const SharedKernel BIPEDKIN_SHARED_TABLE(fast_##name)[];       \
  extern "C" [[gnu::visibility("hidden")]] const Derivative BIPEDKIN_DERIVATIVE_TABLE(derivative)[];      \
  extern "C" [[gnu::visibility("hidden")]] FillFunction BIPEDKIN_FILL_NAME(fast_##name);
#include "fast_paths.def"
#undef BIPEDKIN_FAST_PATH

namespace {

#if defined(BIPEDKIN_HAVE_FAST)
#define BIPEDKIN_FAST_PATH(name, width, supported, derivative)                                            \
  {#name, width, BIPEDKIN_KERNEL_TABLE(fast_##name), BIPEDKIN_SHARED_TABLE(fast_##name),                   \
   BIPEDKIN_FILL_NAME(fast_##name), BIPEDKIN_DERIVATIVE_TABLE(derivative), simd::supported},
const Path all[] = {
#include "fast_paths.def"
};
#undef BIPEDKIN_FAST_PATH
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
