// Every deliverable called from several threads at once through the host
// gives, bit for bit, what serial calls give, and the host's bookkeeping
// stays balanced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>

#include "support/constraints.hpp"
#include "support/expected.hpp"
#include "support/harness.hpp"

namespace bipedkin::testing {
namespace {

// One host call and its serial result: run rebuilds the pointer list from the owned inputs on
// every call and asks for one output. A refusal comes back as an empty vector, which the test
// counts as a failure, since no serial result may be empty.
struct Call {
  std::string deliverable;
  std::vector<host::Array> inputs;
  std::vector<double> serial;

  std::vector<double> run() const {
    std::vector<const mxArray*> in;
    for (const auto& a : inputs) in.push_back(a.get());
    const host::CallResult r = library(deliverable).call(1, in);
    return r.error ? std::vector<double>{} : host::values(r.outputs.at(0).get());
  }
};

std::vector<Call> every_call() {
  // The fixed seed gives the same call list on every run. Each deliverable gets six calls, one per
  // state, plus one batch call, and each constraint gets six more.
  std::mt19937_64 rng(71);
  std::vector<StateVector> states(6);
  for (auto& x : states) x = random_state(rng, 3.0);
  // A NaN and a negative zero are planted so that the bitwise comparison below also covers values
  // that == would judge differently.
  states[1][5] = NAN;
  states[2][9] = -0.0;
  std::vector<double> many;
  for (const auto& x : states) many.insert(many.end(), x.begin(), x.end());

  std::vector<Call> calls;
  auto add = [&](std::string name, auto... inputs) {
    Call c{std::move(name), {}, {}};
    (c.inputs.push_back(std::move(inputs)), ...);
    calls.push_back(std::move(c));
  };
  for (const auto& d : expected_deliverables()) {
    for (const auto& x : states) {
      if (d.form == Form::state) {
        add(d.name, column(x));
      } else {
        // Deliverables not of the state form take a 1x1 double, here the state's first element.
        add(d.name, host::make_double({1, 1}, std::vector<double>{x[0]}));
      }
    }
    // The batch call takes the deliverable's name and all six states side by side as a 44x6
    // matrix, filled column after column from many.
    add("bipedkin_batch", host::Array(mxCreateString(d.name.c_str())), host::make_double({44, states.size()}, many));
  }
  for (const auto& c : expected_constraints()) {
    for (const auto& x : states) add(c.deliverable(), column(x));
  }
  return calls;
}

TEST(Concurrency, ParallelCallsMatchSerialCallsBitForBit) {
  std::vector<Call> calls = every_call();
  for (Call& c : calls) {
    c.serial = c.run();
    ASSERT_FALSE(c.serial.empty()) << c.deliverable;
  }

  const std::size_t live_before = host::live_allocations();
  constexpr int threads = 4, rounds = 3;
  std::vector<int> mismatches(threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::vector<std::size_t> order(calls.size());
      std::iota(order.begin(), order.end(), 0);
      // Seeding with the thread number gives each thread its own shuffle order, the same on every
      // run.
      std::mt19937_64 local(static_cast<std::uint64_t>(t));
      for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), local);
        for (std::size_t i : order) {
          const std::vector<double> r = calls[i].run();
          const std::vector<double>& s = calls[i].serial;
          // memcmp compares bits, so a NaN must come back with the same bits and -0.0 must stay
          // -0.0. The size check runs first, so memcmp never reads past the shorter vector.
          if (r.size() != s.size() || std::memcmp(r.data(), s.data(), r.size() * sizeof(double)) != 0) {
            // Each thread counts only in its own slot, so no two threads write the same element.
            ++mismatches[static_cast<std::size_t>(t)];
          }
        }
      }
    });
  }
  for (auto& th : pool) th.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
  // Each run's result goes out of scope inside run, so after the join the live count must be back
  // where it was before the threads started.
  EXPECT_EQ(host::live_allocations(), live_before);
}

}  // namespace
}  // namespace bipedkin::testing
