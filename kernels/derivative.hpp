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

#include "evaluators/kernel.hpp"
#include "kernels/angles.hpp"
#include "model/robot.hpp"
#include "model/state.hpp"
#include "simd/pack.hpp"
#include "simd/target.hpp"

namespace bipedkin::kernels::inline BIPEDKIN_TARGET::derivative {

// ---------------------------------------------------------------------------
// The coordinates a kernel reads

// The elements of a row's input it reads (at most 76: the decision vector
// of the dynamics, evaluators/kernel.hpp), as a set of bits.
inline constexpr int most_inputs = 128;
struct InputMask {
  std::uint64_t bits[2] = {0, 0};
  constexpr void set(int i) { bits[i / 64] |= std::uint64_t{1} << (i % 64); }
  constexpr bool test(int i) const { return (bits[i / 64] >> (i % 64) & 1u) != 0; }
  constexpr int count() const { return std::popcount(bits[0]) + std::popcount(bits[1]); }
};

// A view that records each element of the input a kernel reads, its input
// laid out as L says: the state's q(k) and dq(k), and for a dynamics row
// ddq(k), u(k) and the parameters (the recording's own).
template <evaluators::Layout L>
struct ReadState {
  using number = angles::Nothing;
  InputMask* mask;
  constexpr angles::Nothing element(int i) const {
    mask->set(i);
    return {};
  }
  constexpr angles::Nothing q(int k) const { return element(k - 1); }
  constexpr angles::Nothing dq(int k) const { return element(model::num_coordinates + k - 1); }
  constexpr angles::Nothing ddq(int k) const { return element(L.ddq_at + k - 1); }
  constexpr angles::Nothing u(int k) const { return element(L.u_at + k - 1); }
  constexpr const model::Inertias& inertias() const { return angles::recording_inertias; }
};

// The elements of its input kernel K reads, as a mask (bit i: element i,
// 0-based).
template <class K>
consteval InputMask reads() {
  InputMask mask;
  if constexpr (K::reads_state) K::evaluate(angles::Output{}, ReadState<K::layout>{&mask});
  return mask;
}

// The same as a list of 0-based indices into the input, in order.
template <class K>
inline constexpr auto read_list = [] {
  constexpr InputMask mask = reads<K>();
  std::array<int, static_cast<std::size_t>(mask.count())> list{};
  int n = 0;
  for (int i = 0; i < K::layout.size; ++i)
    if (mask.test(i)) list[static_cast<std::size_t>(n++)] = i;
  return list;
}();

// ---------------------------------------------------------------------------
// The size of a kernel

// The arithmetic operations of kernel K on one state: the kernel run on
// numbers that count the operations computed on them, as its angles are
// found (kernels/angles.hpp), its sines and cosines taken as from a table.
template <class K>
consteval int operations() {
  int n = 0;
  unsigned taken = 0;
  if constexpr (K::reads_state) K::evaluate(angles::Output{}, angles::State{&taken, &n});
  return n;
}

// ---------------------------------------------------------------------------
// The dual numbers

// A value V and its derivative lanes D (a pack of N doubles). Every
// operation's value is the operation on the values, so a kernel's value on
// duals is its value on V.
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

#if defined(__AVX512F__)
// A value and 7 derivative lanes in one vector of 8 doubles: the value in
// lane 0, the lanes in 1 to 7. A separate value beside a vector of 8 lanes
// pads the dual number to 128 bytes (the vector's alignment), and a pass
// moves the model's tuples of duals through the stack wherever they outgrow
// the registers: the padding doubles that traffic, and copies of the
// tuples made of mismatched stores stall their loads. One vector is 64
// bytes, aligned, and an operation is a few vector instructions. Each lane
// computes what Dual's value and lanes compute, the same IEEE operations on
// the same doubles; where an operation leaves the lanes as they are (adding
// a constant) or the value takes another operation than the lanes (a
// product), lane 0 is blended in, so that no lane is touched that Dual
// leaves alone (-0 + 0 would be +0).
struct PackedDual {
  static constexpr bool is_number = true;
  typedef double Vector __attribute__((vector_size(64)));
  typedef long long Index __attribute__((vector_size(64)));
  Vector a;

  // Lane 0 from `value`, lanes 1 to 7 from `lanes`.
  static Vector with_value(Vector lanes, Vector value) {
    return __builtin_shuffle(lanes, value, Index{8, 1, 2, 3, 4, 5, 6, 7});
  }
  // x in every lane, as it is: a value that enters the vector keeps the
  // sign of its zero (0 + x, the vector extension's usual broadcast, would
  // make a -0 coordinate, or the sine of a -0 angle, +0 where Dual keeps it,
  // and every product with it would differ in the sign of its zero).
  static Vector broadcast(double x) { return Vector{x, x, x, x, x, x, x, x}; }
  friend PackedDual operator+(const PackedDual& x, const PackedDual& y) { return {x.a + y.a}; }
  friend PackedDual operator-(const PackedDual& x, const PackedDual& y) { return {x.a - y.a}; }
  friend PackedDual operator*(const PackedDual& x, const PackedDual& y) {
    const Vector first = x.a * y.a[0];
    return {with_value(first + y.a * x.a[0], first)};
  }
  friend PackedDual operator+(const PackedDual& x, double b) { return {with_value(x.a, x.a + b)}; }
  friend PackedDual operator-(const PackedDual& x, double b) { return {with_value(x.a, x.a - b)}; }
  friend PackedDual operator*(const PackedDual& x, double b) { return {x.a * b}; }
  friend PackedDual operator+(double b, const PackedDual& x) { return {with_value(x.a, b + x.a)}; }
  friend PackedDual operator-(double b, const PackedDual& x) { return {with_value(-x.a, b - x.a)}; }
  friend PackedDual operator*(double b, const PackedDual& x) { return {b * x.a}; }
  friend PackedDual operator-(const PackedDual& x) { return {-x.a}; }
  PackedDual& operator+=(const PackedDual& y) {
    a = a + y.a;
    return *this;
  }
};

#endif

// A turn's angle: the sine and cosine of its value from the table, and the
// angle's dual number (whose value is not used).
template <class Number>
struct DualAngle {
  double s, c;
  Number angle;
};
template <class V, class D>
constexpr model::SinCos<Dual<V, D>> sincos_of(const DualAngle<Dual<V, D>>& a) {
  return {{a.s, a.angle.d * a.c}, {a.c, -(a.angle.d * a.s)}};
}
#if defined(__AVX512F__)
inline model::SinCos<PackedDual> sincos_of(const DualAngle<PackedDual>& a) {
  return {{PackedDual::with_value(a.angle.a * a.c, PackedDual::broadcast(a.s))},
          {PackedDual::with_value(-(a.angle.a * a.s), PackedDual::broadcast(a.c))}};
}
#endif

// ---------------------------------------------------------------------------
// The view of a state as duals

// A coordinate's lanes in a pass: 1 in its own lane, if it has one, as
// 1 + 0 x: one where x is finite and NaN where it is not, so that a NaN or
// infinite x(k) reaches column k of every element that depends on it,
// through a sum too; the other lanes 0.
template <class Vector>
Vector seeded(Vector own, double x) {
  const double one = 1.0 + 0.0 * x;
  return own != 0.0 ? own * one : own;
}

// The duals of a pass, the derivatives along `lanes` coordinates: lane j
// is the derivative by x(coordinates[j] + 1), or by nothing where
// coordinates[j] < 0. SeparateLanes<N>: a value beside N lanes (Dual).
template <int N>
struct SeparateLanes {
  static constexpr int lanes = N;
  using D = simd::Pack<N>;
  using number = Dual<double, D>;
  // The lanes of each of an input's Inputs elements.
  template <int Inputs>
  struct Seeds {
    D lanes[Inputs];
    explicit Seeds(const int* coordinates) {
      for (int i = 0; i < Inputs; ++i) {
        for (int j = 0; j < N; ++j) lanes[i].v[j] = coordinates[j] == i ? 1.0 : 0.0;
      }
    }
  };
  template <class S>
  static number make(const S& seeds, int i, double x) {
    return {x, {seeded(seeds.lanes[i].v, x)}};
  }
  static double value(const number& n) { return n.v; }
  static D lanes_of(const number& n) { return n.d; }
  static double lane(const D& d, int j) { return d[j]; }
};

#if defined(__AVX512F__)
// PackedLanes: 7 lanes packed with the value (PackedDual), lane j in
// lane j + 1 of the vector.
struct PackedLanes {
  static constexpr int lanes = 7;
  using D = PackedDual::Vector;
  using number = PackedDual;
  template <int Inputs>
  struct Seeds {
    D lanes[Inputs];
    explicit Seeds(const int* coordinates) {
      for (int i = 0; i < Inputs; ++i) {
        lanes[i][0] = 0.0;
        for (int j = 0; j < 7; ++j) lanes[i][j + 1] = coordinates[j] == i ? 1.0 : 0.0;
      }
    }
  };
  template <class S>
  static number make(const S& seeds, int i, double x) {
    return {PackedDual::with_value(seeded(seeds.lanes[i], x), PackedDual::broadcast(x))};
  }
  static double value(const number& n) { return n.a[0]; }
  static D lanes_of(const number& n) { return n.a; }
  static double lane(const D& d, int j) { return d[j + 1]; }
};

// The duals of an AVX-512 pass over kernel K: packed, unless their 7 lanes
// take a pass more than 8 would (K reads 8, 15, 16 or 22 to 24
// coordinates) and K is small: at most 256 operations on a state, where
// its separate values and lanes stay in registers and the extra pass costs
// more than the packing saves (measured: 200 operations lose a third with
// the extra pass, 325 and more gain 1.4 to 1.7 times despite it).
inline constexpr int small_kernel = 256;
template <class K>
using WidestPass = std::conditional_t<(read_list<K>.size() + 6) / 7 <= (read_list<K>.size() + 7) / 8 ||
                                          (operations<K>() > small_kernel),
                                      PackedLanes, SeparateLanes<8>>;
#endif

// The input's view as duals over a plain view Base: every element with its
// lanes (the state's q and dq, and a dynamics row's ddq and u where its
// input holds them), every angle from the table with its lanes; the
// parameters as Base gives them.
template <class Base, class Kind, int Inputs = model::state_size>
struct DualView {
  using number = typename Kind::number;
  Base base;
  const model::AngleTable<double>* table;
  const typename Kind::template Seeds<Inputs>* seeds;

  number element(int i) const { return Kind::make(*seeds, i, base.element(i)); }
  number q(int k) const { return element(k - 1); }
  number dq(int k) const { return element(model::num_coordinates + k - 1); }
  number ddq(int k) const
    requires requires { base.ddq(k); }
  {
    return element(Base::layout.ddq_at + k - 1);
  }
  number u(int k) const
    requires requires { base.u(k); }
  {
    return element(Base::layout.u_at + k - 1);
  }
  decltype(auto) inertias() const
    requires requires { base.inertias(); }
  {
    return base.inertias();
  }
  template <int Index>
  DualAngle<number> angle() const {
    return {table->s[Index], table->c[Index], model::angle_at<Index>(*this)};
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
// D. So a kernel's code holds two stores per element, not one per lane.
template <class Kind>
struct PassOutput {
  double* value;
  typename Kind::D* lanes;
};
template <class Kind>
void put(PassOutput<Kind> o, int i, const typename Kind::number& v) {
  o.value[i] = Kind::value(v);
  o.lanes[i] = Kind::lanes_of(v);
}
template <class Kind>
void put(PassOutput<Kind> o, int i, double v) {
  o.value[i] = v;
  o.lanes[i] = typename Kind::D{};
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

// The columns of D a pass computed: each column whole, its unwritten
// elements zero; with the first pass, the value's written elements.
template <class K, class Kind>
void write_pass(double* out, double* d, const double* value, const typename Kind::D* lanes, const int* coordinates,
                bool first) {
  constexpr int size = K::rows * K::cols;
  constexpr auto& written = written_list<K>;
  if (first) {
    for (int e : written) out[e] = value[e];
  }
  for (int j = 0; j < Kind::lanes; ++j) {
    const int k = coordinates[j];
    if (k < 0) continue;
    double* column = d + k * size;
    for (int i = 0; i < size; ++i) column[i] = 0.0;
    for (int e : written) column[e] = Kind::lane(lanes[e], j);
  }
}

// The columns of the elements of its input a kernel does not read: zero.
template <class K>
void zero_unread(double* d) {
  constexpr int size = K::rows * K::cols;
  constexpr InputMask read = reads<K>();
  for (int k = 0; k < K::layout.size; ++k)
    if (!read.test(k))
      for (int i = 0; i < size; ++i) d[k * size + i] = 0.0;
}

}  // namespace bipedkin::kernels::inline BIPEDKIN_TARGET::derivative
