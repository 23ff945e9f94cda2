// The names of the 22 coordinates, as motion files, pages and plots write
// them: the base's position and angles, then each leg's joints from the base
// out, with the side after them (q(7) is mount_l, q(22) toe_r). A rate is
// the coordinate's name after "dq_", an actuator input after "u_".
#pragma once

#include <array>
#include <string_view>

#include "model/state.hpp"

namespace bipedkin::model {

constexpr std::string_view joint_name(Joint joint) {
  constexpr std::string_view names[] = {"mount", "hip_abduction", "hip_rotation", "hip_flexion",
                                        "knee",  "shin",          "ankle",        "toe"};
  return names[static_cast<int>(joint) - 1];
}

inline constexpr std::array<std::string_view, num_coordinates> coordinate_names = {
    "base_x",      "base_y",          "base_z",         "base_rx",       "base_ry",
    "base_rz",     "mount_l",         "hip_abduction_l", "hip_rotation_l", "hip_flexion_l",
    "knee_l",      "shin_l",          "ankle_l",        "toe_l",         "mount_r",
    "hip_abduction_r", "hip_rotation_r", "hip_flexion_r", "knee_r",        "shin_r",
    "ankle_r",     "toe_r",
};

// Whether a coordinate is a length (the base position, in metres) rather
// than an angle (in radians).
constexpr bool is_length(int k) { return k >= base_x && k <= base_z; }

static_assert([] {
  for (const Side side : {Side::left, Side::right}) {
    for (int j = 1; j <= 8; ++j) {
      const std::string_view name = coordinate_names[coordinate(side, static_cast<Joint>(j)) - 1];
      const std::string_view joint = joint_name(static_cast<Joint>(j));
      if (name.size() != joint.size() + 2 || !name.starts_with(joint) ||
          !name.ends_with(side == Side::left ? "_l" : "_r")) {
        return false;
      }
    }
  }
  return coordinate_names[base_x - 1] == "base_x" && coordinate_names[base_yaw - 1] == "base_rz";
}(), "every leg coordinate is named by its joint and side, in the state's order");

}  // namespace bipedkin::model
