// The tool's commands that evaluate through the C library: view, plot,
// coordinates, project and stance-ik. They live in a plug-in,
// bipedkin_commands.so next to the tool, which the tool opens when one of
// them is asked, so that the tool itself links nothing of the kernel
// library: it builds, and runs the deliverables it finds (list, eval, props),
// before the library is built (scripts/bipedkin builds what a command needs).
#pragma once

#include <string>

#include "options.hpp"

namespace bipedkin::cli {

// Whether the command is one of the plug-in's.
bool is_library_command(const std::string& command);

// What the plug-in exports, as the object named below: a command run as the
// tool runs its own (guarded: the failure printed, the status returned).
struct LibraryCommands {
  int (*run)(const std::string& command, const Options& options);
};

inline constexpr const char* library_plugin_file = "bipedkin_commands.so";
inline constexpr const char* library_plugin_symbol = "bipedkin_library_commands";

// The plug-in, opened once and kept; std::runtime_error, saying how to build
// it, where it cannot be opened.
const LibraryCommands& library_commands();

}  // namespace bipedkin::cli
