// The robot's geometry as the tests write it down, independently of the
// model's own table: the left leg's joints at home (axis and a point of its
// line, in base coordinates), the toe sole's point, the site frames'
// orientations at home, and which joints turn each site frame and move
// each site's point. The right leg is the left leg with the y coordinate of
// every home point negated; its axes are the left leg's.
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

// The joints that move the site's point: 1 to this one. The mount and hip
// abduction sites lie on their own axis line, the hip flexion site on the
// hip rotation axis, every other site beyond its parent's joint (the toe's
// on its own axis, the toe sole's off it).
inline int joints_moving_point(const std::string& site) {
  static const int n[] = {0, 0, 2, 2, 4, 5, 6, 7, 8};
  return n[site_index(site)];
}

// The frame's own axis (1 = x, 3 = z) and the joints that turn the frame
// about it: the mount's axis is its z; the coaxial mount and hip abduction
// turn the hip abduction frame about its x, the hip rotation its frame
// about its x; the parallel hip flexion to toe turn the frames from the hip
// flexion out about their z.
struct OwnAxis {
  int column;
  int first_joint, last_joint;
};
inline OwnAxis own_axis(const std::string& site) {
  const int i = site_index(site);
  if (i == 0) return {3, 1, 1};
  if (i == 1) return {1, 1, 2};
  if (i == 2) return {1, 3, 3};
  return {3, 4, joints_turning_frame(site)};
}

}  // namespace bipedkin::testing::geometry
