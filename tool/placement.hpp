// The tool's commands over the C library's placement calls: the state's
// coordinates by name.
#pragma once

#include <string>
#include <vector>

#include "format.hpp"

namespace bipedkin::cli {

// coordinates [NAME...]: the table of the state's 44 elements (index into
// x, the host's x(k), name, meaning), or the rows of the names given.
int coordinates(const std::vector<std::string>& names, Format format);

}  // namespace bipedkin::cli
