// The C library linked statically into the test, where the test can count
// the heap allocations the library makes.
#include <gtest/gtest.h>

#include <bipedkin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lib/observe.hpp"

namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

// Every allocation through operator new (std::string, std::vector and the
// rest of the standard library's containers) is counted. None of the three
// is inlined: GCC would see malloc() and free() meet operator delete and
// operator new in their callers, and warn of a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const bipedkin_evaluator* find(const char* name) {
  const bipedkin_evaluator* e = nullptr;
  EXPECT_EQ(bipedkin_find(name, &e), BIPEDKIN_OK) << bipedkin_last_error();
  return e;
}

// Refusals write their message into the thread's own buffer, and an
// evaluation on the calling thread needs no memory of its own: neither
// allocates (and so neither can fail for want of memory, or throw).
TEST(CLibrary, NoRefusalAndNoEvaluationOnTheCallingThreadAllocates) {
  const bipedkin_evaluator* knee = find("rot_knee_l");
  const bipedkin_evaluator* pattern = find("dyn_sparsity_9");
  const std::string long_name = "rot_" + std::string(100000, 'x');
  std::vector<double> x(44 * 100, 0.25), out(9 * 100), p(80);
  const bipedkin_evaluator* found = nullptr;
  struct Case {
    const char* what;
    std::function<bipedkin_status()> call;
    bipedkin_status status;
  };
  const std::vector<Case> cases = {
      {"an unknown name", [&] { return bipedkin_find("rot_nose_l", &found); }, BIPEDKIN_UNKNOWN_NAME},
      {"a 100000-character name", [&] { return bipedkin_find(long_name.c_str(), &found); }, BIPEDKIN_UNKNOWN_NAME},
      {"no name", [&] { return bipedkin_find(nullptr, &found); }, BIPEDKIN_INVALID_ARGUMENT},
      {"nowhere to put the evaluator", [&] { return bipedkin_find("rot_knee_l", nullptr); }, BIPEDKIN_INVALID_ARGUMENT},
      {"a position past the end",
       [&] { return bipedkin_at(bipedkin_count()) == nullptr ? BIPEDKIN_INVALID_ARGUMENT : BIPEDKIN_OK; },
       BIPEDKIN_INVALID_ARGUMENT},
      {"no evaluator", [&] { return bipedkin_eval(nullptr, x.data(), out.data(), 0); }, BIPEDKIN_INVALID_ARGUMENT},
      {"no state", [&] { return bipedkin_eval(knee, nullptr, out.data(), 0); }, BIPEDKIN_INVALID_ARGUMENT},
      {"no output", [&] { return bipedkin_eval_batch(knee, x.data(), 3, nullptr, 0, 1); }, BIPEDKIN_INVALID_ARGUMENT},
      {"an output over the input", [&] { return bipedkin_eval(knee, x.data(), x.data(), 0); }, BIPEDKIN_INVALID_ARGUMENT},
      {"too many states", [&] { return bipedkin_eval_batch(knee, x.data(), SIZE_MAX / 8, out.data(), 0, 1); },
       BIPEDKIN_INVALID_ARGUMENT},
      {"a known name", [&] { return bipedkin_find("rot_knee_l", &found); }, BIPEDKIN_OK},
      {"one state", [&] { return bipedkin_eval(knee, x.data(), out.data(), BIPEDKIN_ZERO_FILL); }, BIPEDKIN_OK},
      {"a scalar-input evaluator", [&] { return bipedkin_eval(pattern, nullptr, p.data(), 0); }, BIPEDKIN_OK},
      {"a batch on one thread", [&] { return bipedkin_eval_batch(knee, x.data(), 100, out.data(), 0, 1); }, BIPEDKIN_OK},
      {"a fast batch on one thread",
       [&] { return bipedkin_eval_batch(knee, x.data(), 99, out.data(), BIPEDKIN_FAST | BIPEDKIN_ZERO_FILL, 1); },
       BIPEDKIN_OK},
      {"a small batch on threads of the library's choice",
       [&] { return bipedkin_eval_batch(knee, x.data(), 100, out.data(), 0, 0); }, BIPEDKIN_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = allocations;
    const bipedkin_status status = c.call();
    EXPECT_EQ(allocations - before, 0u);
    EXPECT_EQ(status, c.status) << bipedkin_last_error();
    EXPECT_EQ(*bipedkin_last_error() == '\0', status == BIPEDKIN_OK) << bipedkin_last_error();
  }
}

// However many threads are asked for, a batch runs on no more threads than
// the machine has cores, nor on more than its states make worth starting: a
// small batch stays on the calling thread. A request within those limits is
// met. The results are those of one thread, bit for bit.
TEST(CLibrary, ABatchRunsOnNoMoreThreadsThanCoresAndThanItsStatesAreWorth) {
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
  const unsigned two = std::min(cores, 2u);
  const std::size_t many = 100000, few = 100;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> angle(-3.0, 3.0);
  std::vector<double> x(44 * many);
  for (double& v : x) v = angle(rng);
  const bipedkin_evaluator* e = find("pos_toe_sole_l");
  std::vector<double> alone(3 * many);
  struct Case {
    const char* what;
    std::size_t n;
    unsigned threads;
    const char* environment;  // BIPEDKIN_THREADS, or null for none
    unsigned least, most;
  };
  const Case cases[] = {
      {"one thread per state asked for", many, 100000, nullptr, two, cores},
      {"two threads asked for", many, 2, nullptr, two, two},
      {"one thread asked for", many, 1, nullptr, 1, 1},
      {"a thousand threads asked for by the environment", many, 0, "1000", two, cores},
      {"a small batch, eight threads asked for", few, 8, nullptr, 1, 1},
      {"a small batch, sixty-four asked for by the environment", few, 0, "64", 1, 1},
  };
  for (const unsigned flags : {0u, unsigned{BIPEDKIN_FAST}}) {
    ASSERT_EQ(bipedkin_eval_batch(e, x.data(), many, alone.data(), flags, 1), BIPEDKIN_OK);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (flags != 0 ? ", fast" : ""));
      if (c.environment != nullptr) setenv("BIPEDKIN_THREADS", c.environment, 1);
      std::vector<double> out(3 * c.n, 7.0);
      EXPECT_EQ(bipedkin_eval_batch(e, x.data(), c.n, out.data(), flags, c.threads), BIPEDKIN_OK);
      unsetenv("BIPEDKIN_THREADS");
      EXPECT_GE(bipedkin::clib::last_batch_threads(), c.least);
      EXPECT_LE(bipedkin::clib::last_batch_threads(), c.most);
      EXPECT_TRUE(std::equal(out.begin(), out.end(), alone.begin(), [](double a, double b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
      }));
    }
  }
}

}  // namespace
