// bipedkin_run, the one call behind the others: a set's values and
// derivatives bit for bit those of single calls, a run stopped between
// chunks by its caller, and the refusals the other calls lacked (unknown
// flags, a set member that reads no input writing over the states its
// neighbours read, large sets' outputs over each other). ctest runs these
// once per path, with the fast mode's tests.
#include <gtest/gtest.h>

#include <bipedkin.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/clibrary.hpp"
#include "support/paths.hpp"

namespace {

using Runs = bipedkin::testing::OnAskedPath;
using bipedkin::testing::find;
using bipedkin::testing::random_states;
using V = std::vector<double>;

std::size_t size_of(const bipedkin_evaluator* e) { return bipedkin_rows(e) * bipedkin_cols(e); }

bool same_bits(const V& a, const V& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Values and derivatives of a mixed set, some members asking for only one
// of the two, against each member's own batch and derivative calls.
TEST_F(Runs, ASetsValuesAndDerivativesAreItsMembersOwn) {
  std::mt19937_64 rng(31);
  const std::size_t n = 37;  // several packs and a tail on every path
  V x = random_states(rng, n, 3.0);
  x[44 * 5 + 30] = -0.0;  // a rate of negative zero
  x[44 * 9 + 12] = std::nan("");
  const char* names[] = {"jacdot_toe_sole_l", "pos_knee_r", "dyn_sparsity_14", "actuation_matrix",
                         "angjacdot_body_hip_flexion_l", "pos_knee_r", "constraint_jac_linkage_mex"};
  const std::size_t k = std::size(names);
  // Which members want values (v) and derivatives (d).
  const bool values[] = {true, false, true, true, true, true, false};
  const bool derivatives[] = {true, true, false, true, true, false, true};
  for (const unsigned flags : {0u, unsigned{BIPEDKIN_FAST}, unsigned{BIPEDKIN_FAST | BIPEDKIN_ZERO_FILL}}) {
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE("flags " + std::to_string(flags) + ", threads " + std::to_string(threads));
      std::vector<const bipedkin_evaluator*> set;
      std::vector<V> out(k), d(k);
      std::vector<double*> outs(k), douts(k);
      for (std::size_t i = 0; i < k; ++i) {
        set.push_back(find(names[i]));
        out[i].assign(n * size_of(set[i]), 0.5);
        d[i].assign(n * size_of(set[i]) * 44, 0.5);
        outs[i] = values[i] ? out[i].data() : nullptr;
        douts[i] = derivatives[i] ? d[i].data() : nullptr;
      }
      const bipedkin_options options{flags, threads, nullptr, nullptr};
      ASSERT_EQ(bipedkin_run(set.data(), k, x.data(), n, outs.data(), douts.data(), &options), BIPEDKIN_OK)
          << bipedkin_last_error();
      for (std::size_t i = 0; i < k; ++i) {
        SCOPED_TRACE(names[i]);
        V alone(out[i].size(), 0.5), d_alone(d[i].size(), 0.5);
        ASSERT_EQ(bipedkin_eval_batch(set[i], x.data(), n, alone.data(), flags, 1), BIPEDKIN_OK);
        if (values[i]) {
          EXPECT_TRUE(same_bits(out[i], alone));
        }
        if (!derivatives[i]) continue;
        ASSERT_EQ(bipedkin_eval_derivative(set[i], x.data(), n, nullptr, d_alone.data(), flags, 1), BIPEDKIN_OK);
        EXPECT_TRUE(same_bits(d[i], d_alone));
      }
    }
  }
}

// The caller is asked between chunks, on its own thread, and a stop leaves
// every state of the chunks not started as it was. A chunk is bounded by
// its work: with a hundred members it holds few states.
TEST_F(Runs, StopsBetweenChunksWhenTheCallerAsks) {
  std::mt19937_64 rng(32);
  const std::size_t n = 20000;
  const V x = random_states(rng, n, 3.0);
  std::vector<const bipedkin_evaluator*> set(100, find("pos_toe_sole_r"));
  const std::size_t size = size_of(set[0]);
  struct Asked {
    int questions = 0;
    int stop_at;  // the question answered with a stop
    std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
  };
  for (const unsigned threads : {1u, 2u}) {
    for (const int stop_at : {1, 3}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", stopped at question " + std::to_string(stop_at));
      std::vector<V> out(set.size(), V(n * size, -1.0));
      std::vector<double*> outs;
      for (V& o : out) outs.push_back(o.data());
      Asked asked{0, stop_at};
      const bipedkin_options options{BIPEDKIN_ZERO_FILL, threads, [](void* context) {
                                       auto* a = static_cast<Asked*>(context);
                                       a->elsewhere = a->elsewhere || std::this_thread::get_id() != a->caller;
                                       return ++a->questions < a->stop_at ? 1 : 0;
                                     },
                                     &asked};
      const bipedkin_status status = bipedkin_run(set.data(), set.size(), x.data(), n, outs.data(), nullptr, &options);
      EXPECT_FALSE(asked.elsewhere);
      // Each state is evaluated whole or not at all.
      std::size_t written = 0;
      for (std::size_t s = 0; s < n; ++s) {
        const bool touched = out[0][s * size] != -1.0;
        written += touched;
        for (const V& o : out) ASSERT_EQ(o[s * size + 1] != -1.0, touched) << "state " << s;
      }
      if (threads == 1) {
        // Alone, the calling thread runs a chunk between questions: the run
        // stopped after stop_at chunks of few states.
        EXPECT_EQ(status, BIPEDKIN_STOPPED);
        EXPECT_NE(std::string(bipedkin_last_error()).find("stopped"), std::string::npos);
        EXPECT_EQ(asked.questions, stop_at);
        EXPECT_GT(written, 0u);
        EXPECT_LT(written, n / 8);
      } else {
        // A worker may have taken every chunk meanwhile: then nothing was
        // left to stop.
        EXPECT_EQ(status == BIPEDKIN_OK, written == n);
        EXPECT_LE(asked.questions, stop_at);
      }
    }
  }
  // A caller who never says stop gets every state.
  std::vector<V> out(set.size(), V(n * size));
  std::vector<double*> outs;
  for (V& o : out) outs.push_back(o.data());
  int questions = 0;
  const bipedkin_options go_on{0, 2, [](void* q) { return ++*static_cast<int*>(q), 1; }, &questions};
  EXPECT_EQ(bipedkin_run(set.data(), set.size(), x.data(), n, outs.data(), nullptr, &go_on), BIPEDKIN_OK);
  EXPECT_GT(questions, 0);
  V alone(n * size);
  ASSERT_EQ(bipedkin_eval_batch(set[0], x.data(), n, alone.data(), 0, 1), BIPEDKIN_OK);
  EXPECT_TRUE(same_bits(out.front(), alone));
  EXPECT_TRUE(same_bits(out.back(), alone));
}

// Refusals that every call shares, and what each leaves: nothing written.
TEST_F(Runs, Refusals) {
  const bipedkin_evaluator* pos = find("pos_toe_sole_l");
  const bipedkin_evaluator* table = find("dyn_sparsity_8");  // 40 x 2, reads no input
  V x(44 * 3, 0.25), a(200, -1.0), b(400, -1.0);
  double* apart[] = {a.data(), b.data()};
  double* table_over_x[] = {x.data() + 4, b.data()};  // the table's output over the states
  const bipedkin_evaluator* table_then_pos[] = {table, pos};
  const auto kept = [&](const V& a0, const V& b0, const V& x0) { return same_bits(a, a0) && same_bits(b, b0) && same_bits(x, x0); };
  const V a0 = a, b0 = b, x0 = x;

  // A member that reads no input may not write over the states that
  // another member reads (it would change them under that member's feet).
  EXPECT_EQ(bipedkin_eval_many(table_then_pos, 2, x.data(), 1, table_over_x, 0, 0), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_STREQ(bipedkin_last_error(), "dyn_sparsity_8: the output overlaps the input");
  EXPECT_TRUE(kept(a0, b0, x0));
  // Alone, it reads nothing, and may.
  V scratch = x;
  EXPECT_EQ(bipedkin_eval(table, scratch.data(), scratch.data(), 0), BIPEDKIN_OK);

  // Unknown flag bits, in every call.
  for (const unsigned flags : {4u, 0x80000000u | BIPEDKIN_FAST}) {
    SCOPED_TRACE(flags);
    const bipedkin_options options{flags, 0, nullptr, nullptr};
    const bipedkin_status statuses[] = {
        bipedkin_eval(pos, x.data(), a.data(), flags),
        bipedkin_eval_batch(pos, x.data(), 3, a.data(), flags, 1),
        bipedkin_eval_many(table_then_pos, 2, x.data(), 3, apart, flags, 1),
        bipedkin_eval_derivative(pos, x.data(), 1, nullptr, a.data(), flags, 1),
        bipedkin_run(table_then_pos, 2, x.data(), 3, apart, nullptr, &options),
    };
    for (const bipedkin_status s : statuses) EXPECT_EQ(s, BIPEDKIN_INVALID_ARGUMENT);
    EXPECT_NE(std::string(bipedkin_last_error()).find("unknown flags"), std::string::npos) << bipedkin_last_error();
    EXPECT_TRUE(kept(a0, b0, x0));
  }

  // No states: nothing to write, zero fill or not, and no outputs needed.
  EXPECT_EQ(bipedkin_eval_many(&pos, 1, x.data(), 0, nullptr, BIPEDKIN_ZERO_FILL, 0), BIPEDKIN_OK);
  EXPECT_EQ(bipedkin_run(&pos, 1, nullptr, 0, nullptr, nullptr, nullptr), BIPEDKIN_OK);

  // A value and a derivative over each other, in a set: named by member.
  double* value_over_derivative[] = {b.data() + 100};
  double* derivative[] = {b.data()};
  EXPECT_EQ(bipedkin_run(&pos, 1, x.data(), 1, value_over_derivative, derivative, nullptr), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_STREQ(bipedkin_last_error(), "pos_toe_sole_l: the output overlaps the derivative's output");
  const bipedkin_evaluator* pair[] = {pos, pos};
  double* second_over_first[] = {a.data(), nullptr};
  double* second_derivative[] = {nullptr, a.data() + 1};
  EXPECT_EQ(bipedkin_run(pair, 2, x.data(), 1, second_over_first, second_derivative, nullptr), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_STREQ(bipedkin_last_error(),
               "the outputs of pos_toe_sole_l (position 0) and the derivative of pos_toe_sole_l (position 1) overlap");
  EXPECT_TRUE(kept(a0, b0, x0));
}

// Sets of any size are checked for outputs over each other, and the pair
// named is a pair that overlaps.
TEST_F(Runs, FindsTheOverlapInALargeSet) {
  const bipedkin_evaluator* pos = find("pos_knee_l");
  for (const std::size_t k : {300u, 5000u}) {
    SCOPED_TRACE(k);
    V x(44, 0.5), arena(3 * k + 3, -1.0);
    std::vector<const bipedkin_evaluator*> set(k, pos);
    std::vector<double*> outs(k);
    // Member i at 3 (k - 1 - i): apart, in the opposite order of the set,
    // but for member 7, which lands on member k - 3's last element.
    for (std::size_t i = 0; i < k; ++i) outs[i] = arena.data() + 3 * (k - 1 - i);
    ASSERT_EQ(bipedkin_eval_many(set.data(), k, x.data(), 1, outs.data(), 0, 0), BIPEDKIN_OK);
    outs[7] = outs[k - 3] + 2;
    const V before = arena;
    EXPECT_EQ(bipedkin_eval_many(set.data(), k, x.data(), 1, outs.data(), 0, 0), BIPEDKIN_INVALID_ARGUMENT);
    const std::string expected = "the outputs of pos_knee_l (position 7) and pos_knee_l (position " +
                                 std::to_string(k - 3) + ") overlap";
    EXPECT_EQ(bipedkin_last_error(), expected);
    EXPECT_TRUE(same_bits(arena, before));
  }
}

}  // namespace
