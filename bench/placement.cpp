// Foot placement's time, on the targets of the suite's success measurement
// (tests/support/stance_targets.hpp): 10,000 reachable toe sole targets,
// 5,000 a leg, from forward kinematics of the range of standing and
// walking, solved without a seed on one thread.
//
//   stance_ik/one_leg       one target a call of bipedkin_stance_ik, the
//                           targets taken in turn: the mean time of a leg
//   stance_ik/each_target   one pass over the 10,000, each call timed on its
//                           own: the counters median_us, p99_us and worst_us
//                           (wall-clock time per call, the clock's own cost
//                           included, some 20 ns)
//   stance_ik/batch         the 10,000 in one call on the calling thread
//                           (time per target: the counter "targets")
//
// The setup checks that every target is placed, and counts the Newton
// steps each took after the closed form (the context's newton_steps_*).
//
//   build/bin/bipedkin_placement_bench --benchmark_repetitions=10 --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bipedkin.h"
#include "lib/stance.hpp"
#include "support/stance_targets.hpp"

namespace {

using bipedkin::testing::StanceTarget;

const std::vector<StanceTarget>& targets() {
  static const std::vector<StanceTarget> all = [] {
    std::vector<StanceTarget> t = bipedkin::testing::stance_targets('l', 5000, 101);
    const std::vector<StanceTarget> r = bipedkin::testing::stance_targets('r', 5000, 102);
    t.insert(t.end(), r.begin(), r.end());
    return t;
  }();
  return all;
}

// One target's call: its leg's target, the other leg's none.
bool place(const StanceTarget& t, double* q) {
  int ok = 0;
  bipedkin_stance_ik(t.q, t.side == 'l' ? t.toe_sole : nullptr, t.side == 'r' ? t.toe_sole : nullptr, nullptr, 1, q,
                     &ok, 1);
  return ok == 1;
}

void one_leg(benchmark::State& state) {
  const auto& all = targets();
  double q[BIPEDKIN_COORDINATES];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(place(all[i], q));
    benchmark::ClobberMemory();
    i = i + 1 == all.size() ? 0 : i + 1;
  }
}

void each_target(benchmark::State& state) {
  const auto& all = targets();
  std::vector<double> micros(all.size());
  double q[BIPEDKIN_COORDINATES];
  for (auto _ : state) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(place(all[i], q));
      benchmark::ClobberMemory();
      micros[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["worst_us"] = micros.back();
}

// The left targets (the first half) in one call, the right ones in another.
void batch(benchmark::State& state) {
  const auto& all = targets();
  const std::size_t n = all.size(), half = n / 2;
  std::vector<double> base(6 * n), sole(3 * n), q(BIPEDKIN_COORDINATES * n);
  std::vector<int> ok(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::copy(all[i].q, all[i].q + 6, &base[6 * i]);
    std::copy(all[i].toe_sole, all[i].toe_sole + 3, &sole[3 * i]);
  }
  for (auto _ : state) {
    bipedkin_stance_ik(base.data(), sole.data(), nullptr, nullptr, half, q.data(), ok.data(), 1);
    bipedkin_stance_ik(base.data() + 6 * half, nullptr, sole.data() + 3 * half, nullptr, n - half,
                       q.data() + BIPEDKIN_COORDINATES * half, ok.data() + half, 1);
    benchmark::ClobberMemory();
  }
  if (std::count(ok.begin(), ok.end(), 1) != static_cast<std::ptrdiff_t>(n)) state.SkipWithError("a target was not placed");
  state.counters["targets"] = static_cast<double>(n);
}

// Every target placed, and the Newton steps each took.
void check_and_count() {
  std::vector<int> steps;
  for (const StanceTarget& t : targets()) {
    double q[BIPEDKIN_COORDINATES] = {};
    const auto side = t.side == 'l' ? bipedkin::model::Side::left : bipedkin::model::Side::right;
    const auto outcome = bipedkin::clib::stance::place(side, t.q, t.toe_sole, nullptr, q);
    if (!outcome.placed || !place(t, q)) {
      std::fprintf(stderr, "benchmark setup: a target was not placed\n");
      std::exit(1);
    }
    steps.push_back(outcome.steps);
  }
  std::sort(steps.begin(), steps.end());
  double mean = 0.0;
  for (const int s : steps) mean += s;
  benchmark::AddCustomContext("newton_steps_mean", std::to_string(mean / static_cast<double>(steps.size())));
  benchmark::AddCustomContext("newton_steps_max", std::to_string(steps.back()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  check_and_count();
  benchmark::RegisterBenchmark("stance_ik/one_leg", one_leg);
  benchmark::RegisterBenchmark("stance_ik/each_target", each_target)->Iterations(1);
  benchmark::RegisterBenchmark("stance_ik/batch", batch)->Unit(benchmark::kMillisecond);
  benchmark::AddCustomContext("targets", std::to_string(targets().size()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
