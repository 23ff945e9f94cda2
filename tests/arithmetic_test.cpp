// The arithmetic of a kernel as written, counted at compile time: the
// kernel's own code run on a number that counts its operations
// (kernels/derivative.hpp), with its structural zeros and ones deciding what
// is computed at all. What the compiler makes of it (common subexpressions
// found, values kept on the stack) is the benchmarks' matter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kernels/derivative.hpp"
#include "registry/rows.hpp"

namespace bipedkin::testing {
namespace {

using registry::Id;

template <Id id>
constexpr int operations = kernels::derivative::operations<typename registry::RowNamed<id>::kernel>();

struct Pair {
  std::string site;
  int bias, rate;
};

// A site's acceleration at ddq = 0 is its own closed form, the sum of its
// links' accelerations, not the rate of its Jacobian times dq: as written
// it takes fewer operations than that rate alone, at every site.
TEST(Arithmetic, AnAccelerationBiasTakesLessThanTheJacobianRateItContracts) {
#define BIPEDKIN_SITE(site) {#site, operations<Id::accbias_##site>, operations<Id::jacdot_##site>}
  const Pair pairs[] = {
      BIPEDKIN_SITE(mount_l),      BIPEDKIN_SITE(mount_r),      BIPEDKIN_SITE(hip_abduction_l),
      BIPEDKIN_SITE(hip_abduction_r), BIPEDKIN_SITE(hip_rotation_l), BIPEDKIN_SITE(hip_rotation_r),
      BIPEDKIN_SITE(hip_flexion_l), BIPEDKIN_SITE(hip_flexion_r), BIPEDKIN_SITE(knee_l),
      BIPEDKIN_SITE(knee_r),       BIPEDKIN_SITE(shin_l),       BIPEDKIN_SITE(shin_r),
      BIPEDKIN_SITE(ankle_l),      BIPEDKIN_SITE(ankle_r),      BIPEDKIN_SITE(toe_l),
      BIPEDKIN_SITE(toe_r),        BIPEDKIN_SITE(toe_sole_l),   BIPEDKIN_SITE(toe_sole_r),
  };
#undef BIPEDKIN_SITE
  for (const Pair& p : pairs) {
    EXPECT_GT(p.bias, 0) << p.site;
    EXPECT_LT(p.bias, p.rate) << "accbias_" << p.site << " takes " << p.bias << " operations, jacdot_" << p.site
                              << " " << p.rate;
    std::printf("%-16s accbias %4d  jacdot %4d  operations\n", p.site.c_str(), p.bias, p.rate);
  }
}

}  // namespace
}  // namespace bipedkin::testing
