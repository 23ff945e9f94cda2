// The model this project exports as MJCF (inertias/export.hpp), loaded in
// MuJoCo from memory, for the tests and benchmarks that compare with it.
#pragma once

#include <mujoco/mujoco.h>

#include "model/inertias.hpp"

namespace bipedkin::testing {

// MuJoCo's model and data of the exported MJCF. Loading failures throw
// std::runtime_error with MuJoCo's message.
class MujocoModel {
 public:
  explicit MujocoModel(const model::Inertias& in);
  ~MujocoModel();
  MujocoModel(const MujocoModel&) = delete;
  MujocoModel& operator=(const MujocoModel&) = delete;

  mjModel* m = nullptr;
  mjData* d = nullptr;

  // qpos = q and qvel = dq of the state x (44 doubles).
  void set_state(const double* x) const;
};

}  // namespace bipedkin::testing
