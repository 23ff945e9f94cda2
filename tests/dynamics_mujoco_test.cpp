// The dynamics against MuJoCo 2.2.2 on the MJCF this project exports: the
// mass matrix (mj_crb, mj_fullM), the bias (qfrc_bias from mj_rne without
// accelerations), the inverse dynamics (mj_rne with them, plus the
// armatures' share, which mj_rne leaves out), the centre of mass
// (subtree_com of the base), its Jacobian (mj_jacSubtreeCom), the momentum
// (mj_subtreeVel: the base subtree's linear velocity times the total mass,
// and its angular momentum about the centre of mass) and the energies
// (mj_energyPos, mj_energyVel), all to 1e-12 of each quantity's size.
// MuJoCo uses an inertia diagonal in its body's frame as given; a full one
// its compiler diagonalizes first (principal moments and axes), which
// changes it by up to 1e-6 of its size (6.5e-8 for the example's base, up
// to 5e-7 for random ones):
// there the comparison is with the inertias MuJoCo computes with, read
// back from its model, and the change itself is checked to be no more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "evaluators/dynamics/dynamics.hpp"
#include "support/dynamics.hpp"
#include "support/mujoco_model.hpp"

namespace bipedkin::testing {
namespace {

namespace rows {
using namespace evaluators::dynamics;
using namespace evaluators::centroidal;
}  // namespace rows
using dynamics::Input;

// Every element of `ours` within `tolerance` times the largest element of
// `theirs` (at least 1e-3, for quantities near zero).
void expect_close(const std::vector<double>& ours, const std::vector<double>& theirs, double tolerance,
                  const std::string& what) {
  ASSERT_EQ(ours.size(), theirs.size()) << what;
  double scale = 1e-3;
  for (double v : theirs) scale = std::max(scale, std::abs(v));
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_NEAR(ours[i], theirs[i], tolerance * scale) << what << ", element " << i;
  }
}

struct Case {
  std::string name;
  model::Inertias given;
};

std::vector<Case> cases() {
  std::mt19937_64 rng(31);
  std::vector<Case> c = {{"the diagonal example", dynamics::example_diagonal()}, {"the example", dynamics::example()}};
  for (int i = 0; i < 3; ++i) c.push_back({"random diagonal inertias " + std::to_string(i), dynamics::random_inertias(rng, true)});
  c.push_back({"random full inertias", dynamics::random_inertias(rng, false)});
  return c;
}

// The parameters MuJoCo computes with: each body's inertia from its
// principal moments and axes, R diag(I) R^T, about its centre of mass.
model::Inertias as_mujoco_has_them(const MujocoModel& mj, model::Inertias in) {
  for (int b = 1; b < mj.m->nbody; ++b) {
    const int k = b - 2;
    model::BodyInertia& body = b == 1 ? in.base : in.legs[static_cast<std::size_t>(k / 8)][static_cast<std::size_t>(k % 8)];
    double r[9], i[3][3];
    mju_quat2Mat(r, mj.m->body_iquat + 4 * b);
    const double* d = mj.m->body_inertia + 3 * b;
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) i[p][q] = r[3 * p] * d[0] * r[3 * q] + r[3 * p + 1] * d[1] * r[3 * q + 1] + r[3 * p + 2] * d[2] * r[3 * q + 2];
    const double* c = mj.m->body_ipos + 3 * b;
    body = model::body_inertia(mj.m->body_mass[b], {c[0], c[1], c[2]}, {i[0][0], i[1][1], i[2][2], i[0][1], i[0][2], i[1][2]});
  }
  return model::with_totals(in);
}

TEST(DynamicsMujoco, EveryQuantityAgreesWithMujocoOnTheExportedModel) {
  const double tolerance = 1e-12;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const MujocoModel mj(c.given);
    mj.m->opt.enableflags |= mjENBL_ENERGY;
    const model::Inertias in = as_mujoco_has_them(mj, c.given);
    // How far MuJoCo's diagonalization moved each inertia.
    for (int b = 0; b < model::body_count; ++b) {
      const model::BodyInertia &ours = b == 0 ? c.given.base : c.given.legs[static_cast<std::size_t>((b - 1) / 8)][static_cast<std::size_t>((b - 1) % 8)],
                               &theirs = b == 0 ? in.base : in.legs[static_cast<std::size_t>((b - 1) / 8)][static_cast<std::size_t>((b - 1) % 8)];
      expect_close({theirs.about_com.xx, theirs.about_com.yy, theirs.about_com.zz, theirs.about_com.xy, theirs.about_com.xz, theirs.about_com.yz},
                   {ours.about_com.xx, ours.about_com.yy, ours.about_com.zz, ours.about_com.xy, ours.about_com.xz, ours.about_com.yz},
                   1e-6, "MuJoCo's inertia of body " + std::to_string(b));
    }
    ASSERT_EQ(mj.m->nq, 22);
    ASSERT_EQ(mj.m->nv, 22);
    const int base = 1;  // the first body after the world
    std::mt19937_64 rng(5);
    for (int trial = 0; trial < 20; ++trial) {
      const Input z = dynamics::random_input(rng, trial < 10 ? 1.5 : 6.0);
      mj.set_state(z.data());
      for (int k = 0; k < 22; ++k) mj.d->qacc[k] = z[44 + static_cast<std::size_t>(k)];
      mj_kinematics(mj.m, mj.d);
      mj_comPos(mj.m, mj.d);
      mj_crb(mj.m, mj.d);
      mj_comVel(mj.m, mj.d);

      std::vector<double> mass(22 * 22);
      mj_fullM(mj.m, mass.data(), mj.d->qM);  // symmetric: its row-major is its column-major
      expect_close(dynamics::evaluate<rows::MassMatrix>(in, z), mass, tolerance, "mass_matrix");

      std::vector<double> bias(22), inverse(22);
      mj_rne(mj.m, mj.d, 0, bias.data());
      expect_close(dynamics::evaluate<rows::BiasForces>(in, z), bias, tolerance, "bias_forces");
      mj_rne(mj.m, mj.d, 1, inverse.data());
      for (int k = 0; k < 22; ++k) inverse[static_cast<std::size_t>(k)] += mj.m->dof_armature[k] * mj.d->qacc[k];
      expect_close(dynamics::evaluate<rows::InverseDynamics>(in, z), inverse, tolerance, "inverse_dynamics");

      const std::vector<double> com(mj.d->subtree_com + 3 * base, mj.d->subtree_com + 3 * base + 3);
      expect_close(dynamics::evaluate<rows::CentreOfMass>(in, z), com, tolerance, "com");

      std::vector<double> jacp(3 * 22), jac(3 * 22);
      mj_jacSubtreeCom(mj.m, mj.d, jacp.data(), base);
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 22; ++k) jac[static_cast<std::size_t>(i + 3 * k)] = jacp[static_cast<std::size_t>(22 * i + k)];
      expect_close(dynamics::evaluate<rows::CentreOfMassJacobian>(in, z), jac, tolerance, "jac_com");

      mj_subtreeVel(mj.m, mj.d);
      const double m = mj.m->body_subtreemass[base];
      std::vector<double> momentum(6);
      for (int i = 0; i < 3; ++i) {
        momentum[static_cast<std::size_t>(i)] = m * mj.d->subtree_linvel[3 * base + i];
        momentum[static_cast<std::size_t>(3 + i)] = mj.d->subtree_angmom[3 * base + i];
      }
      expect_close(dynamics::evaluate<rows::Momentum>(in, z), momentum, tolerance, "momentum");
      expect_close(dynamics::evaluate<rows::CentreOfMassVelocity>(in, z),
                   {mj.d->subtree_linvel + 3 * base, mj.d->subtree_linvel + 3 * base + 3}, tolerance, "vel_com");

      mj_energyPos(mj.m, mj.d);
      mj_energyVel(mj.m, mj.d);
      expect_close(dynamics::evaluate<rows::PotentialEnergy>(in, z), {mj.d->energy[0]}, tolerance,
                   "potential_energy");
      expect_close(dynamics::evaluate<rows::KineticEnergy>(in, z), {mj.d->energy[1]}, tolerance,
                   "kinetic_energy");
    }
  }
}

// What MuJoCo's compiler makes of the export: 22 degrees of freedom, qpos
// the state's q (the home configuration puts every body where the leg's
// table does), the total mass, gravity and the armatures as given.
TEST(DynamicsMujoco, TheExportedModelHasTheParametersGiven) {
  const model::Inertias& in = dynamics::example();
  const MujocoModel mj(in);
  EXPECT_EQ(mj.m->njnt, 22);
  EXPECT_NEAR(mj.m->body_subtreemass[1], in.total_mass, 1e-12 * in.total_mass);
  EXPECT_EQ(mj.m->opt.gravity[0], in.gravity.x);
  EXPECT_EQ(mj.m->opt.gravity[1], in.gravity.y);
  EXPECT_EQ(mj.m->opt.gravity[2], in.gravity.z);
  for (int k = 6; k < 22; ++k) {
    const model::Side side = k < 14 ? model::Side::left : model::Side::right;
    EXPECT_EQ(mj.m->dof_armature[k], in.armature(side, (k - 6) % 8)) << "coordinate " << k + 1;
  }
  // The left toe sole at home, as the kinematics have it.
  const double x[44] = {};
  mj.set_state(x);
  mj_kinematics(mj.m, mj.d);
  const int sole = mj_name2id(mj.m, mjOBJ_SITE, "toe_sole_l");
  ASSERT_GE(sole, 0);
  EXPECT_NEAR(mj.d->site_xpos[3 * sole], 0.0306, 1e-15);
  EXPECT_NEAR(mj.d->site_xpos[3 * sole + 1], 0.1305, 1e-15);
  EXPECT_NEAR(mj.d->site_xpos[3 * sole + 2], -1.1312, 1e-15);
}

}  // namespace
}  // namespace bipedkin::testing
