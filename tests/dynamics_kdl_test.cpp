// Each leg's dynamics with the base held still against Orocos KDL's
// ChainDynParam on the leg as a chain with its bodies' inertias
// (support/kdl_dynamics.hpp): the mass matrix of the leg's joints (less the
// armatures, which KDL's chain does not have), the Coriolis forces C dq and
// gravity's, in the base frame R_b^T g.
#include <gtest/gtest.h>

#include <kdl/chaindynparam.hpp>
#include <kdl/jntarray.hpp>
#include <kdl/jntspaceinertiamatrix.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "evaluators/dynamics/dynamics.hpp"
#include "support/dynamics.hpp"
#include "support/kdl_dynamics.hpp"

namespace bipedkin::testing {
namespace {

namespace rows {
using namespace evaluators::dynamics;
using namespace evaluators::centroidal;
}  // namespace rows

TEST(DynamicsKdl, EachLegsMassMatrixCoriolisAndGravityAgreeWithKdlWithTheBaseHeld) {
  std::mt19937_64 rng(11);
  for (int trial = 0; trial < 30; ++trial) {
    const model::Inertias in = trial == 0 ? dynamics::example() : dynamics::random_inertias(rng, trial % 2 == 0);
    dynamics::Input z = dynamics::random_input(rng, trial < 15 ? 1.5 : 6.0);
    for (int k = 0; k < 6; ++k) z[22 + k] = 0.0;              // the base held
    for (std::size_t k = 44; k < z.size(); ++k) z[k] = 0.0;   // no accelerations
    const std::vector<double> m = dynamics::evaluate<rows::MassMatrix>(in, z);
    const std::vector<double> bias = dynamics::evaluate<rows::BiasForces>(in, z);
    const std::vector<double> g = dynamics::evaluate<rows::GravityForces>(in, z);
    // Gravity in the base frame: R_b^T g.
    const auto r = dynamics::base_rotation(z.data());
    const double gw[3] = {in.gravity.x, in.gravity.y, in.gravity.z};
    KDL::Vector gravity;
    for (int i = 0; i < 3; ++i) gravity(i) = r[i] * gw[0] + r[3 + i] * gw[1] + r[6 + i] * gw[2];
    for (const char side : {'l', 'r'}) {
      SCOPED_TRACE(std::string("leg ") + side + ", trial " + std::to_string(trial));
      const model::Side s = side == 'l' ? model::Side::left : model::Side::right;
      const int first = model::first_coordinate(s) - 1;
      const KDL::Chain chain = kdl::leg_dynamics_chain(side, in);  // ChainDynParam keeps a reference
      KDL::ChainDynParam kdl(chain, gravity);
      KDL::JntArray q(8), dq(8), coriolis(8), gravity_forces(8);
      for (int j = 0; j < 8; ++j) {
        q(j) = z[first + j];
        dq(j) = z[22 + first + j];
      }
      KDL::JntSpaceInertiaMatrix h(8);
      ASSERT_EQ(kdl.JntToMass(q, h), 0);
      ASSERT_EQ(kdl.JntToCoriolis(q, dq, coriolis), 0);
      ASSERT_EQ(kdl.JntToGravity(q, gravity_forces), 0);
      double scale = 0.0;
      for (int i = 0; i < 8; ++i) scale = std::max(scale, std::abs(h(i, i)));
      for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
          const double ours = m[(first + i) + 22 * (first + j)] - (i == j ? in.armature(s, i) : 0.0);
          EXPECT_NEAR(ours, h(i, j), 1e-12 * scale) << "M(" << i << ", " << j << ")";
        }
        const int k = first + i;
        EXPECT_NEAR(bias[k] - g[k], coriolis(i), 1e-12 * (1.0 + std::abs(coriolis(i)))) << "C dq, joint " << i;
        EXPECT_NEAR(g[k], gravity_forces(i), 1e-12 * (1.0 + std::abs(gravity_forces(i)))) << "g, joint " << i;
      }
    }
  }
}

}  // namespace
}  // namespace bipedkin::testing
