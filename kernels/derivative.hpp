// The derivative of a kernel with respect to the state, in forward mode:
// the kernel's own code, unchanged, on a dual number that carries with its
// value the derivatives along N coordinates of the state at once.
//
//   D = d vec(Y) / dx: (rows * cols) x 44 for each state, column k the
//   derivative by x(k), element (i, k) at d[i + rows * cols * k].
//
// The coordinates a kernel reads are found at compile time, as its angles
// are (kernels/angles.hpp): the kernel runs in a constant expression on a
// number that computes nothing, through a view that records each q(k) and
// dq(k) it reads. The derivative takes one pass of the kernel per N of
// them; every other column of D is exactly zero, and so is every row of an
// element the kernel leaves to the zero fill. The sines and cosines are
// taken once, into the table the value's kernel fills, so the value each
// pass computes is the value kernel's own, bit for bit: the same
// operations on the same doubles. A turn's angle carries its derivative
// lanes beside the table's entry: d sin = cos d angle, d cos = -sin d angle.
#pragma once

#include <array>
#include <bit>
#include <type_traits>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernels/angles.hpp"
#include "model/robot.hpp"
#include "model/state.hpp"
#include "simd/pack.hpp"

namespace bipedkin::kernels::derivative {

// ---------------------------------------------------------------------------
// The coordinates a kernel reads

struct ReadState {
  using number = angles::Nothing;
  std::uint64_t* mask;
  constexpr angles::Nothing q(int k) const {
    *mask |= std::uint64_t{1} << (k - 1);
    return {};
  }
  constexpr angles::Nothing dq(int k) const {
    *mask |= std::uint64_t{1} << (model::num_coordinates + k - 1);
    return {};
  }
};

// The elements of the state kernel K reads, as a mask (bit i: x(i + 1)).
template <class K>
consteval std::uint64_t reads() {
  std::uint64_t mask = 0;
  if constexpr (K::reads_state) K::evaluate(angles::Output{}, ReadState{&mask});
  return mask;
}

// The same as a list of 0-based indices into the state, in order.
template <class K>
inline constexpr auto read_list = [] {
  constexpr std::uint64_t mask = reads<K>();
  std::array<int, std::popcount(mask)> list{};
  int n = 0;
  for (int i = 0; i < model::state_size; ++i)
    if ((mask >> i & 1u) != 0) list[static_cast<std::size_t>(n++)] = i;
  return list;
}();

// ---------------------------------------------------------------------------
// The dual number

// A value V and its derivative lanes D. Every operation's value is the
// operation on the values, so a kernel's value on duals is its value on V.
template <class V, class D>
struct Dual {
  static constexpr bool is_number = true;
  V v;
  D d;
  friend Dual operator+(const Dual& a, const Dual& b) { return {a.v + b.v, a.d + b.d}; }
  friend Dual operator-(const Dual& a, const Dual& b) { return {a.v - b.v, a.d - b.d}; }
  friend Dual operator*(const Dual& a, const Dual& b) { return {a.v * b.v, a.d * b.v + b.d * a.v}; }
  friend Dual operator+(const Dual& a, double b) { return {a.v + b, a.d}; }
  friend Dual operator-(const Dual& a, double b) { return {a.v - b, a.d}; }
  friend Dual operator*(const Dual& a, double b) { return {a.v * b, a.d * b}; }
  friend Dual operator+(double a, const Dual& b) { return {a + b.v, b.d}; }
  friend Dual operator-(double a, const Dual& b) { return {a - b.v, -b.d}; }
  friend Dual operator*(double a, const Dual& b) { return {a * b.v, b.d * a}; }
  friend Dual operator-(const Dual& a) { return {-a.v, -a.d}; }
  Dual& operator+=(const Dual& b) {
    v += b.v;
    d = d + b.d;
    return *this;
  }
};

// A turn's angle: the sine and cosine of its value from the table, and the
// derivative lanes of the angle.
template <class V, class D>
struct DualAngle {
  V s, c;
  D d;
};
template <class V, class D>
constexpr model::SinCos<Dual<V, D>> sincos_of(const DualAngle<V, D>& a) {
  return {{a.s, a.d * a.c}, {a.c, -(a.d * a.s)}};
}

// ---------------------------------------------------------------------------
// The view of a state as duals

// One state, the lanes of a pass a pack of N doubles: lane j is the
// derivative by x(coordinates[j] + 1), or by nothing where coordinates[j] < 0.
template <int N>
struct OneState {
  using V = double;
  using D = simd::Pack<N>;
  // Every coordinate's lanes for the pass: 1 in its own lane, if it has one.
  struct Seeds {
    D lanes[model::state_size];
    explicit Seeds(const int* coordinates) {
      for (int i = 0; i < model::state_size; ++i) {
        for (int j = 0; j < N; ++j) lanes[i].v[j] = coordinates[j] == i ? 1.0 : 0.0;
      }
    }
  };
  // Coordinate i's lanes at the value x: its own lane is 1 + 0 x, one where
  // x is finite and NaN where it is not, so that a NaN or infinite x(k)
  // reaches column k of every element that depends on it, through a sum
  // too; the other lanes stay 0.
  static D seed(const Seeds& seeds, int i, double x) {
    const D& own = seeds.lanes[i];
    const double one = 1.0 + 0.0 * x;
    return {own.v != 0.0 ? own.v * one : own.v};
  }
};

// The state's view as duals over a plain view Base: every coordinate with
// its lanes, every angle from the table with its lanes.
template <class Base, class Kind>
struct DualView {
  using V = typename Kind::V;
  using D = typename Kind::D;
  using number = Dual<V, D>;
  Base base;
  const model::AngleTable<V>* table;
  const typename Kind::Seeds* seeds;

  number q(int k) const {
    const V v = base.q(k);
    return {v, Kind::seed(*seeds, k - 1, v)};
  }
  number dq(int k) const {
    const V v = base.dq(k);
    return {v, Kind::seed(*seeds, model::num_coordinates + k - 1, v)};
  }
  template <int Index>
  DualAngle<V, D> angle() const {
    const number a = model::angle_at<Index>(*this);
    return {table->s[Index], table->c[Index], a.d};
  }
};

// ---------------------------------------------------------------------------
// Where a pass writes

// The elements a kernel writes, found as its reads are: a pass leaves the
// value's other elements as the caller made them, and their rows of D zero.
struct WrittenOutput {
  bool* written;
};
constexpr void put(WrittenOutput o, int i, angles::Nothing) { o.written[i] = true; }
constexpr void put(WrittenOutput o, int i, double) { o.written[i] = true; }

template <class K>
consteval std::array<bool, K::rows * K::cols> written_elements() {
  std::array<bool, K::rows * K::cols> written{};
  unsigned angles = 0;
  if constexpr (K::reads_state) K::evaluate(WrittenOutput{written.data()}, angles::State{&angles});
  return written;
}

template <class K>
inline constexpr auto written_list = [] {
  constexpr auto written = written_elements<K>();
  constexpr int n = [&] {
    int count = 0;
    for (bool w : written) count += w ? 1 : 0;
    return count;
  }();
  std::array<int, n> list{};
  int at = 0;
  for (int i = 0; i < static_cast<int>(written.size()); ++i)
    if (written[static_cast<std::size_t>(i)]) list[static_cast<std::size_t>(at++)] = i;
  return list;
}();

// A pass stores each element's value and lanes whole, into buffers of the
// kernel's size; write_pass then lays them out as the caller's result and
// D. So a kernel's code holds two stores per element, not one per lane and
// state.
template <class V, class D>
struct PassOutput {
  V* value;
  D* lanes;
};
template <class V, class D>
void put(PassOutput<V, D> o, int i, const Dual<V, D>& v) {
  o.value[i] = v.v;
  o.lanes[i] = v.d;
}
template <class V, class D>
void put(PassOutput<V, D> o, int i, double v) {
  if constexpr (std::is_same_v<V, double>) {
    o.value[i] = v;
  } else {
    o.value[i] = V{} + v;
  }
  o.lanes[i] = D{};
}

// The coordinates of the pass that starts at the read coordinate `first`
// of a kernel's list: -1 past its end.
template <int N, std::size_t R>
void pass_coordinates(int* coordinates, const std::array<int, R>& read, int first) {
  for (int j = 0; j < N; ++j) {
    const int at = first + j;
    coordinates[j] = at < static_cast<int>(R) ? read[static_cast<std::size_t>(at)] : -1;
  }
}

// State l's value of lane j, for W states (W = 1: one state, V a double).
inline double lane_of(double v, int) { return v; }
template <int W>
double lane_of(const simd::Pack<W>& v, int l) {
  return v[l];
}
template <int N>
double lane_of(const simd::Pack<N>& d, int j, int) {
  return d[j];
}

// The columns of D a pass computed, for W states (state l's D at
// d + l * state_size * Size): each column whole, its unwritten elements
// zero; with the first pass, the value's written elements.
template <class K, int W, int N, class V, class D>
void write_pass(double* out, double* d, const V* value, const D* lanes, const int* coordinates, bool first) {
  constexpr int size = K::rows * K::cols;
  constexpr auto& written = written_list<K>;
  if (first) {
    for (int l = 0; l < W; ++l)
      for (int e : written) out[l * size + e] = lane_of(value[e], l);
  }
  for (int j = 0; j < N; ++j) {
    const int k = coordinates[j];
    if (k < 0) continue;
    for (int l = 0; l < W; ++l) {
      double* column = d + (l * model::state_size + k) * size;
      for (int i = 0; i < size; ++i) column[i] = 0.0;
      for (int e : written) column[e] = lane_of(lanes[e], j, l);
    }
  }
}

// The columns of the coordinates a kernel does not read: zero.
template <class K, int W>
void zero_unread(double* d) {
  constexpr int size = K::rows * K::cols;
  constexpr std::uint64_t read = reads<K>();
  for (int l = 0; l < W; ++l)
    for (int k = 0; k < model::state_size; ++k)
      if ((read >> k & 1u) == 0)
        for (int i = 0; i < size; ++i) d[(l * model::state_size + k) * size + i] = 0.0;
}

}  // namespace bipedkin::kernels::derivative
