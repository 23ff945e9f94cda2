// The C library linked statically into the test, where the test can count
// the heap allocations the library makes.
#include <gtest/gtest.h>

#include <bipedkin.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

// Every allocation through operator new (std::string, std::vector and the
// rest of the standard library's containers) is counted.
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

}  // namespace
