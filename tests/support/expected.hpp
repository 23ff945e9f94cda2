// What the build must deliver, written down independently of the build's own
// table: every generated deliverable with its input form and output shape.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "support/constraints.hpp"

namespace bipedkin::testing {

enum class Form { state, scalar };

struct ExpectedDeliverable {
  std::string name;
  Form form;
  int rows;
  int cols;
};

inline void PrintTo(const ExpectedDeliverable& d, std::ostream* os) { *os << d.name; }

// The sites of each family, in chain order.
inline const std::vector<std::string> position_sites = {"mount", "hip_abduction", "hip_rotation", "hip_flexion", "knee",
                                                        "shin",  "ankle",         "toe",          "toe_sole"};
inline const std::vector<std::string> rotation_sites = {"mount", "hip_abduction", "hip_rotation", "hip_flexion",
                                                        "knee",  "shin",          "ankle",        "toe_sole"};
// The frames with an angular velocity and its Jacobian: every frame with a
// rotation.
inline const std::vector<std::string>& omega_sites = rotation_sites;

namespace detail {
inline void add_family(std::vector<ExpectedDeliverable>& out, const std::string& quantity,
                       const std::vector<std::string>& sites, int rows, int cols) {
  for (const auto& site : sites) {
    for (const char* side : {"_l", "_r"}) out.push_back({quantity + "_" + site + side, Form::state, rows, cols});
  }
}
}  // namespace detail

// The kinematics of every frame beyond the hip: the Jacobians and their
// rates at every site, the angular velocities and their Jacobians of every
// frame (66).
inline std::vector<ExpectedDeliverable> frame_kinematics() {
  std::vector<ExpectedDeliverable> out;
  const std::vector<std::string> distal = {"knee", "shin", "ankle", "toe_sole"};
  detail::add_family(out, "jac", {"hip_rotation", "hip_flexion", "knee", "shin", "ankle", "toe", "toe_sole"}, 3, 22);
  detail::add_family(out, "jacdot", {"hip_abduction", "hip_rotation", "hip_flexion", "knee", "shin", "ankle", "toe",
                                     "toe_sole"}, 3, 22);
  detail::add_family(out, "omega_world", distal, 3, 1);
  detail::add_family(out, "omega_body", distal, 3, 1);
  detail::add_family(out, "angjac_world", {"hip_flexion", "knee", "shin", "ankle", "toe_sole"}, 3, 22);
  detail::add_family(out, "angjac_body", {"hip_flexion", "knee", "shin", "ankle", "toe_sole"}, 3, 22);
  return out;
}

// The motion along the rates: every site's velocity and acceleration at
// ddq = 0, every frame's angular-Jacobian rates and angular acceleration at
// ddq = 0 (100).
inline std::vector<ExpectedDeliverable> motion_kinematics() {
  std::vector<ExpectedDeliverable> out;
  detail::add_family(out, "vel", position_sites, 3, 1);
  detail::add_family(out, "accbias", position_sites, 3, 1);
  detail::add_family(out, "angjacdot_world", rotation_sites, 3, 22);
  detail::add_family(out, "angjacdot_body", rotation_sites, 3, 22);
  detail::add_family(out, "alphabias_world", rotation_sites, 3, 1);
  detail::add_family(out, "alphabias_body", rotation_sites, 3, 1);
  return out;
}

inline std::vector<ExpectedDeliverable> expected_deliverables() {
  std::vector<ExpectedDeliverable> out;
  detail::add_family(out, "pos", position_sites, 3, 1);
  detail::add_family(out, "rot", rotation_sites, 3, 3);
  detail::add_family(out, "omega_world", {"mount", "hip_abduction", "hip_rotation", "hip_flexion"}, 3, 1);
  detail::add_family(out, "omega_body", {"mount", "hip_abduction", "hip_rotation", "hip_flexion"}, 3, 1);
  detail::add_family(out, "angjac_world", {"mount", "hip_abduction", "hip_rotation"}, 3, 22);
  detail::add_family(out, "angjac_body", {"mount", "hip_abduction", "hip_rotation"}, 3, 22);
  detail::add_family(out, "jac", {"mount", "hip_abduction"}, 3, 22);
  detail::add_family(out, "jacdot", {"mount"}, 3, 22);
  out.push_back({"actuation_matrix", Form::state, 22, 10});
  for (int n : {8, 9, 10, 11, 14, 16, 17, 18, 19, 22}) {
    out.push_back({"dyn_sparsity_" + std::to_string(n), Form::scalar, (n == 14 || n == 22) ? 39 : 40, 2});
  }
  const auto beyond = frame_kinematics();
  out.insert(out.end(), beyond.begin(), beyond.end());
  const auto motion = motion_kinematics();
  out.insert(out.end(), motion.begin(), motion.end());
  return out;
}

// The rows of the C library alone, no MEX deliverables: the dynamics, bound
// to inertial parameters, with the doubles of their input (44 a state, 66
// [q; dq; ddq], 76 [q; dq; ddq; u]).
struct ExpectedDynamics {
  std::string name;
  int rows;
  int cols;
  int input;
};
inline std::vector<ExpectedDynamics> expected_dynamics() {
  std::vector<ExpectedDynamics> out = {
      {"mass_matrix", 22, 22, 44}, {"bias_forces", 22, 1, 44},    {"gravity_forces", 22, 1, 44},
      {"inverse_dynamics", 22, 1, 66}, {"com", 3, 1, 44},          {"jac_com", 3, 22, 44},
      {"vel_com", 3, 1, 44},       {"accbias_com", 3, 1, 44},     {"momentum", 6, 1, 44},
      {"cmm", 6, 22, 44},          {"cmmbias", 6, 1, 44},         {"kinetic_energy", 1, 1, 44},
      {"potential_energy", 1, 1, 44}, {"dynamics_residual", 22, 1, 76}};
  for (int n : {8, 9, 10, 11, 14, 16, 17, 18, 19, 22}) {
    out.push_back({"dyn_jacobian_" + std::to_string(n), (n == 14 || n == 22) ? 39 : 40, 1, 76});
  }
  return out;
}

// The deliverable <family>_<site>_<side>, side 'l' or 'r'.
inline std::string deliverable(const std::string& family, const std::string& site, char side) {
  return family + "_" + site + "_" + side;
}

// The kinematic families, each named <family>_<site>_<side>.
inline const std::vector<std::string> kinematic_families = {
    "pos",     "rot",     "omega_world",     "omega_body",     "angjac_world",    "angjac_body",    "jac",
    "jacdot",  "vel",     "accbias",         "angjacdot_world", "angjacdot_body", "alphabias_world", "alphabias_body"};

// A kinematic deliverable's name taken apart.
struct KinematicDeliverable {
  std::string name;
  std::string family;
  std::string site;
  char side;  // 'l' or 'r'
};

inline void PrintTo(const KinematicDeliverable& d, std::ostream* os) { *os << d.name; }

// Every deliverable of `family` among the expected ones, in their order.
inline std::vector<KinematicDeliverable> kinematic_deliverables(const std::string& family) {
  std::vector<KinematicDeliverable> out;
  for (const ExpectedDeliverable& d : expected_deliverables()) {
    if (!d.name.starts_with(family + "_")) continue;
    const std::string site = d.name.substr(family.size() + 1, d.name.size() - family.size() - 3);
    if (std::find(position_sites.begin(), position_sites.end(), site) == position_sites.end()) continue;
    out.push_back({d.name, family, site, d.name.back()});
  }
  return out;
}

// The deliverables that write their structural zeros, elements that are
// zero in every state, as well as the others: the site Jacobians and the
// rate whose sites lie on their leg's mount axis (the columns of that
// axis), the angular-velocity Jacobians of the frames at a leg's root (every
// row of their columns) and the constant Jacobians of the constraints.
// Every other deliverable leaves them to the caller's zero fill.
inline std::vector<std::string> zero_writing_deliverables() {
  std::vector<std::string> out;
  for (const char* side : {"_l", "_r"}) {
    for (const char* stem : {"jac_mount", "jac_hip_abduction", "jacdot_mount"}) out.push_back(stem + std::string(side));
    for (const char* family : {"angjac_world_", "angjac_body_"}) {
      for (const char* site : {"mount", "hip_abduction", "hip_rotation"}) {
        out.push_back(family + std::string(site) + side);
      }
    }
  }
  for (const ExpectedConstraint& c : expected_constraints()) out.push_back(c.deliverable());
  return out;
}

// Every evaluator of the C library and of bipedkin_batch: the generated
// deliverables, and the constraint Jacobians as plain evaluators of a state.
inline std::vector<ExpectedDeliverable> expected_evaluators() {
  std::vector<ExpectedDeliverable> out = expected_deliverables();
  for (const ExpectedConstraint& c : expected_constraints()) out.push_back({c.deliverable(), Form::state, c.rows, 22});
  return out;
}

}  // namespace bipedkin::testing
