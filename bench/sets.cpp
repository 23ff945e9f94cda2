// Sets of evaluators in one call (bipedkin_eval_many) against their members
// called one by one, one thread, on batches of 64 states drawn in turn from
// a pool of 16384 that do not repeat (their results, 64 states' worth, stay
// in cache as a controller's would: with the whole pool's, the larger sets
// would time the memory's bandwidth, not the evaluation):
//
//   set_exact/SET, set_fast/SET         the set in one call, exact and fast;
//   singles_exact/SET, singles_fast/SET every member in its own batch call on
//                                       the same states;
//   set_trig/SET                        glibc's sincos on each distinct angle
//                                       (and angle sum) the set needs, once
//                                       per state: what the set cannot do
//                                       without;
//   set_arith/SET                       the members' shared kernels on tables
//                                       filled beforehand: the members' own
//                                       arithmetic, with no sine or cosine.
//
// The sets: every site pose (the 18 positions and 16 rotations), a contact
// controller's (both toe soles' position, rotation, Jacobian and world
// angular Jacobian), and every evaluator of the list. Each reports the
// counter "states" (64), by which the summary divides its time, and
// "sincos", the angles the set takes per state.
#include "sets.hpp"

#include <benchmark/benchmark.h>
#include <math.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "batch.hpp"
#include "bipedkin.h"
#include "kernels/kernels.hpp"
#include "model/robot.hpp"

namespace bipedkin::bench {
namespace {

constexpr std::size_t state_size = model::state_size;
constexpr std::size_t states = 16384;
constexpr std::size_t batch = 64;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "benchmark setup: %s\n", what.c_str());
  std::exit(1);
}

const std::vector<double>& pool() {
  static const std::vector<double> x = random_states(states, 0x73657473);
  return x;
}

struct Set {
  std::string name;
  std::vector<const bipedkin_evaluator*> members;
  std::vector<std::size_t> rows;
  unsigned mask = 0;
  std::vector<std::vector<double>> outs;
  std::vector<double*> out_pointers;
  std::vector<std::size_t> sizes;
};

// The states of batch i, in turn through the pool.
const double* batch_at(std::size_t i) { return pool().data() + (i * batch % states) * state_size; }

Set make_set(std::string name, const std::vector<std::string>& members) {
  Set s{std::move(name), {}, {}, 0, {}, {}, {}};
  for (const std::string& m : members) {
    const bipedkin_evaluator* e = nullptr;
    if (bipedkin_find(m.c_str(), &e) != BIPEDKIN_OK) fail(bipedkin_last_error());
    std::size_t row = 0;
    while (bipedkin_at(row) != e) ++row;
    s.members.push_back(e);
    s.rows.push_back(row);
    s.mask |= kernels::row_angles[row];
    s.outs.emplace_back(batch * bipedkin_rows(e) * bipedkin_cols(e));
    s.sizes.push_back(bipedkin_rows(e) * bipedkin_cols(e));
  }
  for (auto& o : s.outs) s.out_pointers.push_back(o.data());
  return s;
}

std::vector<std::string> names_starting(const std::vector<std::string>& prefixes) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < bipedkin_count(); ++i) {
    const std::string name = bipedkin_name(bipedkin_at(i));
    if (bipedkin_needs_inertias(bipedkin_at(i))) continue;
    for (const std::string& p : prefixes) {
      if (name.rfind(p, 0) == 0) names.push_back(name);
    }
  }
  return names;
}

std::vector<Set>& sets() {
  static std::vector<Set> all = [] {
    std::vector<Set> s;
    s.push_back(make_set("site_poses", names_starting({"pos_", "rot_"})));
    s.push_back(make_set("contact", {"pos_toe_sole_l", "pos_toe_sole_r", "rot_toe_sole_l", "rot_toe_sole_r",
                                     "jac_toe_sole_l", "jac_toe_sole_r", "angjac_world_toe_sole_l",
                                     "angjac_world_toe_sole_r"}));
    s.push_back(make_set("every_evaluator", names_starting({""})));
    return s;
  }();
  return all;
}

// The set's members one by one, and the set in one call, on the same
// states: bit for bit the same, on every batch of the pool.
void check(Set& s) {
  for (const unsigned flags : {BIPEDKIN_ZERO_FILL, BIPEDKIN_ZERO_FILL | BIPEDKIN_FAST}) {
    for (std::size_t b = 0; b < states / batch; ++b) {
      if (bipedkin_eval_many(s.members.data(), s.members.size(), batch_at(b), batch, s.out_pointers.data(), flags,
                             1) != BIPEDKIN_OK) {
        fail(bipedkin_last_error());
      }
      for (std::size_t i = 0; i < s.members.size(); ++i) {
        std::vector<double> alone(s.outs[i].size());
        bipedkin_eval_batch(s.members[i], batch_at(b), batch, alone.data(), flags, 1);
        if (std::memcmp(alone.data(), s.outs[i].data(), alone.size() * sizeof(double)) != 0) {
          fail(s.name + ": " + bipedkin_name(s.members[i]) + " differs from its single call");
        }
      }
    }
  }
}

void run_set(benchmark::State& st, Set* s, unsigned flags) {
  std::size_t b = 0;
  for (auto _ : st) {
    bipedkin_eval_many(s->members.data(), s->members.size(), batch_at(b++), batch, s->out_pointers.data(), flags, 1);
    benchmark::ClobberMemory();
  }
  st.counters["states"] = batch;
  st.counters["sincos"] = std::popcount(s->mask);
}

void run_singles(benchmark::State& st, Set* s, unsigned flags) {
  std::size_t b = 0;
  for (auto _ : st) {
    const double* x = batch_at(b++);
    for (std::size_t i = 0; i < s->members.size(); ++i) {
      bipedkin_eval_batch(s->members[i], x, batch, s->out_pointers[i], flags, 1);
    }
    benchmark::ClobberMemory();
  }
  st.counters["states"] = batch;
}

// Every distinct angle of the set at every state, in order.
std::vector<double> angles_of(unsigned mask) {
  std::vector<double> angles;
  for (std::size_t s = 0; s < states; ++s) {
    const model::State x{pool().data() + s * state_size};
    [&]<int... i>(std::integer_sequence<int, i...>) {
      ((((mask >> i) & 1u) != 0 ? angles.push_back(model::angle_at<i>(x)) : void()), ...);
    }(std::make_integer_sequence<int, model::angle_count>{});
  }
  return angles;
}

void run_trig(benchmark::State& st, Set* s) {
  const std::vector<double> angles = angles_of(s->mask);
  const std::size_t per_batch = angles.size() / states * batch;
  std::vector<double> sc(2 * per_batch);
  std::size_t b = 0;
  for (auto _ : st) {
    const double* a = angles.data() + (b++ * batch % states) * (angles.size() / states);
    for (std::size_t j = 0; j < per_batch; ++j) ::sincos(a[j], &sc[2 * j], &sc[2 * j + 1]);
    benchmark::ClobberMemory();
  }
  st.counters["states"] = batch;
}

void run_arithmetic(benchmark::State& st, Set* s) {
  std::vector<double> tables(states * kernels::table_doubles);
  for (std::size_t x = 0; x < states; ++x) {
    kernels::fill_exact(tables.data() + x * kernels::table_doubles, pool().data() + x * state_size, s->mask, 1);
  }
  std::vector<kernels::SharedKernel> shared;
  for (std::size_t i = 0; i < s->members.size(); ++i) shared.push_back(kernels::shared_exact[s->rows[i]]);
  std::size_t b = 0;
  for (auto _ : st) {
    const std::size_t first = b++ * batch % states;
    for (std::size_t x = 0; x < batch; ++x) {
      const double* table = tables.data() + (first + x) * kernels::table_doubles;
      for (std::size_t i = 0; i < shared.size(); ++i) {
        shared[i](s->out_pointers[i] + x * s->sizes[i], pool().data() + (first + x) * state_size, table, nullptr);
      }
    }
    benchmark::ClobberMemory();
  }
  st.counters["states"] = batch;
}

}  // namespace

void register_set_benchmarks() {
  for (Set& s : sets()) {
    check(s);
    Set* p = &s;
    benchmark::RegisterBenchmark(("set_exact/" + s.name).c_str(), run_set, p, 0u);
    benchmark::RegisterBenchmark(("singles_exact/" + s.name).c_str(), run_singles, p, 0u);
    benchmark::RegisterBenchmark(("set_fast/" + s.name).c_str(), run_set, p, BIPEDKIN_FAST);
    benchmark::RegisterBenchmark(("singles_fast/" + s.name).c_str(), run_singles, p, BIPEDKIN_FAST);
    benchmark::RegisterBenchmark(("set_trig/" + s.name).c_str(), run_trig, p);
    benchmark::RegisterBenchmark(("set_arith/" + s.name).c_str(), run_arithmetic, p);
  }
}

}  // namespace bipedkin::bench
