#include "support/kdl_comparison.hpp"

#include <kdl/chain.hpp>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainjnttojacdotsolver.hpp>
#include <kdl/chainjnttojacsolver.hpp>
#include <kdl/frames.hpp>
#include <kdl/jacobian.hpp>
#include <kdl/jntarray.hpp>
#include <kdl/jntarrayvel.hpp>

#include "support/kdl_chain.hpp"

namespace bipedkin::bench::kdl {
namespace {

using bipedkin::testing::kdl::SiteChain;

// The translational rows of a KDL Jacobian, 3x22 column-major.
void translational_rows(const KDL::Jacobian& j, double* out) {
  for (unsigned c = 0; c < j.columns(); ++c)
    for (int i = 0; i < 3; ++i) out[i + 3 * c] = j(i, c);
}

}  // namespace

struct Comparison::Impl {
  // The left leg's chains: their columns are the state's first 14, 8 and 7
  // coordinates (the base, then the leg in order).
  SiteChain toe_sole{"toe_sole", 'l'};
  SiteChain hip_abduction{"hip_abduction", 'l'};
  SiteChain mount{"mount", 'l'};
  KDL::ChainFkSolverPos_recursive pose_solver{toe_sole.chain};
  KDL::ChainJntToJacSolver jacobian_solver{hip_abduction.chain};
  KDL::ChainJntToJacDotSolver rate_solver{mount.chain};  // hybrid: base axes, reference point on the site
  KDL::ChainJntToJacSolver toe_sole_jacobian_solver{toe_sole.chain};
  KDL::ChainJntToJacDotSolver toe_sole_rate_solver{toe_sole.chain};

  std::vector<KDL::JntArray> toe_sole_q, hip_abduction_q;
  std::vector<KDL::JntArrayVel> mount_qv, toe_sole_qv;

  KDL::Frame frame;
  KDL::Jacobian jacobian{hip_abduction.chain.getNrOfJoints()};
  KDL::Jacobian rate{mount.chain.getNrOfJoints()};
  KDL::Jacobian toe_sole_jac{toe_sole.chain.getNrOfJoints()};
  KDL::Jacobian toe_sole_rate{toe_sole.chain.getNrOfJoints()};
};

Comparison::Comparison(const std::vector<const double*>& states) : impl_(std::make_unique<Impl>()) {
  for (const double* x : states) {
    impl_->toe_sole_q.push_back(impl_->toe_sole.values(x));
    impl_->hip_abduction_q.push_back(impl_->hip_abduction.values(x));
    impl_->mount_qv.push_back(impl_->mount.values_and_rates(x));
    impl_->toe_sole_qv.push_back(impl_->toe_sole.values_and_rates(x));
  }
}

Comparison::~Comparison() = default;

void Comparison::time(Quantity q, std::size_t state) {
  Impl& m = *impl_;
  switch (q) {
    case Quantity::toe_sole_pose: m.pose_solver.JntToCart(m.toe_sole_q[state], m.frame); break;
    case Quantity::hip_abduction_jacobian: m.jacobian_solver.JntToJac(m.hip_abduction_q[state], m.jacobian); break;
    case Quantity::mount_jacobian_rate: m.rate_solver.JntToJacDot(m.mount_qv[state], m.rate); break;
    case Quantity::toe_sole_jacobian: m.toe_sole_jacobian_solver.JntToJac(m.toe_sole_q[state], m.toe_sole_jac); break;
    case Quantity::toe_sole_jacobian_rate:
      m.toe_sole_rate_solver.JntToJacDot(m.toe_sole_qv[state], m.toe_sole_rate);
      break;
  }
}

void Comparison::values(Quantity q, std::size_t state, double* out) {
  time(q, state);
  const Impl& m = *impl_;
  switch (q) {
    case Quantity::toe_sole_pose:
      for (int i = 0; i < 3; ++i) out[i] = m.frame.p(i);
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) out[3 + i + 3 * j] = m.frame.M(i, j);
      break;
    case Quantity::hip_abduction_jacobian: translational_rows(m.jacobian, out); break;
    case Quantity::mount_jacobian_rate: translational_rows(m.rate, out); break;
    case Quantity::toe_sole_jacobian: translational_rows(m.toe_sole_jac, out); break;
    case Quantity::toe_sole_jacobian_rate: translational_rows(m.toe_sole_rate, out); break;
  }
}

}  // namespace bipedkin::bench::kdl
