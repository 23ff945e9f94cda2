// Which instruction sets this processor runs, and which one the caller asks
// for: the choice among the kernel library's paths (kernels/paths.cpp).
#pragma once

#include <cstdlib>
#include <iterator>
#include <string_view>

namespace bipedkin::simd {

#if defined(__x86_64__)
inline bool has_avx512f() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}
// SLEEF's AVX2 functions use FMA, which every processor with AVX2 has.
inline bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
inline bool has_sse2() { return true; }
#endif

// The instruction set named by the environment variable BIPEDKIN_SIMD, or
// empty when it is unset.
inline std::string_view requested() {
  const char* wanted = std::getenv("BIPEDKIN_SIMD");
  return wanted != nullptr ? std::string_view(wanted) : std::string_view();
}

// The first of `paths` (widest first) that the processor supports, or the
// one `requested` names when the processor supports it; none where
// "scalar" is asked for. A wider path than the processor has cannot be
// taken, nor an unknown name: those leave the widest.
template <class Paths>
auto choose(const Paths& paths, std::string_view requested) -> decltype(&*std::begin(paths)) {
  decltype(&*std::begin(paths)) widest = nullptr;
  for (const auto& p : paths) {
    if (p.supported()) {
      widest = &p;
      break;
    }
  }
  if (requested.empty()) return widest;
  if (requested == "scalar") return nullptr;
  for (const auto& p : paths) {
    if (requested == p.name && p.supported()) return &p;
  }
  return widest;
}

}  // namespace bipedkin::simd
