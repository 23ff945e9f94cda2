// A motion file: states, and optionally their times, the actuator inputs
// and the feet's forces, in named columns (docs/viewer.md), or a batch of
// states as `eval --batch` reads them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "viewer/motion.hpp"

namespace bipedkin::cli {

struct Motion {
  std::vector<double> x;       // 44 per state, state after state
  std::vector<double> times;   // one per state, or none
  std::vector<double> inputs;  // viewer::actuators per state, or none
  std::array<std::vector<double>, 2> wrenches;  // per foot, viewer::wrench_size per state, or none
  bool named = false;  // read from named columns

  std::size_t states() const;
  // The options that carry this motion's times, inputs and wrenches (views
  // of this object's vectors), dt between states where it has no times.
  viewer::MotionOptions options(double dt) const;
};

// Whether @FILE's first line names columns: its first field is a name, not
// a number.
bool names_columns(const std::string& arg);

// The motion of @FILE: its named columns, or, when its first field is a
// number, a batch of states (parse_states). Throws UsageError naming the
// line and column of what is malformed.
Motion read_motion(const std::string& arg);

}  // namespace bipedkin::cli
