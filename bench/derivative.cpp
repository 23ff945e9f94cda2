// The derivative with respect to the state (bipedkin_eval_derivative)
// against the value alone (bipedkin_eval_batch), per evaluator, one thread,
// on batches of 16 states drawn in turn from a pool of 16384 that do not
// repeat (16 states' derivatives of a 3x22 result, 372 KB, stay in the
// caches as a controller's would):
//
//   value_exact/NAME, value_fast/NAME            the values alone;
//   derivative_exact/NAME, derivative_fast/NAME  the values and the
//                                                derivative together.
//
// Each reports the counter "states" (16), by which the summary divides its
// time, and "elements", the doubles of one state's derivative.
#include "derivative.hpp"

#include <benchmark/benchmark.h>
#include <math.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "batch.hpp"
#include "bipedkin.h"

namespace bipedkin::bench {
namespace {

constexpr std::size_t state_size = BIPEDKIN_STATE_SIZE;
constexpr std::size_t states = 16384;
constexpr std::size_t batch = 16;

const std::vector<double>& pool() {
  static const std::vector<double> x = random_states(states, 0x64657269);
  return x;
}

const double* batch_at(std::size_t i) { return pool().data() + (i * batch % states) * state_size; }

struct Row {
  const bipedkin_evaluator* e;
  std::size_t size;
  std::vector<double> out, d;
};

void run_value(benchmark::State& st, Row* r, unsigned flags) {
  std::size_t b = 0;
  for (auto _ : st) {
    bipedkin_eval_batch(r->e, batch_at(b++), batch, r->out.data(), flags, 1);
    benchmark::ClobberMemory();
  }
  st.counters["states"] = batch;
}

void run_derivative(benchmark::State& st, Row* r, unsigned flags) {
  std::size_t b = 0;
  for (auto _ : st) {
    bipedkin_eval_derivative(r->e, batch_at(b++), batch, r->out.data(), r->d.data(), flags, 1);
    benchmark::ClobberMemory();
  }
  st.counters["states"] = batch;
  st.counters["elements"] = static_cast<double>(r->size * state_size);
}

}  // namespace

void register_derivative_benchmarks() {
  static std::vector<Row> rows;
  // The kinematic evaluators: every one that takes a state and whose result
  // depends on it (the constraint Jacobians and the actuation matrix are
  // constants, their derivative zero).
  for (std::size_t i = 0; i < bipedkin_count(); ++i) {
    const bipedkin_evaluator* e = bipedkin_at(i);
    const std::string name = bipedkin_name(e);
    if (bipedkin_input_form(e) != BIPEDKIN_INPUT_STATE || bipedkin_needs_inertias(e) ||
        name.rfind("constraint_", 0) == 0 || name == "actuation_matrix") {
      continue;
    }
    const std::size_t size = bipedkin_rows(e) * bipedkin_cols(e);
    rows.push_back({e, size, std::vector<double>(batch * size), std::vector<double>(batch * size * state_size)});
  }
  for (Row& r : rows) {
    if (bipedkin_eval_derivative(r.e, batch_at(0), batch, r.out.data(), r.d.data(), 0, 1) != BIPEDKIN_OK) {
      std::fprintf(stderr, "benchmark setup: %s\n", bipedkin_last_error());
      std::exit(1);
    }
    const std::string name = bipedkin_name(r.e);
    Row* p = &r;
    benchmark::RegisterBenchmark(("value_exact/" + name).c_str(), run_value, p, 0u);
    benchmark::RegisterBenchmark(("derivative_exact/" + name).c_str(), run_derivative, p, 0u);
    benchmark::RegisterBenchmark(("value_fast/" + name).c_str(), run_value, p, BIPEDKIN_FAST);
    benchmark::RegisterBenchmark(("derivative_fast/" + name).c_str(), run_derivative, p, BIPEDKIN_FAST);
  }
}

}  // namespace bipedkin::bench
