// bipedkin export mjcf|urdf --inertias FILE -o PATH: the model with the
// inertial parameters of FILE, as MJCF or URDF (inertias/export.hpp).
#pragma once

#include <string>
#include <vector>

namespace bipedkin::cli {

// The arguments after "export". A malformed command throws UsageError; a
// file of parameters that is refused, or an output that cannot be written,
// std::runtime_error with the reason.
int export_model(const std::vector<std::string>& args);

}  // namespace bipedkin::cli
