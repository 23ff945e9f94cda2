// The state's coordinates by name, through the C library and the tool.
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

}  // namespace
}  // namespace bipedkin::testing
