// How a vector kernel reads and writes W states at once: the view of W
// states the model reads through (one state per lane of a pack), and the
// output that stores each lane's element into its own state's result.
#pragma once

#include <utility>

#include "model/state.hpp"
#include "simd/pack.hpp"
#include "simd/target.hpp"

namespace bipedkin::kernels::inline BIPEDKIN_TARGET {

using simd::Pack;

// W inputs, one after the other (Stride doubles each: the 44 of a state,
// or a dynamics row's longer input, evaluators/kernel.hpp), read in place:
// element i of every input, gathered into one pack.
template <int W, int Stride = model::state_size>
struct PackState {
  using number = Pack<W>;
  const double* x;

  Pack<W> element(int i) const {
    return [&]<int... lane>(std::integer_sequence<int, lane...>) {
      return Pack<W>{typename Pack<W>::Vector{x[lane * Stride + i]...}};
    }(std::make_integer_sequence<int, W>{});
  }
  Pack<W> q(int k) const { return element(k - 1); }
  Pack<W> dq(int k) const { return element(model::num_coordinates + k - 1); }
};

// The same with the stride known only when the kernel runs: a set's table
// of sines and cosines, whose members' inputs may be longer than a state.
template <int W>
struct StridedPackState {
  using number = Pack<W>;
  const double* x;
  int stride;

  Pack<W> element(int i) const {
    return [&]<int... lane>(std::integer_sequence<int, lane...>) {
      return Pack<W>{typename Pack<W>::Vector{x[lane * stride + i]...}};
    }(std::make_integer_sequence<int, W>{});
  }
  Pack<W> q(int k) const { return element(k - 1); }
  Pack<W> dq(int k) const { return element(model::num_coordinates + k - 1); }
};

// The results of the W states of a pack, Size doubles each, one after the
// other: lane l's element i is out[l * Size + i]. The kernels store through
// put(out, i, v) (evaluators/output.hpp), which finds these beside the type.
template <int W, int Size>
struct PackOutput {
  double* out;
};

template <int W, int Size>
void put(PackOutput<W, Size> o, int i, Pack<W> v) {
  [&]<int... lane>(std::integer_sequence<int, lane...>) {
    ((o.out[lane * Size + i] = v[lane]), ...);
  }(std::make_integer_sequence<int, W>{});
}

template <int W, int Size>
void put(PackOutput<W, Size> o, int i, double v) {
  [&]<int... lane>(std::integer_sequence<int, lane...>) {
    ((o.out[lane * Size + i] = v), ...);
  }(std::make_integer_sequence<int, W>{});
}

}  // namespace bipedkin::kernels::inline BIPEDKIN_TARGET
