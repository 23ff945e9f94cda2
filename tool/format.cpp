/*
 * Turns a column-major result matrix into one of three text layouts. The raw and json layouts
 * print with %.17g, enough digits for a double to read back exactly. The json layout writes NaN
 * and the infinities as quoted strings, because JSON numbers cannot hold them, and it escapes the
 * name and the state. The pretty layout formats every cell with %.6g first, then right-aligns all
 * columns to the widest cell plus two spaces.
 */
#include "format.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bipedkin::cli {
namespace {

std::string number(const char* fmt, double v) {
  // 64 bytes is ample for one double under %.17g or %.6g, with its newline.
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::string pretty_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  // -0.0 compares equal to 0.0, so both print as "0" and never as "-0".
  if (v == 0.0) return "0";  // and -0
  return number("%.6g", v);
}

std::string json_number(double v) {
  if (std::isnan(v)) return "\"NaN\"";
  if (std::isinf(v)) return v > 0 ? "\"Inf\"" : "\"-Inf\"";
  return number("%.17g", v);
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string formatted(Format format, const std::string& name, const std::string& state, const Matrix& m) {
  // Column-major: in a 2x3 matrix, element (i, j) sits at i + 2j, so (1, 2) is values[5].
  auto at = [&](std::size_t i, std::size_t j) { return m.values[i + j * m.rows]; };
  std::string out;
  switch (format) {
    case Format::raw:
      for (double v : m.values) out += number("%.17g\n", v);
      break;
    case Format::json: {
      std::string s = "{\"name\": " + json_string(name) + ", \"state\": " + json_string(state) +
                      ", \"rows\": " + std::to_string(m.rows) + ", \"cols\": " + std::to_string(m.cols) +
                      ", \"value\": [";
      for (std::size_t i = 0; i < m.rows; ++i) {
        s += i == 0 ? "[" : ", [";
        for (std::size_t j = 0; j < m.cols; ++j) s += (j == 0 ? "" : ", ") + json_number(at(i, j));
        s += "]";
      }
      out = s + "]}\n";
      break;
    }
    case Format::pretty: {
      out = name + " at " + state + ": " + std::to_string(m.rows) + "x" + std::to_string(m.cols) + " double\n";
      std::vector<std::string> cells(m.values.size());
      // Starts at 1, so a matrix with no elements still has a defined width.
      std::size_t width = 1;
      for (std::size_t k = 0; k < m.values.size(); ++k) {
        cells[k] = pretty_number(m.values[k]);
        width = std::max(width, cells[k].size());
      }
      for (std::size_t i = 0; i < m.rows; ++i) {
        std::string line;
        for (std::size_t j = 0; j < m.cols; ++j) {
          const std::string& c = cells[i + j * m.rows];
          // With width 4, the cell "0.5" gets 4 + 2 - 3 = 3 spaces in front of it.
          line += std::string(width + 2 - c.size(), ' ') + c;
        }
        out += line + "\n";
      }
      break;
    }
  }
  return out;
}

}  // namespace bipedkin::cli
