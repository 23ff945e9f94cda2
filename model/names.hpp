// The names of the state's coordinates, made from the model's own
// numbering (model/state.hpp): the base's six, then each leg's joints by
// their names with the side's suffix, then the same with "dq_" for the
// rates. Index i of the table is x(i + 1), 0-based into the 44 doubles:
//
//   0 base_x ... 5 base_rz, 6 mount_l ... 13 toe_l, 14 mount_r ... 21 toe_r,
//   22 dq_base_x ... 43 dq_toe_r
//
// No kernel includes this header: the names are for the entry points.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "model/state.hpp"

namespace bipedkin::model {

// The joints' names, Joint::mount to Joint::toe.
inline constexpr std::string_view joint_names[] = {"mount", "hip_abduction", "hip_rotation", "hip_flexion",
                                                   "knee",  "shin",          "ankle",        "toe"};
static_assert(std::size(joint_names) == static_cast<std::size_t>(Joint::toe), "a name for every joint of the leg");

constexpr std::string_view joint_name(Joint joint) { return joint_names[static_cast<int>(joint) - 1]; }

// The base's coordinates, q(base_x) to q(base_yaw): its position in the
// world, then its angles about x, the once-turned y and the twice-turned z.
inline constexpr std::string_view base_names[] = {"base_x", "base_y", "base_z", "base_rx", "base_ry", "base_rz"};
static_assert(std::size(base_names) == base_yaw - base_x + 1 && first_coordinate(Side::left) == base_yaw + 1);

inline constexpr std::string_view rate_prefix = "dq_";

constexpr std::string_view side_suffix(Side side) { return side == Side::left ? "_l" : "_r"; }

// The side and joint of leg coordinate k (1-based, k > base_yaw).
constexpr Side side_of(int k) { return k < first_coordinate(Side::right) ? Side::left : Side::right; }
constexpr Joint joint_of_coordinate(int k) { return static_cast<Joint>(k - first_coordinate(side_of(k)) + 1); }

// A name, NUL-terminated, in place: the table below is constant data.
struct CoordinateName {
  char text[24];
  std::size_t size;

  constexpr std::string_view view() const { return {text, size}; }
};

namespace detail {
constexpr void append(CoordinateName& name, std::string_view part) {
  for (const char c : part) name.text[name.size++] = c;
  name.text[name.size] = '\0';
}
}  // namespace detail

// Every element of x by name, x[0] to x[43].
inline constexpr std::array<CoordinateName, state_size> state_names = [] {
  std::array<CoordinateName, state_size> names{};
  for (int i = 0; i < state_size; ++i) {
    CoordinateName& name = names[static_cast<std::size_t>(i)];
    const int k = i % num_coordinates + 1;
    if (i >= num_coordinates) detail::append(name, rate_prefix);
    if (k <= base_yaw) {
      detail::append(name, base_names[k - 1]);
    } else {
      detail::append(name, joint_name(joint_of_coordinate(k)));
      detail::append(name, side_suffix(side_of(k)));
    }
  }
  return names;
}();

static_assert(state_names[0].view() == "base_x" && state_names[10].view() == "knee_l" &&
              state_names[21].view() == "toe_r" && state_names[22].view() == "dq_base_x" &&
              state_names[state_size - 1].view() == "dq_toe_r");

// The 22 coordinates' names, q(1) to q(22), as motion files, pages and plots
// write them (a rate is its coordinate's name after "dq_", an actuator input
// after "u_").
inline constexpr std::array<std::string_view, num_coordinates> coordinate_names = [] {
  std::array<std::string_view, num_coordinates> names{};
  for (std::size_t k = 0; k < names.size(); ++k) names[k] = state_names[k].view();
  return names;
}();

// Whether a coordinate is a length (the base position, in metres) rather
// than an angle (in radians).
constexpr bool is_length(int k) { return k >= base_x && k <= base_z; }

}  // namespace bipedkin::model
