// The tool's commands over the C library's placement calls: the state's
// coordinates by name, states onto the constraints, and foot placement.
#pragma once

#include <string>
#include <vector>

#include "format.hpp"

namespace bipedkin::cli {

// coordinates [NAME...]: the table of the state's 44 elements (index into
// x, the host's x(k), name, meaning), or the rows of the names given.
int coordinates(const std::vector<std::string>& names, Format format);

// project [STATE], or project @FILE with batch: each state onto the
// model's constraints (bipedkin_project), printed as eval prints a result.
int project(const std::vector<std::string>& args, bool batch, Format format);

// stance-ik BASE LEFT RIGHT [SEED]: the coordinates that place the toe
// soles (bipedkin_stance_ik). Exit status 3 where a leg is not placed (its
// least-squares pose is printed).
int stance_ik(const std::vector<std::string>& args, Format format);

}  // namespace bipedkin::cli
