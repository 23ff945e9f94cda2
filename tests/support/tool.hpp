// Running the command-line tool and capturing what it prints.
#pragma once

#include <string>
#include <vector>

namespace bipedkin::testing {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the built tool with the given argument string (shell words).
ToolRun run_tool(const std::string& args);

struct ToolProcess {
  int status;  // -1 when the tool did not exit by itself
  std::string err;
  long peak_rss_kib;  // the tool's own peak resident memory
};

// Runs the built tool directly (no shell) with these arguments, its standard
// output written to the file `output` (such as /dev/full), its standard input
// empty. A tool still running after a minute is killed, so that a hang
// fails the test instead of stalling the suite.
ToolProcess run_tool_to(const std::vector<std::string>& args, const std::string& output);

}  // namespace bipedkin::testing
