// The fast mode's suites run once per path (tests/CMakeLists.txt sets
// BIPEDKIN_SIMD to avx512, avx2, sse2 or scalar): on a processor that
// cannot run the path asked for, their tests are skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace bipedkin::testing {

// The path BIPEDKIN_SIMD asks for, or "".
inline const char* asked_path() {
  const char* s = std::getenv("BIPEDKIN_SIMD");
  return s != nullptr ? s : "";
}

inline bool processor_has(const std::string& path) {
  __builtin_cpu_init();
  if (path == "avx512") return __builtin_cpu_supports("avx512f");
  if (path == "avx2") return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return true;
}

// A test on the path asked for.
class OnAskedPath : public ::testing::Test {
 protected:
  void SetUp() override {
    if (*asked_path() != '\0' && !processor_has(asked_path())) GTEST_SKIP() << "this processor has no " << asked_path();
  }
};

}  // namespace bipedkin::testing
