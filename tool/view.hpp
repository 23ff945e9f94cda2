// The motion viewer's page: a self-contained HTML file that draws the legs
// of a motion in 3D (viewer/motion.html.in), from the site positions and
// frame rotations the C library evaluates over all the states at once.
#pragma once

#include <cstddef>
#include <string>

namespace bipedkin::cli {

// Whether this build has the page template: it needs three.js (Debian
// libjs-three) when the build is configured.
bool have_view_template();

// The page for n states (x holds 44 x n doubles, one state after another),
// dt seconds apart. Needs have_view_template().
std::string motion_page(const double* x, std::size_t n, double dt);

}  // namespace bipedkin::cli
