// The plug-in's commands (library.hpp): the motion viewer's page and the
// plots over the viewer's code, and the placement calls, all through the C
// library.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "library.hpp"
#include "motion_file.hpp"
#include "placement.hpp"
#include "plot.hpp"
#include "registry/text.hpp"
#include "state_arg.hpp"
#include "viewer/motion.hpp"
#include "viewer/output_file.hpp"

namespace bipedkin::cli {
namespace {

// The file -o names, opened before anything is read or computed: a path
// that cannot be written is a wrong -o. One that cannot take the text once
// open (a full disk) is a failure of the run (status 1).
viewer::OutputFile open_output(const std::string& path) {
  try {
    return viewer::OutputFile(path);
  } catch (const viewer::OutputFile::Refused& e) {
    throw UsageError(e.what());
  }
}

// The seconds between two states of a motion: a positive finite number.
double time_step(const std::optional<std::string>& given) {
  if (!given) return 0.01;
  const std::string& v = *given;
  char* end = nullptr;
  const double dt = std::strtod(v.c_str(), &end);
  if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(dt) || dt <= 0.0) {
    throw UsageError("--dt takes the seconds between two states, a positive finite number; got '" +
                     registry::quoted(v) + "'");
  }
  return dt;
}

// The options that draw a motion read from a file (the views of its times,
// inputs and forces) with what the command line adds; a motion the viewer
// cannot take (times that do not increase) is the caller's mistake.
viewer::MotionOptions motion_options(const Options& o, const Motion& motion, const std::string& file) {
  if (o.dt && !motion.times.empty()) {
    throw UsageError("--dt goes with a motion without times: " + file.substr(1) + " has a t column");
  }
  viewer::MotionOptions options = motion.options(time_step(o.dt));
  if (o.title) options.title = *o.title;
  if (o.max_states) {
    const std::string& v = *o.max_states;
    char* end = nullptr;
    errno = 0;
    const unsigned long long most = std::strtoull(v.c_str(), &end, 10);
    if (v.empty() || !std::isdigit(static_cast<unsigned char>(v[0])) || end != v.c_str() + v.size() ||
        errno == ERANGE || most == 0) {
      throw UsageError("--max-states takes the most states a page keeps, a whole number from 1; got '" +
                       registry::quoted(v) + "'");
    }
    options.max_states = static_cast<std::size_t>(most);
  }
  try {
    viewer::check_motion(motion.states(), options);
  } catch (const std::invalid_argument& e) {
    throw UsageError(file.substr(1) + ": " + e.what());
  }
  return options;
}

int plot(const Options& o) {
  if (o.positional.size() > 1) throw UsageError("plot takes one state; got '" + registry::quoted(o.positional[1]) + "' too");
  if (o.output.empty()) throw UsageError("plot needs -o FILE.svg");
  const std::string state_name = o.positional.empty() ? "home" : o.positional[0];
  viewer::OutputFile out = open_output(o.output);
  const bool motion = state_name.starts_with('@') && names_columns(state_name);
  if (!motion && (o.dt || o.title)) throw UsageError("--dt and --title go with a plot of a motion file with named columns");
  if (motion) {
    const Motion m = read_motion(state_name);
    const viewer::MotionOptions options = motion_options(o, m, state_name);
    try {
      out.write(viewer::motion_plot_svg(m.states(), options));
    } catch (const std::invalid_argument& e) {
      throw UsageError(state_name.substr(1) + ": " + e.what());
    }
    return 0;
  }
  out.write(pose_svg(leg_points(parse_state(state_name), deliverable_dir(o)), state_name));
  return 0;
}

// The motion viewer's page for the states of a file (viewer/motion.hpp).
int view(const Options& o) {
  if (o.positional.size() != 1) throw UsageError("view takes one @FILE of states");
  if (o.positional[0].empty() || o.positional[0][0] != '@') {
    throw UsageError("view reads its states from @FILE, got '" + registry::quoted(o.positional[0]) + "'");
  }
  if (o.batch) throw UsageError("view reads every state of its file; it takes no --batch");
  if (o.output.empty()) throw UsageError("view needs -o FILE.html");
  time_step(o.dt);
  viewer::require_page();
  viewer::OutputFile out = open_output(o.output);
  const Motion m = read_motion(o.positional[0]);
  const viewer::MotionOptions options = motion_options(o, m, o.positional[0]);
  const std::size_t n = m.states();
  if (const std::string note = viewer::thinning_note(n, options); !note.empty()) {
    std::fprintf(stderr, "bipedkin: warning: %s (--max-states sets the limit)\n", note.c_str());
  }
  out.write(viewer::motion_page(m.x.data(), n, options));
  return 0;
}

int run_command(const std::string& command, const Options& o) {
  return guarded([&] {
    if (command == "plot") return plot(o);
    if (command == "view") return view(o);
    if (command == "coordinates" || command == "stance-ik") {
      if (o.batch) throw UsageError(command + " takes no --batch");
      return command == "coordinates" ? coordinates(o.positional, o.format) : stance_ik(o.positional, o.format);
    }
    if (command == "project") return project(o.positional, o.batch, o.format);
    throw UsageError("unknown command '" + registry::quoted(command) + "'");
  }, false);  // the tool closes the output when it ends
}

}  // namespace
}  // namespace bipedkin::cli

extern "C" [[gnu::visibility("default")]] const bipedkin::cli::LibraryCommands bipedkin_library_commands = {
    &bipedkin::cli::run_command};
