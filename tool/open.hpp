// Opening a built deliverable for the tool.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "bipedkin/host.hpp"
#include "state_arg.hpp"

namespace bipedkin::cli {

// A deliverable that is not where the tool looks is the caller's mistake
// (a wrong --dir or BIPEDKIN_MEX_DIR), reported as a usage error.
inline host::Library open_deliverable(const std::string& name, const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path file = dir / (name + ".so");
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw UsageError("no built deliverable " + file.string() + " (point --dir or BIPEDKIN_MEX_DIR at the build's bin folder)");
  }
  return host::Library::open(name, dir);
}

// The first output of a call that asked for one. A deliverable that returns
// without assigning it has failed, though it raised no error: the tool
// reports that (status 1) rather than print nothing as a success.
inline const mxArray* first_output(const host::CallResult& r, const std::string& name) {
  const mxArray* out = r.outputs.at(0).get();
  if (out == nullptr) throw std::runtime_error(name + " returned no output");
  return out;
}

}  // namespace bipedkin::cli
