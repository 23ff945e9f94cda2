// The dynamics rows through the C library, bound to the shipped example's
// inertial parameters, one thread, on inputs z = [q; dq; ddq; u] drawn in
// turn from a pool of 16384 that do not repeat (angles and rates in
// [-3, 3]); each row reads its input's first 44, 66 or 76 doubles:
//
//   value/ROW            bipedkin_eval_batch of one input, exact
//   derivative/ROW       bipedkin_eval_derivative of one input, exact: the
//                        value and its derivative by the whole input
//   batch_exact/ROW      bipedkin_eval_batch of 1024 inputs, exact, time per
//   batch_fast/ROW       input; the same with BIPEDKIN_FAST
//   set/mass_matrix+bias_forces      the two as one set (bipedkin_eval_many)
//   singles/mass_matrix+bias_forces  the two as two calls
//   set/dyn_jacobian_all the ten dyn_jacobian_<N> as one set, gathered from
//                        one derivative of the residual
#include <benchmark/benchmark.h>

#include <bipedkin.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t pool_size = 16384, input_size = 76, batch = 1024;

const std::vector<double>& pool() {
  static const std::vector<double> z = [] {
    std::mt19937_64 rng(2026);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    std::vector<double> v(pool_size * input_size);
    for (double& d : v) d = u(rng);
    return v;
  }();
  return z;
}

bipedkin_inertias* example() {
  static bipedkin_inertias* p = [] {
    bipedkin_inertias* q = nullptr;
    if (bipedkin_inertias_load(BIPEDKIN_SOURCE_DIR "/data/inertias/example.json", &q) != BIPEDKIN_OK) {
      std::fprintf(stderr, "%s\n", bipedkin_last_error());
      std::exit(1);
    }
    return q;
  }();
  return p;
}

const bipedkin_evaluator* bound(const std::string& name) {
  const bipedkin_evaluator* e = nullptr;
  if (bipedkin_find(name.c_str(), &e) != BIPEDKIN_OK || bipedkin_bind(e, example(), &e) != BIPEDKIN_OK) {
    std::fprintf(stderr, "%s\n", bipedkin_last_error());
    std::exit(1);
  }
  return e;
}

// n inputs of `size` doubles, one after the other: the start of the pool's.
std::vector<double> inputs_of(std::size_t size, std::size_t n) {
  std::vector<double> x(n * size);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < size; ++k) x[i * size + k] = pool()[(i % pool_size) * input_size + k];
  return x;
}

std::size_t elements(const bipedkin_evaluator* e) { return bipedkin_rows(e) * bipedkin_cols(e); }

void check(bipedkin_status s) {
  if (s != BIPEDKIN_OK) {
    std::fprintf(stderr, "%s\n", bipedkin_last_error());
    std::exit(1);
  }
}

void value(benchmark::State& state, std::string name) {
  const bipedkin_evaluator* e = bound(name);
  const std::vector<double> x = inputs_of(bipedkin_input_size(e), pool_size);
  const std::size_t size = bipedkin_input_size(e);
  std::vector<double> out(elements(e));
  std::size_t i = 0;
  for (auto _ : state) {
    check(bipedkin_eval_batch(e, x.data() + i * size, 1, out.data(), 0, 1));
    benchmark::DoNotOptimize(out.data());
    i = (i + 1) % pool_size;
  }
}

void derivative(benchmark::State& state, std::string name) {
  const bipedkin_evaluator* e = bound(name);
  const std::vector<double> x = inputs_of(bipedkin_input_size(e), pool_size);
  const std::size_t size = bipedkin_input_size(e);
  std::vector<double> out(elements(e)), dout(elements(e) * size);
  std::size_t i = 0;
  for (auto _ : state) {
    check(bipedkin_eval_derivative(e, x.data() + i * size, 1, out.data(), dout.data(), 0, 1));
    benchmark::DoNotOptimize(dout.data());
    i = (i + 1) % pool_size;
  }
}

void batched(benchmark::State& state, std::string name, unsigned flags) {
  const bipedkin_evaluator* e = bound(name);
  const std::vector<double> x = inputs_of(bipedkin_input_size(e), pool_size);
  const std::size_t size = bipedkin_input_size(e);
  std::vector<double> out(elements(e) * batch);
  std::size_t i = 0;
  for (auto _ : state) {
    check(bipedkin_eval_batch(e, x.data() + i * size, batch, out.data(), flags, 1));
    benchmark::DoNotOptimize(out.data());
    i = (i + batch) % pool_size;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}

// Members evaluated one state at a time, as one set or as single calls.
void members(benchmark::State& state, std::vector<std::string> names, bool as_set) {
  std::vector<const bipedkin_evaluator*> set;
  std::vector<std::vector<double>> outs;
  std::vector<double*> out_pointers;
  for (const std::string& n : names) {
    set.push_back(bound(n));
    outs.emplace_back(elements(set.back()));
    out_pointers.push_back(outs.back().data());
  }
  std::size_t size = 0;
  for (const bipedkin_evaluator* e : set) size = std::max(size, bipedkin_input_size(e));
  const std::vector<double> x = inputs_of(size, pool_size);
  std::size_t i = 0;
  for (auto _ : state) {
    if (as_set) {
      check(bipedkin_eval_many(set.data(), set.size(), x.data() + i * size, 1, out_pointers.data(), 0, 1));
    } else {
      for (std::size_t m = 0; m < set.size(); ++m)
        check(bipedkin_eval_batch(set[m], x.data() + i * size, 1, out_pointers[m], 0, 1));
    }
    benchmark::ClobberMemory();
    i = (i + 1) % pool_size;
  }
}

const std::vector<std::string> rows = {"mass_matrix", "bias_forces", "inverse_dynamics", "dynamics_residual", "cmm"};

}  // namespace

int main(int argc, char** argv) {
  for (const std::string& r : rows) benchmark::RegisterBenchmark(("value/" + r).c_str(), value, r);
  for (const std::string& r : rows) benchmark::RegisterBenchmark(("derivative/" + r).c_str(), derivative, r);
  for (const std::string& r : rows) {
    benchmark::RegisterBenchmark(("batch_exact/" + r).c_str(), batched, r, 0u);
    benchmark::RegisterBenchmark(("batch_fast/" + r).c_str(), batched, r, unsigned{BIPEDKIN_FAST});
  }
  const std::vector<std::string> pair = {"mass_matrix", "bias_forces"};
  benchmark::RegisterBenchmark("set/mass_matrix+bias_forces", members, pair, true);
  benchmark::RegisterBenchmark("singles/mass_matrix+bias_forces", members, pair, false);
  std::vector<std::string> jacobians;
  for (int n : {8, 9, 10, 11, 14, 16, 17, 18, 19, 22}) jacobians.push_back("dyn_jacobian_" + std::to_string(n));
  benchmark::RegisterBenchmark("set/dyn_jacobian_all", members, jacobians, true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
