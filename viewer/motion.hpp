// The motion viewer's page: the template the build makes (motion.html.in
// with three.js inlined) filled with a motion's description and numbers,
// which the C library evaluates. The tool and the Python module both call
// this, so that they write the same page for the same states.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace bipedkin::viewer {

// The states a page holds at most: a longer motion keeps every k-th state,
// k the least that brings it within this (about 45 MB of page; a page of
// 50,000 states opens in a few seconds, where one of 1,000,000 would be
// 750 MB, beyond what a browser's script can read as one string).
inline constexpr std::size_t default_max_states = 50000;

// The ten actuators' inputs per state, and a foot's force and moment.
inline constexpr std::size_t actuators = 10;
inline constexpr std::size_t wrench_size = 6;

// What a page shows besides its states. Each member has its default, so a
// caller names only what it changes; the spans are the caller's, read while
// the page is made.
struct MotionOptions {
  double dt = 0.01;  // seconds between two states: positive and finite
  // The time of each state in seconds, finite and increasing; when given
  // (n of them), the page plays at these times and dt is not used.
  std::span<const double> times;
  // The actuator inputs u (actuators per state, state after state, in the
  // actuation matrix's column order), or none. The page shows the joint
  // torques B u they make.
  std::span<const double> inputs;
  // Per foot (left, right), the force (N) and moment (N m) acting on the
  // foot at its toe sole point in world axes, fx fy fz mx my mz per state,
  // or none. A value that is not finite draws no arrow at that state.
  std::array<std::span<const double>, 2> wrenches;
  std::string title;  // shown at the top of the page and as its title
  std::size_t max_states = default_max_states;  // at least 1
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

// Throws std::invalid_argument ("view: ...") for what cannot be drawn: no
// states, a dt that is not a positive finite number, times, inputs or
// wrenches of the wrong length, times not finite and increasing, a
// max_states of 0.
void check_motion(std::size_t n, const MotionOptions& options);

// The k for which a page of the n states keeps every k-th (states 1, 1 + k,
// 1 + 2k, ...): 1 when n is within options.max_states.
std::size_t kept_every(std::size_t n, const MotionOptions& options);

// What a caller tells its user when the page keeps every k-th state only
// (the tool on stderr, Python as a warning); empty when it keeps them all.
std::string thinning_note(std::size_t n, const MotionOptions& options);

// The page for the n states of x (44 x n doubles, one state after another).
// Throws std::invalid_argument as check_motion does, std::runtime_error
// where the build has no page or the library fails.
std::string motion_page(const double* x, std::size_t n, const MotionOptions& options = {});

// What write_motion_page wrote.
struct Written {
  std::size_t bytes = 0;  // the page's
  std::size_t every = 1;  // it keeps every k-th state
  std::string note;       // thinning_note's
};

// Checks the motion, opens path (OutputFile: a path that cannot be written
// is refused before any state is evaluated), then makes the page and writes
// it there.
Written write_motion_page(const std::string& path, const double* x, std::size_t n, const MotionOptions& options = {});

// An SVG picture of the motion's joint torques (B u, N m) and foot forces
// (N) against time (s): a panel for each the motion carries, with axes,
// ticks, units and a legend. Throws std::invalid_argument as check_motion
// does, and where the motion carries neither inputs nor wrenches.
std::string motion_plot_svg(std::size_t n, const MotionOptions& options);

}  // namespace bipedkin::viewer
