// A picture of both legs at one state, drawn from the positions the pos_
// deliverables return through the host.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "state_arg.hpp"

namespace bipedkin::cli {

using Point = std::array<double, 3>;

// The sites of a leg, from the mount to the toe sole, in the order its chain
// joins them: each is the site of the deliverables pos_<site>_l and _r.
inline constexpr std::array<const char*, 9> leg_sites = {
    "mount", "hip_abduction", "hip_rotation", "hip_flexion", "knee", "shin", "ankle", "toe", "toe_sole"};

// The chain of one leg: the base origin, then every site from the mount to
// the toe sole (ten points).
struct Legs {
  std::vector<Point> left;
  std::vector<Point> right;
};

Legs leg_points(const StateValues& x, const std::filesystem::path& deliverables);

// An SVG document with a front (y-z) and a side (x-z) view of both legs.
std::string pose_svg(const Legs& legs, const std::string& state_name);

}  // namespace bipedkin::cli
