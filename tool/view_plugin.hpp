// The view command's plug-in: bipedkin_view.so, next to the tool, holds the
// motion viewer's page and what fills it (view.cpp), the one part of the
// tool that evaluates through the C library. The tool opens it when view is
// asked, so that the tool itself links nothing of the kernel library: it
// builds, and runs the deliverables it finds, before the library is built.
#pragma once

#include <cstddef>
#include <string>

namespace bipedkin::cli {

// What the plug-in exports, as the object named below: view.hpp's two
// functions.
struct ViewPlugin {
  bool (*have_template)();
  std::string (*page)(const double* x, std::size_t n, double dt);
};

inline constexpr const char* view_plugin_file = "bipedkin_view.so";
inline constexpr const char* view_plugin_symbol = "bipedkin_view_plugin";

}  // namespace bipedkin::cli
