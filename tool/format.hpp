// Printing a result matrix.
#pragma once

#include <string>
#include <vector>

namespace bipedkin::cli {

enum class Format { pretty, raw, json };

struct Matrix {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<double> values;  // column-major
};

// The text of a result. pretty: a titled, aligned table; raw: every element
// column-major, one per line, %.17g; json: {"name", "state", "rows", "cols",
// "value": [[row], ...]} on one line.
std::string formatted(Format format, const std::string& name, const std::string& state, const Matrix& m);

}  // namespace bipedkin::cli
