// The robot's geometry as the tests write it down, independently of the
// model's own table: the left leg's joints at home (axis and a point of its
// line, in base coordinates), the toe sole's point, the site frames'
// orientations at home, and which joints turn each site frame. The right leg is
// the left leg with the y coordinate of every home point negated; its axes
// are the left leg's.
#pragma once

#include <array>
#include <stdexcept>
#include <string>

namespace bipedkin::testing::geometry {

using Point = std::array<double, 3>;

struct Joint {
  Point axis;
  Point home;  // the joint's site at home, on its line
};

// Mount, hip abduction, hip rotation, hip flexion, knee, shin, ankle, toe.
inline constexpr std::array<Joint, 8> left_leg = {{
    {{1, 0, 0}, {0.021, 0.135, 0}},
    {{1, 0, 0}, {-0.049, 0.135, 0}},
    {{0, 0, -1}, {-0.049, 0.135, -0.09}},
    {{0, -1, 0}, {-0.049, 0.135, -0.09}},
    {{0, -1, 0}, {-0.049, 0.1305, -0.21}},
    {{0, -1, 0}, {-0.0016, 0.1305, -0.2707}},
    {{0, -1, 0}, {0.0184, 0.1305, -0.7055}},
    {{0, -1, 0}, {-0.0216, 0.1305, -1.1135}},
}};
inline constexpr Point left_toe_sole = {0.030600000000000002, 0.1305, -1.1135 - 0.0177};

// A site frame's axes at home, in base coordinates: x, y, z (the columns of
// its rotation). The mount's z is the mount axis, the hip abduction's frame
// is the base's, and every frame from the hip rotation out has the hip
// rotation axis as x and the parallel axes of the hip flexion to the toe
// as z.
using Axes = std::array<Point, 3>;
inline constexpr Axes mount_axes = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
inline constexpr Axes base_axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
inline constexpr Axes leg_axes = {{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}};

// 0 for the mount .. 7 for the toe, 8 for the toe sole.
inline int site_index(const std::string& site) {
  static const char* const names[] = {"mount", "hip_abduction", "hip_rotation", "hip_flexion", "knee",
                                      "shin",  "ankle",         "toe",          "toe_sole"};
  for (int i = 0; i < 9; ++i)
    if (site == names[i]) return i;
  throw std::invalid_argument("no site " + site);
}

inline const Axes& frame_axes(const std::string& site) {
  const int i = site_index(site);
  return i == 0 ? mount_axes : i == 1 ? base_axes : leg_axes;
}

// The site's point at home on the left ('l') or right ('r') leg.
inline Point home_point(const std::string& site, char side) {
  const int i = site_index(site);
  Point p = i == 8 ? left_toe_sole : left_leg[static_cast<std::size_t>(i)].home;
  if (side == 'r') p[1] = -p[1];
  return p;
}

// The joints that turn the site's frame: 1 (the mount) to this one. The toe
// sole's frame is the toe's.
inline int joints_turning_frame(const std::string& site) { return site == "toe_sole" ? 8 : site_index(site) + 1; }

}  // namespace bipedkin::testing::geometry
