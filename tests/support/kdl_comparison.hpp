// The benchmarks' use of the robot's KDL chains (support/kdl_chain.hpp):
// the quantities KDL is timed on, each computed by one call of its solver
// on the left leg's chains (or a few, on both legs'), for the states of the
// benchmarks' pool. The
// quantities the kernels also compute: the toe sole frame, the Jacobians
// of the hip abduction site and of the toe sole, and the rates of the
// mount's and the toe sole's Jacobians.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace bipedkin::bench::kdl {

// What KDL computes, each with the left-leg evaluator it is compared with.
enum class Quantity {
  toe_sole_pose,           // the toe sole frame: position (3) then rotation column-major (9)
  hip_abduction_jacobian,  // translational rows, 3x22 column-major (columns 1..8)
  mount_jacobian_rate,     // translational rows, 3x22 (columns 1..7)
  toe_sole_jacobian,       // translational rows, 3x22 (columns 1..14)
  toe_sole_jacobian_rate,  // translational rows, 3x22 (columns 1..14)
  // Every site pose of both legs: for the left leg, then the right, each
  // site from the mount to the toe sole, its position (3) then rotation (9).
  // One pass down each leg (the chain to its toe sole, every segment's
  // frame) and each site's frame at home put on its segment's.
  site_poses,
  // Both toe soles' frame and Jacobian, left then right: position (3),
  // rotation (9), translational rows 3x22, angular rows 3x22 (world).
  contact,
};

class Comparison {
 public:
  // Joint values for KDL from each state of the pool (44 doubles each).
  explicit Comparison(const std::vector<const double*>& states);
  ~Comparison();

  // The solver's call alone, its result kept inside, for timing.
  void time(Quantity q, std::size_t state);
  // The same call, its result written to out (the rest of out untouched;
  // the columns of the other leg's coordinates are left as they are).
  void values(Quantity q, std::size_t state, double* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bipedkin::bench::kdl
