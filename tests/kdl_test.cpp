// Every kinematic evaluator of the C library against Orocos KDL on the
// robot's chains (support/kdl_chain.hpp): positions and rotations from
// KDL's forward kinematics, velocities from its velocity solver, the
// Jacobians, their rates and the accelerations at ddq = 0 (the rates times
// dq) from its Jacobian solvers, on random states with moderate and with
// large angles.
#include <gtest/gtest.h>

#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainfksolvervel_recursive.hpp>
#include <kdl/chainjnttojacdotsolver.hpp>
#include <kdl/chainjnttojacsolver.hpp>
#include <kdl/framevel.hpp>
#include <kdl/jacobian.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bipedkin.h"
#include "support/clibrary.hpp"
#include "support/expected.hpp"
#include "support/harness.hpp"
#include "support/kdl_chain.hpp"

namespace bipedkin::testing {
namespace {

using V = std::vector<double>;

// Angles in [-range, range], rates in [-3, 3], the base position in [-1, 1].
StateVector state(std::mt19937_64& rng, double range) {
  std::uniform_real_distribution<double> angle(-range, range), rate(-3.0, 3.0), unit(-1.0, 1.0);
  StateVector x{};
  for (std::size_t k = 0; k < 22; ++k) x[k] = k < 3 ? unit(rng) : angle(rng);
  for (std::size_t k = 22; k < 44; ++k) x[k] = rate(rng);
  return x;
}

// 200 states with angles up to 3 rad and 100 with angles up to 1000 rad.
std::vector<StateVector> states() {
  std::mt19937_64 rng(2024);
  std::vector<StateVector> out;
  for (int i = 0; i < 300; ++i) out.push_back(state(rng, i < 200 ? 3.0 : 1000.0));
  return out;
}

// KDL's value of one deliverable, laid out as the deliverable returns it
// (column-major; a Jacobian's columns are the coordinates q(1..22), zero
// for every coordinate its chain does not read).
class KdlValue {
 public:
  explicit KdlValue(const KinematicDeliverable& d) : d_(d), c_(d.site, d.side) {}

  V operator()(const StateVector& x) {
    const std::string& f = d_.family;
    if (f == "pos" || f == "rot") {
      KDL::Frame frame;
      pose_.JntToCart(c_.values(x.data()), frame);
      if (f == "pos") return {frame.p(0), frame.p(1), frame.p(2)};
      V r(9);
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) r[static_cast<std::size_t>(i + 3 * j)] = frame.M(i, j);
      return r;
    }
    if (f == "omega_world" || f == "omega_body") {
      KDL::FrameVel frame;
      velocity_.JntToCart(c_.values_and_rates(x.data()), frame);
      const KDL::Vector w = f == "omega_world" ? frame.M.w : frame.M.R.Inverse(frame.M.w);
      return {w(0), w(1), w(2)};
    }
    if (f == "vel") {
      KDL::FrameVel frame;
      velocity_.JntToCart(c_.values_and_rates(x.data()), frame);
      return {frame.p.v(0), frame.p.v(1), frame.p.v(2)};
    }
    const unsigned n = c_.chain.getNrOfJoints();
    KDL::Jacobian j(n);
    const bool rates = f == "jacdot" || f.starts_with("angjacdot") || f == "accbias" || f.starts_with("alphabias");
    if (rates) {
      rate_.JntToJacDot(c_.values_and_rates(x.data()), j);  // hybrid: world axes, reference point on the site
    } else {
      jacobian_.JntToJac(c_.values(x.data()), j);  // the same
    }
    KDL::Rotation to_body = KDL::Rotation::Identity();
    if (f.ends_with("_body")) {
      KDL::Frame frame;
      pose_.JntToCart(c_.values(x.data()), frame);
      to_body = frame.M.Inverse();
    }
    const unsigned first_row = f.starts_with("angjac") || f.starts_with("alphabias") ? 3 : 0;
    if (f == "accbias" || f.starts_with("alphabias")) {
      // Jdot dq.
      const KDL::JntArrayVel q = c_.values_and_rates(x.data());
      KDL::Vector v = KDL::Vector::Zero();
      for (unsigned column = 0; column < n; ++column)
        v += KDL::Vector(j(first_row, column), j(first_row + 1, column), j(first_row + 2, column)) * q.qdot(column);
      v = to_body * v;
      return {v(0), v(1), v(2)};
    }
    // The rate of a body axis R^T a is R^T (a' - w x a), with w the frame's
    // world angular velocity.
    KDL::Jacobian axes(n);
    KDL::Vector w = KDL::Vector::Zero();
    if (f == "angjacdot_body") {
      jacobian_.JntToJac(c_.values(x.data()), axes);
      KDL::FrameVel frame;
      velocity_.JntToCart(c_.values_and_rates(x.data()), frame);
      w = frame.M.w;
    }
    V r(66, 0.0);
    for (unsigned column = 0; column < j.columns(); ++column) {
      KDL::Vector v(j(first_row, column), j(first_row + 1, column), j(first_row + 2, column));
      if (f == "angjacdot_body") v = v - w * KDL::Vector(axes(3, column), axes(4, column), axes(5, column));
      v = to_body * v;
      for (int i = 0; i < 3; ++i) r[at(i + 1, c_.coordinates[column], 3)] = v(i);
    }
    return r;
  }

 private:
  KinematicDeliverable d_;
  kdl::SiteChain c_;
  KDL::ChainFkSolverPos_recursive pose_{c_.chain};
  KDL::ChainFkSolverVel_recursive velocity_{c_.chain};
  KDL::ChainJntToJacSolver jacobian_{c_.chain};
  KDL::ChainJntToJacDotSolver rate_{c_.chain};
};

// The two compute the same products of the same sines and cosines, in
// other orders and groupings, so they differ by rounding. With angles up
// to 3 rad an element passes through at most about 30 roundings in either
// (products of up to 14 rotations, sums of up to 14 terms), each within
// 2^-53 of the result's scale max(1, max |element|): together about 7e-15
// of it (3e-15 is seen). The kernels take one sine and cosine of the sum
// of the angles of coaxial or parallel joints where KDL takes one per
// joint; with angles up to 1000 rad that sum of up to five angles is
// itself rounded, by up to four half units in the last place of numbers up
// to 5000, about 1.8e-12, which every element carries (3.4e-13 is seen).
// Both are far below what a wrong term, sign, axis or length gives.
constexpr double moderate_tolerance = 1e-13;
constexpr double large_tolerance = 4e-12;

class KdlAgreement : public ::testing::TestWithParam<std::string> {};

TEST_P(KdlAgreement, EveryDeliverableOfTheFamilyOnRandomStates) {
  const std::vector<KinematicDeliverable> deliverables = kinematic_deliverables(GetParam());
  ASSERT_FALSE(deliverables.empty());
  const std::vector<StateVector> xs = states();
  for (const KinematicDeliverable& d : deliverables) {
    const bipedkin_evaluator* e = find(d.name);
    ASSERT_NE(e, nullptr);
    KdlValue kdl_value(d);
    for (std::size_t s = 0; s < xs.size(); ++s) {
      const StateVector& x = xs[s];
      V ours(bipedkin_rows(e) * bipedkin_cols(e));
      ASSERT_EQ(bipedkin_eval(e, x.data(), ours.data(), BIPEDKIN_ZERO_FILL), BIPEDKIN_OK) << bipedkin_last_error();
      const V theirs = kdl_value(x);
      ASSERT_EQ(ours.size(), theirs.size()) << d.name;
      double scale = 1.0;
      for (double v : theirs) scale = std::max(scale, std::abs(v));
      const double tolerance = (s < 200 ? moderate_tolerance : large_tolerance) * scale;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        const double difference = std::abs(ours[i] - theirs[i]);
        ASSERT_LE(difference, tolerance) << d.name << " element " << element_name(i, ours.size()) << " at state " << s
                                         << ": " << ours[i] << ", KDL " << theirs[i];
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Families, KdlAgreement, ::testing::ValuesIn(kinematic_families),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace bipedkin::testing
