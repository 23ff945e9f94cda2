// The viewer's C++ interface as the Python module calls it: a motion's
// options checked first, the output path next, and the page (thinned past
// its limit) written only then.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "viewer/motion.hpp"
#include "viewer/output_file.hpp"

namespace bipedkin::testing {
namespace {

using viewer::MotionOptions;

std::filesystem::path scratch(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("bipedkin_viewer_" + std::to_string(::getpid()) + "_" + name);
}

// What cannot be drawn is refused, naming what is wrong.
TEST(Viewer, RefusesAMotionItCannotDraw) {
  struct Case {
    std::size_t n;
    void (*change)(MotionOptions&, const std::vector<std::vector<double>>&);
    const char* error;
  };
  // The values the cases' options view: increasing, repeated and
  // not-finite times, two times, 29 inputs, 12 wrench values.
  const std::vector<std::vector<double>> values = {{0, 1, 2}, {0, 1, 1}, {0, NAN, 2}, {0, 1}, std::vector<double>(29),
                                                   std::vector<double>(12)};
  const Case cases[] = {
      {0, [](MotionOptions&, const auto&) {}, "view: a motion needs at least one state"},
      {3, [](MotionOptions& o, const auto&) { o.dt = 0; }, "view: dt must be a positive finite number of seconds, got 0"},
      {3, [](MotionOptions& o, const auto&) { o.dt = INFINITY; }, "got inf"},
      {3, [](MotionOptions& o, const auto& v) { o.times = v[3]; }, "view: times holds 2 numbers; 3 states need 3 (1 a state)"},
      {3, [](MotionOptions& o, const auto& v) { o.times = v[1]; }, "view: the time of state 3 (1 s) is not after state 2's (1 s)"},
      {3, [](MotionOptions& o, const auto& v) { o.times = v[2]; }, "view: the time of state 2 is nan, not finite"},
      {3, [](MotionOptions& o, const auto& v) { o.inputs = v[4]; }, "view: inputs holds 29 numbers; 3 states need 30 (10 a state)"},
      {3, [](MotionOptions& o, const auto& v) { o.wrenches[1] = v[5]; },
       "view: the right foot's wrenches holds 12 numbers; 3 states need 18 (6 a state)"},
      {3, [](MotionOptions& o, const auto&) { o.max_states = 0; }, "max_states must be 1 or more"},
  };
  for (const Case& c : cases) {
    MotionOptions options;
    c.change(options, values);
    try {
      viewer::check_motion(c.n, options);
      ADD_FAILURE() << "accepted: " << c.error;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  const std::vector<double> inputs(30), wrenches(18);
  MotionOptions good;
  good.times = values[0];
  good.inputs = inputs;
  good.wrenches = {wrenches, wrenches};
  EXPECT_NO_THROW(viewer::check_motion(3, good));
}

// write_motion_page refuses a motion it cannot draw before it opens the
// path, and a path it cannot write before it evaluates anything; otherwise
// the file holds motion_page's page, and it says what it kept.
TEST(Viewer, WritesAPageOnlyWhereItCanAndSaysWhatItKept) {
  if (!viewer::have_page()) GTEST_SKIP() << "this build has no viewer page (libjs-three)";
  const auto page = scratch("page.html");
  std::filesystem::remove(page);
  std::vector<double> x(5 * 44, 0.0);
  for (std::size_t k = 0; k < 5; ++k) x[k * 44 + 9] = 0.1 * static_cast<double>(k);

  MotionOptions backwards;
  backwards.dt = -1;
  EXPECT_THROW(viewer::write_motion_page(page.string(), x.data(), 5, backwards), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(page));
  try {
    viewer::write_motion_page("/nonexistent/dir/page.html", x.data(), 5);
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const viewer::OutputFile::Refused& e) {
    EXPECT_EQ(e.error, ENOENT);
    EXPECT_EQ(std::string(e.what()), "cannot write '/nonexistent/dir/page.html': No such file or directory");
  }

  for (const std::size_t most : {std::size_t{5}, std::size_t{2}}) {
    MotionOptions options;
    options.title = "five states";
    options.max_states = most;
    const viewer::Written written = viewer::write_motion_page(page.string(), x.data(), 5, options);
    std::ifstream in(page);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, viewer::motion_page(x.data(), 5, options));
    EXPECT_EQ(written.bytes, text.size());
    EXPECT_EQ(written.every, most == 5 ? 1u : 3u);
    EXPECT_EQ(written.note, most == 5 ? "" : "the motion has 5 states, more than a page holds (2): the page keeps "
                                             "one state in 3, 2 states");
  }
  std::filesystem::remove(page);
}

}  // namespace
}  // namespace bipedkin::testing
