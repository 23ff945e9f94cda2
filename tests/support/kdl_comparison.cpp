/*
 * Runs KDL's solvers on the robot's chains for the benchmarks, and lays their results out the way
 * the evaluators lay out theirs. The constructor converts every pool state into KDL joint arrays
 * once. After that, time only calls a solver on prepared arrays and keeps the result inside Impl.
 * values calls time and then copies that kept result into the caller's buffer, column-major, with
 * Jacobian columns placed by coordinate. Impl owns the chains, their solvers and the result
 * buffers, and each solver is declared after the chain it is built from.
 */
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
  // Column c of the Jacobian is the chain's c-th joint. The left leg's chains read q(1) onward in
  // order, so column c lands in output column c; rows 0 to 2 are the linear part.
  for (unsigned c = 0; c < j.columns(); ++c)
    for (int i = 0; i < 3; ++i) out[i + 3 * c] = j(i, c);
}

// Rows first..first+2 of a KDL Jacobian of a chain, 3x22 column-major, each
// column in the place of the coordinate its joint reads.
void rows_by_coordinate(const KDL::Jacobian& j, const SiteChain& chain, int first, double* out) {
  // Chain column c goes to the column of the coordinate its joint reads. For a right-leg chain,
  // joints q(15..22) fill output columns 15..22 and columns 7..14 are not written. Passing first =
  // 0 takes the linear rows; passing 3 takes the angular rows.
  for (unsigned c = 0; c < j.columns(); ++c)
    for (int i = 0; i < 3; ++i) out[i + 3 * (chain.coordinates[c] - 1)] = j(first + i, c);
}

// A frame takes 12 doubles: the position, then the rotation with element (i, j) at 3 + i + 3j.
void put_frame(const KDL::Frame& f, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = f.p(i);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) out[3 + i + 3 * j] = f.M(i, j);
}

// One leg's pass for every site pose: its toe sole chain's solver, which
// gives the frame of every segment, and each site's segment with its frame
// at home on it.
struct Leg {
  // Each site chain is built only to read two things: the index of the segment its last moving
  // joint ends on, and the fixed home frame of its final segment. Each site chain starts with the
  // same segments as the toe sole chain, so the toe sole pass already has the frame that each
  // site's offset hangs from.
  explicit Leg(char side) : toe_sole("toe_sole", side), solver(toe_sole.chain), frames(toe_sole.chain.getNrOfSegments()) {
    for (const char* site : {"mount", "hip_abduction", "hip_rotation", "hip_flexion", "knee", "shin", "ankle", "toe",
                             "toe_sole"}) {
      const SiteChain c(site, side);
      const unsigned last = c.chain.getNrOfSegments() - 1;
      segment.push_back(last - 1);
      home.push_back(c.chain.getSegment(last).getFrameToTip());
    }
  }
  // A single recursive pass fills frames with the tip frame of every segment. Each site's pose is
  // then one product, that frame times the site's home offset, rather than one chain pass per
  // site.
  void poses(const KDL::JntArray& q) {
    solver.JntToCart(q, frames);
    for (std::size_t s = 0; s < home.size(); ++s) site[s] = frames[segment[s]] * home[s];
  }

  SiteChain toe_sole;
  KDL::ChainFkSolverPos_recursive solver;
  std::vector<KDL::Frame> frames;
  std::vector<unsigned> segment;
  std::vector<KDL::Frame> home;
  // The nine sites are kept in the constructor's list order, from the mount to the toe sole.
  KDL::Frame site[9];
};

}  // namespace

struct Comparison::Impl {
  // The left leg's chains: their columns are the state's first 14, 8 and 7
  // coordinates (the base, then the leg in order).
  SiteChain toe_sole{"toe_sole", 'l'};
  // The hip abduction chain feeds the Jacobian solver; the mount chain, with rates, feeds
  // JntToJacDot.
  SiteChain hip_abduction{"hip_abduction", 'l'};
  SiteChain mount{"mount", 'l'};
  KDL::ChainFkSolverPos_recursive pose_solver{toe_sole.chain};
  KDL::ChainJntToJacSolver jacobian_solver{hip_abduction.chain};
  KDL::ChainJntToJacDotSolver rate_solver{mount.chain};  // hybrid: base axes, reference point on the site
  KDL::ChainJntToJacSolver toe_sole_jacobian_solver{toe_sole.chain};
  KDL::ChainJntToJacDotSolver toe_sole_rate_solver{toe_sole.chain};

  // Both legs, for the sets of evaluators.
  Leg left{'l'}, right{'r'};
  KDL::ChainJntToJacSolver left_jacobian_solver{left.toe_sole.chain};
  KDL::ChainJntToJacSolver right_jacobian_solver{right.toe_sole.chain};
  KDL::Frame left_frame, right_frame;
  KDL::Jacobian left_jac{left.toe_sole.chain.getNrOfJoints()};
  KDL::Jacobian right_jac{right.toe_sole.chain.getNrOfJoints()};
  // The right toe sole chain's values for each state, read from q(1..6) and q(15..22).
  std::vector<KDL::JntArray> right_q;

  std::vector<KDL::JntArray> toe_sole_q, hip_abduction_q;
  std::vector<KDL::JntArrayVel> mount_qv, toe_sole_qv;

  KDL::Frame frame;
  KDL::Jacobian jacobian{hip_abduction.chain.getNrOfJoints()};
  KDL::Jacobian rate{mount.chain.getNrOfJoints()};
  KDL::Jacobian toe_sole_jac{toe_sole.chain.getNrOfJoints()};
  KDL::Jacobian toe_sole_rate{toe_sole.chain.getNrOfJoints()};
};

// Every x must hold 44 doubles. State indices passed to time and values index these vectors, so
// they must be below states.size(); no check is made.
Comparison::Comparison(const std::vector<const double*>& states) : impl_(std::make_unique<Impl>()) {
  for (const double* x : states) {
    impl_->toe_sole_q.push_back(impl_->toe_sole.values(x));
    impl_->hip_abduction_q.push_back(impl_->hip_abduction.values(x));
    impl_->mount_qv.push_back(impl_->mount.values_and_rates(x));
    impl_->toe_sole_qv.push_back(impl_->toe_sole.values_and_rates(x));
    impl_->right_q.push_back(impl_->right.toe_sole.values(x));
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
    case Quantity::site_poses:
      m.left.poses(m.toe_sole_q[state]);
      m.right.poses(m.right_q[state]);
      break;
    // JntToCart with a single Frame gives the chain's end frame, which is the toe sole. The
    // Jacobian comes from a separate solver on the same chain.
    case Quantity::contact:
      m.left.solver.JntToCart(m.toe_sole_q[state], m.left_frame);
      m.left_jacobian_solver.JntToJac(m.toe_sole_q[state], m.left_jac);
      m.right.solver.JntToCart(m.right_q[state], m.right_frame);
      m.right_jacobian_solver.JntToJac(m.right_q[state], m.right_jac);
      break;
  }
}

void Comparison::values(Quantity q, std::size_t state, double* out) {
  // The solver is always rerun first, so the output never depends on an earlier call to time.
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
    case Quantity::site_poses:
      // Each leg has 9 sites × 12 doubles = 108 values, so the left leg fills out[0..107] and the
      // right leg fills out[108..215].
      for (int s = 0; s < 9; ++s) put_frame(m.left.site[s], out + 12 * s);
      for (int s = 0; s < 9; ++s) put_frame(m.right.site[s], out + 108 + 12 * s);
      break;
    case Quantity::contact: {
      const Leg* legs[] = {&m.left, &m.right};
      const KDL::Frame* frames[] = {&m.left_frame, &m.right_frame};
      const KDL::Jacobian* jacobians[] = {&m.left_jac, &m.right_jac};
      for (int l = 0; l < 2; ++l) {
        // Each leg's block is 144 doubles: a 12-double frame, then 66 translational and 66 angular
        // Jacobian entries. The right leg's block starts at out[144].
        double* leg = out + l * (12 + 66 + 66);
        put_frame(*frames[l], leg);
        rows_by_coordinate(*jacobians[l], legs[l]->toe_sole, 0, leg + 12);
        // The right leg's Jacobian columns land at coordinates 1..6 and 15..22, so columns 7..14
        // of its block keep whatever out held before.
        rows_by_coordinate(*jacobians[l], legs[l]->toe_sole, 3, leg + 78);
      }
      break;
    }
  }
}

}  // namespace bipedkin::bench::kdl
