// The motion viewer's page: the template the build makes (motion.html.in
// with three.js inlined) filled with a motion's description and numbers,
// which the C library evaluates. The tool and the Python module both call
// this, so that they write the same page for the same states.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bipedkin::viewer {

// What a page shows besides its states. Each member has its default, so a
// caller names only what it changes.
struct MotionOptions {
  double dt = 0.01;  // seconds between two states: positive and finite
};

// Whether this build has the page's template: it needs three.js (Debian
// libjs-three) when the build is configured.
bool have_page();

// Throws std::runtime_error, naming the package, where the build has none.
void require_page();

// The sites of a leg in the order its chain joins them, from the mount to
// the toe sole: those of the C library's pos_<site>_l evaluators, in the
// list's order.
std::vector<std::string> leg_sites();

// The page for the n states of x (44 x n doubles, one state after another).
// Throws std::invalid_argument for what cannot be drawn (no states, a dt
// that is not a positive finite number), std::runtime_error where the build
// has no page or the library fails.
std::string motion_page(const double* x, std::size_t n, const MotionOptions& options = {});

}  // namespace bipedkin::viewer
