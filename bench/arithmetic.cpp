// The kernels compiled once more, for the benchmarks alone, with every sine
// and cosine replaced by a two-operation stand-in (s = a, c = 1 - a^2/2)
// inlined in place: what is left is each kernel's own arithmetic, with no
// call to spill around. Its time, beside the kernel's and the trig floor's,
// shows what a kernel costs above its sincos calls. The numbers it computes
// mean nothing. (This is a different program from the shipped kernels, so
// it cannot be the kernel library's objects linked again, as the
// recording is.)

#include <array>
#include <cstddef>
#include <utility>

// The model compiled here has a namespace of its own (simd/target.hpp), so
// that none of its inline functions, which call the stand-in, can stand in
// for the kernel library's at link time.
#define BIPEDKIN_TARGET arithmetic

namespace bipedkin_arithmetic_sink {
inline void sincos_stand_in(double angle, double* s, double* c) {
  *s = angle;
  *c = 1.0 - 0.5 * angle * angle;
}
}  // namespace bipedkin_arithmetic_sink

#define BIPEDKIN_SINCOS ::bipedkin_arithmetic_sink::sincos_stand_in
#include "registry/rows.hpp"

#include "arithmetic.hpp"

namespace bipedkin::bench {
namespace {

// Each row's kernel flattened into one function, as the kernel library
// builds it.
template <class K>
[[gnu::flatten]] void arithmetic(double* out, const double* x, const void*) {
  K::evaluate(out, model::State{x});
}

// (None for a dynamics row, which the dynamics' own benchmarks time.)
template <class K>
constexpr KernelFunction arithmetic_of() {
  if constexpr (K::reads_inertias) {
    return nullptr;
  } else {
    return &arithmetic<K>;
  }
}

const auto kernels = []<std::size_t... i>(std::index_sequence<i...>) {
  return std::array<KernelFunction, registry::count>{arithmetic_of<typename registry::Row<i>::kernel>()...};
}(std::make_index_sequence<registry::count>{});

}  // namespace

KernelFunction arithmetic_kernel(std::size_t row) { return row < kernels.size() ? kernels[row] : nullptr; }

}  // namespace bipedkin::bench
