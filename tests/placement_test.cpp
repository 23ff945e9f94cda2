// The state's coordinates by name and states onto the constraints,
// through the C library and the tool.
#include <gtest/gtest.h>

#include <bipedkin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "support/clibrary.hpp"
#include "support/tool.hpp"

namespace bipedkin::testing {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr std::size_t Q = BIPEDKIN_COORDINATES;

// ---------------------------------------------------------------------------
// The state by name

TEST(Coordinates, EveryNameRoundTripsAndUnknownOnesAreRefused) {
  const char* const joints[] = {"mount", "hip_abduction", "hip_rotation", "hip_flexion", "knee", "shin", "ankle", "toe"};
  std::vector<std::string> expected = {"base_x", "base_y", "base_z", "base_rx", "base_ry", "base_rz"};
  for (const char* side : {"_l", "_r"}) {
    for (const char* joint : joints) expected.push_back(std::string(joint) + side);
  }
  for (std::size_t i = 0; i < Q; ++i) expected.push_back("dq_" + expected[i]);
  ASSERT_EQ(expected.size(), std::size_t{BIPEDKIN_STATE_SIZE});
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_NE(bipedkin_coordinate_name(i), nullptr);
    EXPECT_EQ(bipedkin_coordinate_name(i), expected[i]);
    std::size_t index = 99;
    EXPECT_EQ(bipedkin_coordinate(expected[i].c_str(), &index), BIPEDKIN_OK);
    EXPECT_EQ(index, i);
  }
  EXPECT_EQ(bipedkin_coordinate_name(BIPEDKIN_STATE_SIZE), nullptr);
  EXPECT_STREQ(bipedkin_last_error(), "no coordinate at index 44 (the state's indices are 0 to 43)");

  const struct {
    const char* name;
    const char* message;
  } unknown[] = {
      {"knee", "no coordinate named 'knee' (the closest are knee_l, knee_r, toe_l)"},
      {"dq_kne_l", "no coordinate named 'dq_kne_l' (the closest are dq_knee_l, dq_toe_l, dq_knee_r)"},
      {"Base_X", "no coordinate named 'Base_X' (the closest are base_x, base_y, base_z)"},
      {"", "no coordinate named '' (the closest are toe_l, toe_r, base_x)"},
  };
  for (const auto& c : unknown) {
    std::size_t index = 0;
    EXPECT_EQ(bipedkin_coordinate(c.name, &index), BIPEDKIN_UNKNOWN_NAME);
    EXPECT_EQ(index, std::size_t{BIPEDKIN_STATE_SIZE});
    EXPECT_STREQ(bipedkin_last_error(), c.message);
  }
  std::size_t index;
  EXPECT_EQ(bipedkin_coordinate(nullptr, &index), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_EQ(bipedkin_coordinate("knee_l", nullptr), BIPEDKIN_INVALID_ARGUMENT);
}

// ---------------------------------------------------------------------------
// States onto the constraints

TEST(Project, SatisfiesTheConstraintsExactlyAndTouchesNothingElse) {
  const std::size_t n = 200;
  std::mt19937_64 rng(4);
  std::vector<double> x = random_states(rng, n, 3.0);
  x[10] = nan;   // a knee
  x[22 + 18] = -inf;  // a knee's rate
  x[44 + 10] = -0.0;
  std::vector<double> out(x.size());
  ASSERT_EQ(bipedkin_project(x.data(), n, out.data()), BIPEDKIN_OK);

  // The model's own constraint Jacobians, C q = 0 and C dq = 0, exactly.
  std::vector<double> rigid(4 * Q), linkage(2 * Q), home(BIPEDKIN_STATE_SIZE);
  ASSERT_EQ(bipedkin_eval(find("constraint_jac_rigid_mex"), home.data(), rigid.data(), BIPEDKIN_ZERO_FILL), BIPEDKIN_OK);
  ASSERT_EQ(bipedkin_eval(find("constraint_jac_linkage_mex"), home.data(), linkage.data(), BIPEDKIN_ZERO_FILL),
            BIPEDKIN_OK);
  const std::size_t held[] = {6, 11, 14, 19}, knees[] = {10, 18};
  for (std::size_t s = 0; s < n; ++s) {
    const double* y = &out[44 * s];
    const double* before = &x[44 * s];
    for (const std::size_t offset : {std::size_t{0}, Q}) {
      // The rows of C over the coordinates they hold (a finite knee's).
      const auto row = [&](const std::vector<double>& C, std::size_t rows, std::size_t r) {
        double c = 0.0;
        for (std::size_t k = 0; k < Q; ++k) {
          if (C[r + rows * k] != 0.0) c += C[r + rows * k] * y[offset + k];
        }
        return c;
      };
      for (std::size_t r = 0; r < 4; ++r) EXPECT_EQ(row(rigid, 4, r), 0.0);
      for (std::size_t r = 0; r < 2; ++r) {
        if (std::isfinite(before[offset + knees[r]])) {
          EXPECT_EQ(row(linkage, 2, r), 0.0);
        }
      }
      // The knee kept, the ankle its opposite (NaN and infinities too).
      for (const std::size_t k : knees) {
        EXPECT_EQ(std::memcmp(&y[offset + k], &before[offset + k], sizeof(double)), 0);
        EXPECT_TRUE(y[offset + k + 2] == -y[offset + k] || std::isnan(y[offset + k + 2]));
      }
    }
    // Everything else as it was, bit for bit.
    for (std::size_t k = 0; k < 44; ++k) {
      const std::size_t c = k % Q;
      if (std::find(std::begin(held), std::end(held), c) != std::end(held) || c == 12 || c == 20) continue;
      EXPECT_EQ(std::memcmp(&y[k], &before[k], sizeof(double)), 0) << "state " << s << ", element " << k;
    }
  }
  EXPECT_EQ(out[44 + 12], 0.0);  // -(-0.0) as 0 - knee: +0
  EXPECT_FALSE(std::signbit(out[44 + 12]));

  // Idempotent, and the same in place.
  std::vector<double> twice(x.size()), in_place = x;
  ASSERT_EQ(bipedkin_project(out.data(), n, twice.data()), BIPEDKIN_OK);
  ASSERT_EQ(bipedkin_project(in_place.data(), n, in_place.data()), BIPEDKIN_OK);
  EXPECT_EQ(std::memcmp(twice.data(), out.data(), out.size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(in_place.data(), out.data(), out.size() * sizeof(double)), 0);

  EXPECT_EQ(bipedkin_project(x.data(), n, x.data() + 1), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_STREQ(bipedkin_last_error(), "the output overlaps the states without being them");
  EXPECT_EQ(bipedkin_project(nullptr, 1, out.data()), BIPEDKIN_INVALID_ARGUMENT);
  EXPECT_EQ(bipedkin_project(x.data(), SIZE_MAX / 8, out.data()), BIPEDKIN_INVALID_ARGUMENT);
}

// ---------------------------------------------------------------------------
// The tool

TEST(PlacementTool, ListsTheCoordinates) {
  const ToolRun table = run_tool("coordinates");
  EXPECT_EQ(table.status, 0);
  EXPECT_NE(table.out.find("   10  x(11)  knee_l             left knee angle\n"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("   43  x(44)  dq_toe_r           rate of toe_r\n"), std::string::npos) << table.out;
  const ToolRun misspelt = run_tool("coordinates hip_flex_l");
  EXPECT_EQ(misspelt.status, 64);
  EXPECT_NE(misspelt.err.find("the closest are hip_flexion_l"), std::string::npos) << misspelt.err;
}

TEST(PlacementTool, Projects) {
  std::string state;
  for (int k = 1; k <= 44; ++k) {
    if (k > 1) state += ',';
    state += std::to_string(k);
  }
  const ToolRun projected = run_tool("project " + state + " --format raw");
  EXPECT_EQ(projected.status, 0) << projected.err;
  std::string want;
  for (int k = 1; k <= 44; ++k) {
    const int c = (k - 1) % 22 + 1;
    const int v = c == 7 || c == 12 || c == 15 || c == 20 ? 0 : c == 13 || c == 21 ? -(k - 2) : k;
    want += std::to_string(v) + "\n";
  }
  EXPECT_EQ(projected.out, want);
}

}  // namespace
}  // namespace bipedkin::testing
