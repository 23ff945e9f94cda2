// The one list of evaluators as types: every row of evaluators.def with its
// kernel type and its kind, and the descriptor of each row that every
// consumer reads (name, shape, input form). Nothing here instantiates a
// kernel's evaluation: the kernel library (kernels/) does, once per
// instruction set, and everything else compiles as fast with a long list
// as with a short one.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "evaluators/angular/angular.hpp"
#include "evaluators/dynamics/dynamics.hpp"
#include "evaluators/jacobian/jacobian.hpp"
#include "evaluators/kernel.hpp"
#include "evaluators/motion/motion.hpp"
#include "evaluators/pose/pose.hpp"
#include "model/state.hpp"
#include "simd/target.hpp"
#include "tables/constraints.hpp"
#include "tables/residual.hpp"
#include "tables/tables.hpp"

namespace bipedkin::registry::inline BIPEDKIN_TARGET {

using evaluators::Input;
using evaluators::Written;

// How a row is built as a MEX deliverable: behind the gateway of
// gateway/gateway.hpp, or on the run time (constraints/deliverable.cpp);
// or not at all: a row of the C library (and of the entry points over it)
// alone, whose kernel reads inertial parameters it is bound to there.
enum class Kind { gateway, runtime, library };

enum class Id {
#define BIPEDKIN_EVALUATOR(name, ...) name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};

namespace detail {
using model::Side;
using model::Site;
namespace pose = evaluators::pose;
namespace angular = evaluators::angular;
namespace jacobian = evaluators::jacobian;
namespace motion = evaluators::motion;
namespace dynamics = evaluators::dynamics;
namespace centroidal = evaluators::centroidal;
namespace tables = bipedkin::tables;
namespace residual = bipedkin::tables;  // the residual of the equations of motion, a unit of its own

// A row's kernel: its quantity's kernel K, storing through an output that
// says which elements the row writes (evaluators/output.hpp), which K reads.
template <class K, Written W>
struct RowKernel : K {
  static constexpr Written written = W;
  static constexpr void evaluate(auto out, const auto& x) {
    K::evaluate(evaluators::RowOutput<decltype(out), W>{out}, x);
  }
};

template <class K, Kind k, Written w>
struct RowOf {
  using kernel = RowKernel<K, w>;
  static constexpr Kind kind = k;
};
struct End {};

using Rows = std::tuple<
#define BIPEDKIN_EVALUATOR(name, kind, family, written, ...) RowOf<family::__VA_ARGS__, Kind::kind, Written::written>,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
    End>;

inline constexpr const char* names[] = {
#define BIPEDKIN_EVALUATOR(name, ...) #name,
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
};
}  // namespace detail

inline constexpr std::size_t count = std::size(detail::names);

// Row i: its kernel type and its kind.
template <std::size_t i>
using Row = std::tuple_element_t<i, detail::Rows>;
template <Id id>
using RowNamed = Row<static_cast<std::size_t>(id)>;

// What every consumer knows of a row.
struct Evaluator {
  const char* name;
  Kind kind;
  Input input;
  int rows;
  int cols;
  // Whether the result depends on the state (not so for the constant tables
  // and the constraint Jacobians).
  bool reads_state;
  // Whether its MEX deliverable's gateway writes the output itself, with no
  // kernel of its own.
  bool written_by_gateway;
  // Which elements of its result it writes: whether it writes its
  // structural zeros (registry/evaluators.def).
  Written written;
  // The doubles of its input (1 for a scalar; 44 for a state, 66, 76 or 54
  // for the dynamics rows that take more: evaluators/kernel.hpp), and
  // whether it reads inertial parameters it must be bound to.
  int input_size;
  bool reads_inertias;
  // A row whose values are entries of another row's derivative (the
  // Jacobians of the dynamics' residual, tables/residual.hpp): that row's
  // place in the list, and where each of its elements is in that row's
  // derivative ((rows * cols) x input, column-major); -1 and null for every
  // other row. Such a row has no derivative of its own.
  int derivative_of = -1;
  const int* gathered = nullptr;

  constexpr int size() const { return rows * cols; }
};

// The place in the list of the row whose kernel is K.
template <class K, std::size_t i = 0>
constexpr int place_of() {
  if constexpr (i == count) {
    return -1;
  } else if constexpr (std::is_base_of_v<K, typename Row<i>::kernel>) {
    return static_cast<int>(i);
  } else {
    return place_of<K, i + 1>();
  }
}

template <std::size_t i>
constexpr Evaluator describe() {
  using K = typename Row<i>::kernel;
  if constexpr (requires { typename K::derivative_of; }) {
    constexpr int of = place_of<typename K::derivative_of>();
    static_assert(of >= 0, "a gathered row's source is a row of the list");
    return {detail::names[i], Row<i>::kind, K::input,       K::rows, K::cols, K::reads_state, K::written_by_gateway,
            K::written,       K::layout.size, K::reads_inertias, of, K::gathered.data()};
  }
  static_assert(K::reads_inertias == (Row<i>::kind == Kind::library),
                "a row reads inertial parameters exactly when it is the library's alone");
  return {detail::names[i], Row<i>::kind, K::input,  K::rows,        K::cols, K::reads_state, K::written_by_gateway,
          K::written,       K::layout.size,      K::reads_inertias};
}

inline constexpr std::array<Evaluator, count> evaluators = []<std::size_t... i>(std::index_sequence<i...>) {
  return std::array<Evaluator, count>{describe<i>()...};
}(std::make_index_sequence<count>{});

// The most elements of any row's result, and of any row's input.
inline constexpr int largest_size = [] {
  int most = 0;
  for (const Evaluator& e : evaluators) most = std::max(most, e.size());
  return most;
}();
inline constexpr int largest_input = [] {
  int most = 0;
  for (const Evaluator& e : evaluators) most = std::max(most, e.input_size);
  return most;
}();
// The most elements of the derivative of a row that others are gathered from.
inline constexpr int largest_derivative = [] {
  int most = 1;
  for (const Evaluator& e : evaluators) {
    if (e.derivative_of >= 0) {
      const Evaluator& of = evaluators[static_cast<std::size_t>(e.derivative_of)];
      most = std::max(most, of.size() * of.input_size);
    }
  }
  return most;
}();

// The row of that name, or null.
constexpr const Evaluator* find(std::string_view name) {
  for (const Evaluator& e : evaluators) {
    if (name == e.name) return &e;
  }
  return nullptr;
}

}  // namespace bipedkin::registry::inline BIPEDKIN_TARGET
