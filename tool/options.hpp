// The tool's command line, read once for every command, and what every
// command shares: where the deliverables are, the output, and how a failure
// ends the run. Compiled into the tool and into its plug-in of commands over
// the C library (library.hpp).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format.hpp"

namespace bipedkin::cli {

struct Options {
  std::vector<std::string> positional;
  bool row = false;
  bool batch = false;
  bool fast = false;
  bool derivative = false;
  int nargin = 1;
  int nargout = 1;
  Format format = Format::pretty;
  std::string dir;
  std::string output;
  std::optional<std::string> dt;
  std::optional<std::string> title;
  std::optional<std::string> max_states;
  std::optional<std::string> inertias;  // a JSON file of inertial parameters, for the dynamics rows
};

// The options and positional arguments after the command; UsageError for
// an unknown option or a missing value.
Options parse_options(const std::vector<std::string>& args);

// The folder of the tool's program, where its plug-in and, by default, the
// deliverables are.
std::filesystem::path tool_dir();

// Where the deliverables are: --dir, else $BIPEDKIN_MEX_DIR, else tool_dir().
std::filesystem::path deliverable_dir(const Options& o);

// Everything the tool prints on stdout goes through here.
void print(const std::string& text);

// Runs a command and ends it as the tool does: its status, with what stdio
// still holds written out and stdout closed (a write that fails only then
// fails the run) where the program ends with it; a usage error printed with
// a pointer to 'bipedkin help' (status 64), any other failure printed
// (status 1).
int guarded(const std::function<int()>& command, bool closes_output = true);

}  // namespace bipedkin::cli
