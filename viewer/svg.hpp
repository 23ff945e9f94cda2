// Small pieces every SVG picture of the project writes: numbers, text, and
// the spacing of an axis's ticks.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace bipedkin::viewer::svg {

// v as printf's format writes it (one conversion of a double).
inline std::string number(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// Text for an element or an attribute's value: markup characters escaped,
// control characters shown as '?'.
inline std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    }
  }
  return out;
}

// A tick spacing of 1, 2 or 5 times a power of ten that gives about
// `ticks` ticks over range (positive).
inline double tick_step(double range, double ticks = 8.0) {
  const double raw = range / ticks;
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * decade >= raw) return m * decade;
  }
  return 10.0 * decade;
}

// A tick's label: v to three significant digits, with the rounding error
// of v = k * step shown as the 0 it stands for.
inline std::string tick_label(double v, double step) { return number("%.3g", std::abs(v) < step / 2 ? 0.0 : v); }

}  // namespace bipedkin::viewer::svg
