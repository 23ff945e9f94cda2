// The inertial parameters' file: what it accepts, every refusal (each
// naming the source, the body and the field), the shipped examples; and the
// export: the URDF's joint origins put every frame where the robot's
// geometry has it at home (the MJCF is loaded in MuJoCo by
// dynamics_mujoco_test.cpp), and the tool's export command.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "inertias/export.hpp"
#include "inertias/inertias.hpp"
#include "support/dynamics.hpp"
#include "support/geometry.hpp"
#include "support/tool.hpp"

namespace bipedkin::testing {
namespace {

using nlohmann::json;

// BIPEDKIN_SOURCE_DIR must expand to a string literal so the two literals join at compile time;
// the tests read the shipped example from the source tree, and every case below starts from it.
const std::string example_path = BIPEDKIN_SOURCE_DIR "/data/inertias/example.json";

// Reads the whole file through its stream buffer in one go, byte for byte, without checking that
// it opened.
std::string file_text(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Parsed anew on each call, so every edit works on a fresh copy and no case leaks into another.
json example_json() { return json::parse(file_text(example_path)); }

// The example changed by f, as text.
template <class F>
std::string changed(F&& f) {
  // Edits go through the parsed JSON and are serialised again with dump, so this cannot produce
  // repeated keys, broken syntax or non-finite literals; those cases use edited() on the raw text
  // instead.
  json j = example_json();
  f(j);
  return j.dump();
}

// The example's text with its first `from` replaced by `to`.
std::string edited(const std::string& from, const std::string& to) {
  // Textual surgery on the file as shipped: `from` must match the example's text exactly, and only
  // its first occurrence is replaced.
  std::string text = file_text(example_path);
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// One expected refusal. An empty body or field means the error must carry an empty one; `says`
// need only appear somewhere in the message.
struct Refusal {
  const char* what;
  std::string text;
  const char* body;
  const char* field;
  const char* says;  // a part of the message
};

TEST(Inertias, EveryRefusalNamesTheSourceTheBodyAndTheField) {
  // Copied character for character from the example so that edited() finds it; writing it twice
  // gives the bodies object the same key twice.
  const std::string knee = R"("knee_l": {"mass": 0.8, "com": [0.03, 0.01, 0.0], "inertia": [0.001, 0.0012, 0.0015, 0.0001, 0.0, 0.0]},)";
  // The numbers in some rows are chosen to fail by a known margin. The PSD row's xx/yy block has
  // eigenvalues 0.1 ± 0.2, one of them negative. In the first triangle row, 0.1 + 0.1 falls short
  // of 0.2000000001 by 1e-10, well past the 1e-12 allowance. In the turned row, the block [[0.15,
  // 0.06], [0.06, 0.15]] has principal moments 0.21 and 0.09, and 0.09 + 0.1 = 0.19 < 0.21.
  const Refusal table[] = {
      {"malformed JSON", edited("\"bodies\": {", "\"bodies\": {{"), "", "", "malformed JSON: parse error at line 3, column"},
      {"not an object", "[1, 2, 3]", "", "", "holds an array, not an object"},
      {"an unknown key", changed([](json& j) { j["gravty"] = j["gravity"]; }), "", "gravty", "unknown key"},
      {"a repeated key", edited("\"gravity\": [0, 0, -9.81],", "\"gravity\": [0, 0, -9.81], \"gravity\": [0, 0, -1],"), "",
       "gravity", "given twice"},
      {"no bodies", changed([](json& j) { j.erase("bodies"); }), "", "bodies", "missing"},
      {"bodies not an object", changed([](json& j) { j["bodies"] = 3; }), "", "bodies", "expected an object"},
      {"a missing body", changed([](json& j) { j["bodies"].erase("toe_r"); }), "toe_r", "", "missing"},
      {"a repeated body", edited(knee, knee + knee), "knee_l", "", "given twice"},
      {"an unknown body", changed([](json& j) { j["bodies"]["knee_x"] = j["bodies"]["knee_l"]; }), "knee_x", "", "no such body"},
      {"a body not an object", changed([](json& j) { j["bodies"]["shin_l"] = json::array(); }), "shin_l", "", "expected an object"},
      {"a misspelt field", changed([](json& j) { j["bodies"]["knee_l"]["masss"] = 1.0; }), "knee_l", "masss", "unknown field"},
      {"a repeated field", edited(R"("knee_l": {"mass": 0.8,)", R"("knee_l": {"mass": 0.8, "mass": 0.9,)"), "knee_l", "mass",
       "given twice"},
      {"a missing field", changed([](json& j) { j["bodies"]["ankle_r"].erase("com"); }), "ankle_r", "com", "missing"},
      {"a short com", changed([](json& j) { j["bodies"]["base"]["com"] = {0.0, 0.0}; }), "base", "com", "expected 3 numbers, got 2"},
      {"a long inertia", changed([](json& j) { j["bodies"]["toe_l"]["inertia"].push_back(0.0); }), "toe_l", "inertia",
       "expected 6 numbers, got 7"},
      {"a com not an array", changed([](json& j) { j["bodies"]["toe_l"]["com"] = 0.1; }), "toe_l", "com", "expected an array"},
      {"a string for a number", changed([](json& j) { j["bodies"]["knee_r"]["mass"] = "0.8"; }), "knee_r", "mass",
       "expected a number, got a string"},
      {"a boolean in an array", changed([](json& j) { j["bodies"]["knee_r"]["com"][1] = true; }), "knee_r", "com",
       "expected a number, got a boolean"},
      {"a number too large to be finite", edited(R"("mass": 0.8,)", R"("mass": 1e999,)"), "knee_l", "mass", "not finite"},
      {"a negative mass", changed([](json& j) { j["bodies"]["hip_rotation_l"]["mass"] = -1.3; }), "hip_rotation_l", "mass",
       "negative mass -1.3"},
      {"an inertia not positive semidefinite", changed([](json& j) { j["bodies"]["base"]["inertia"] = {0.1, 0.1, 0.1, 0.2, 0.0, 0.0}; }),
       "base", "inertia", "not positive semidefinite"},
      {"principal moments that break the triangle inequality",
       changed([](json& j) { j["bodies"]["mount_r"]["inertia"] = {0.1, 0.1, 0.2000000001, 0.0, 0.0, 0.0}; }), "mount_r", "inertia",
       "triangle inequality"},
      {"the same, turned off the axes",
       changed([](json& j) { j["bodies"]["mount_r"]["inertia"] = {0.15, 0.15, 0.1, 0.06, 0.0, 0.0}; }), "mount_r", "inertia",
       "triangle inequality"},
      {"a gravity of two numbers", changed([](json& j) { j["gravity"] = {0.0, -9.81}; }), "", "gravity", "expected 3 numbers, got 2"},
      {"armature not an object", changed([](json& j) { j["armature"] = {0.1}; }), "", "armature", "expected an object"},
      {"a negative armature", changed([](json& j) { j["armature"]["knee_r"] = -0.01; }), "knee_r", "armature", "negative armature"},
      {"an armature of the base", changed([](json& j) { j["armature"]["base"] = 0.01; }), "base", "armature", "no such leg joint"},
      {"an armature of no joint", changed([](json& j) { j["armature"]["elbow_l"] = 0.01; }), "elbow_l", "armature",
       "no such leg joint"},
      {"a repeated armature", edited(R"("knee_l": 0.015,)", R"("knee_l": 0.015, "knee_l": 0.02,)"), "knee_l", "armature",
       "given twice"},
      {"a mass and centre whose products overflow", changed([](json& j) {
         // Both values are finite, but their product 1e300 · 1e10 = 1e310 exceeds the largest
         // double, so the body's first moment overflows.
         j["bodies"]["ankle_l"]["mass"] = 1e300;
         j["bodies"]["ankle_l"]["com"] = {1e10, 0.0, 0.0};
       }),
       "ankle_l", "com", "overflows"},
      {"masses whose sum overflows", changed([](json& j) {
         // 1.7e308 + 1.7e308 = 3.4e308 overflows, while each mass alone is finite. The centres are
         // zeroed so that no per-body product overflows first; the refusal then names no body.
         j["bodies"]["ankle_l"]["mass"] = 1.7e308;
         j["bodies"]["ankle_r"]["mass"] = 1.7e308;
         j["bodies"]["ankle_l"]["com"] = {0.0, 0.0, 0.0};
         j["bodies"]["ankle_r"]["com"] = {0.0, 0.0, 0.0};
       }),
       "", "mass", "total mass overflows"},
      {"no mass at all",
       changed([](json& j) {
         // Every mass is zero, so the total is zero and its inverse (see inverse_total_mass below)
         // could not be formed.
         for (auto& [name, body] : j["bodies"].items()) body["mass"] = 0;
       }),
       "", "mass", "total mass is zero"},
  };
  // Each text is parsed under the source name "params.json". Any return from parse is a failure;
  // only an inertias::Error counts as the expected refusal.
  for (const Refusal& r : table) {
    SCOPED_TRACE(r.what);
    try {
      inertias::parse(r.text, "params.json");
      ADD_FAILURE() << "accepted";
    } catch (const inertias::Error& e) {
      EXPECT_EQ(e.source, "params.json");
      EXPECT_EQ(e.body, r.body);
      EXPECT_EQ(e.field, r.field);
      const std::string message = e.what();
      // rfind with position 0 matches only at the start, so the message must begin with the source
      // followed by ": ".
      EXPECT_EQ(message.rfind("params.json: ", 0), 0u) << message;
      // With no body or field expected, only the empty e.body or e.field above is checked, and
      // nothing is looked for in the message.
      if (*r.body) {
        EXPECT_NE(message.find(std::string("body '") + r.body + "'"), std::string::npos) << message;
      }
      if (*r.field) {
        EXPECT_NE(message.find(std::string("field '") + r.field + "'"), std::string::npos) << message;
      }
      EXPECT_NE(message.find(r.says), std::string::npos) << message;
    }
  }
}

// What is read: the numbers as given, the derived ones, the defaults; a
// moment on the triangle's edge, or over it within 1e-12, passes.
TEST(Inertias, ReadsTheParametersAsGiven) {
  const model::Inertias& in = dynamics::example();
  EXPECT_EQ(in.leg(model::Side::left, 3).mass, 2.9);
  EXPECT_EQ(in.leg(model::Side::right, 3).com.z, -0.012);
  EXPECT_EQ(in.leg(model::Side::left, 3).about_com.xz, -0.0004);
  EXPECT_EQ(in.armature(model::Side::right, 7), 0.03);
  EXPECT_EQ(in.armature(model::Side::left, 0), 0.0);
  EXPECT_EQ(in.gravity.z, -9.81);
  // A sum of many decimal masses, so rounding in the order of summation is allowed for.
  EXPECT_NEAR(in.total_mass, 31.6, 1e-12);
  // Exact equality: the inverse must be computed as 1.0 / total_mass itself, not by any other
  // formula.
  EXPECT_EQ(in.inverse_total_mass, 1.0 / in.total_mass);
  // About the origin: I_c + m (|c|^2 1 - c c^T).
  const model::BodyInertia& b = in.base;
  // The expected values imply a base mass of 15 and a centre of (0.02, 0, 0.08). xx gains 15 ·
  // 0.08² = 0.096, giving 0.446, and xz loses 15 · 0.02 · 0.08 = 0.024, giving -0.009.
  EXPECT_NEAR(b.about_origin.xx, 0.35 + 15.0 * 0.08 * 0.08, 1e-15);
  EXPECT_NEAR(b.about_origin.xz, 0.015 - 15.0 * 0.02 * 0.08, 1e-15);

  // parse must accept this, or the test fails with an exception. The base's moments have 0.1 + 0.2
  // just reaching 0.3, which is on the edge. The toe's 0.2 · (1 + 5e-13) exceeds 0.1 + 0.1 by
  // 1e-13, within the 1e-12 allowance. Omitting gravity and armature exercises their defaults.
  const model::Inertias defaults = inertias::parse(changed([](json& j) {
    j.erase("gravity");
    j.erase("armature");
    j["bodies"]["base"]["inertia"] = {0.1, 0.2, 0.3, 0.0, 0.0, 0.0};
    j["bodies"]["toe_l"]["inertia"] = {0.1, 0.1, 0.2 * (1 + 5e-13), 0.0, 0.0, 0.0};
  }));
  EXPECT_EQ(defaults.gravity.z, -9.81);
  EXPECT_EQ(defaults.armature(model::Side::left, 4), 0.0);
}

TEST(Inertias, AFileIsNamedInItsMessagesAndAMissingOneIsRefused) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "bipedkin_inertias";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "bad.json").string();
  // Written through a temporary stream, which is flushed and closed at the end of this statement,
  // before read_file opens the file.
  std::ofstream(path) << changed([](json& j) { j["bodies"]["knee_l"]["mass"] = -1; });
  try {
    inertias::read_file(path);
    ADD_FAILURE() << "accepted";
  } catch (const inertias::Error& e) {
    // The file's path stands where parse's source name would, followed by the body, then the
    // field, in that order.
    EXPECT_EQ(std::string(e.what()).rfind(path + ": body 'knee_l', field 'mass': ", 0), 0u) << e.what();
  }
  // Both a path that does not exist and a directory must be refused, with the path they were given
  // as the error's source.
  for (const std::string& p : {(dir / "none.json").string(), dir.string()}) {
    try {
      inertias::read_file(p);
      ADD_FAILURE() << p << " accepted";
    } catch (const inertias::Error& e) {
      EXPECT_EQ(e.source, p);
    }
  }
}

TEST(Inertias, TheDiagonalExampleIsTheExampleWithoutItsProductsOfInertia) {
  const model::Inertias &full = dynamics::example(), &diagonal = dynamics::example_diagonal();
  EXPECT_EQ(full.total_mass, diagonal.total_mass);
  for (const model::Side side : {model::Side::left, model::Side::right}) {
    // Rows 0 to 7 of each leg: the centres and diagonal moments are shared with the full example,
    // while the products of inertia are zeroed.
    for (int row = 0; row < 8; ++row) {
      const model::BodyInertia &a = full.leg(side, row), &b = diagonal.leg(side, row);
      EXPECT_EQ(a.com.x, b.com.x);
      EXPECT_EQ(a.about_com.yy, b.about_com.yy);
      EXPECT_EQ(b.about_com.xy, 0.0);
      EXPECT_EQ(b.about_com.xz, 0.0);
      EXPECT_EQ(b.about_com.yz, 0.0);
    }
  }
}

// ---------------------------------------------------------------------------
// Export

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix product(const Matrix& a, const Matrix& b) {
  // Value-initialised to zeros, because the loop below only accumulates.
  Matrix c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

// URDF's R = Rz(yaw) Ry(pitch) Rx(roll).
Matrix from_rpy(double r, double p, double y) {
  const Matrix rx{{{1, 0, 0}, {0, std::cos(r), -std::sin(r)}, {0, std::sin(r), std::cos(r)}}};
  const Matrix ry{{{std::cos(p), 0, std::sin(p)}, {0, 1, 0}, {-std::sin(p), 0, std::cos(p)}}};
  const Matrix rz{{{std::cos(y), -std::sin(y), 0}, {std::sin(y), std::cos(y), 0}, {0, 0, 1}}};
  // Order matters because rotations do not commute: roll is applied first, then pitch, then yaw.
  return product(rz, product(ry, rx));
}

// Rebuilds every frame by chaining the URDF joint origins from the base. A child's rotation is the
// parent's rotation times the origin's rpy, and its position is the parent's position plus the
// parent's rotation applied to xyz.
TEST(Export, UrdfJointsPutEveryLinkFrameAtItsSiteAtHome) {
  const std::string urdf = inertias::urdf(dynamics::example());
  // Matches only continuous joints whose elements come in exactly this order (parent, child,
  // origin, axis) with nothing between them.
  const std::regex joint(
      R"re(<joint name="(\w+)" type="continuous">\s*<parent link="(\w+)"/>\s*<child link="\w+"/>\s*<origin xyz="(\S+) (\S+) (\S+)" rpy="(\S+) (\S+) (\S+)"/>\s*<axis xyz="(\S+) (\S+) (\S+)"/>)re");
  struct Frame {
    Matrix r;
    std::array<double, 3> p;
  };
  // The base frame is the world frame at home: identity rotation at the origin.
  std::map<std::string, Frame> frames{{"base", {Matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}}}};
  int count = 0;
  for (auto m = std::sregex_iterator(urdf.begin(), urdf.end(), joint); m != std::sregex_iterator(); ++m, ++count) {
    const std::string name = (*m)[1], parent = (*m)[2];
    // at() throws for a parent not yet seen, so the URDF must list every joint after the joint
    // that places its parent.
    const Frame& up = frames.at(parent);
    const std::array<double, 3> xyz{std::stod((*m)[3]), std::stod((*m)[4]), std::stod((*m)[5])};
    Frame f{product(up.r, from_rpy(std::stod((*m)[6]), std::stod((*m)[7]), std::stod((*m)[8]))), up.p};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) f.p[i] += up.r[i][k] * xyz[k];
    frames[name] = f;
    // The site's frame at home, from the tests' own geometry.
    const char side = name.back();
    const std::string site = name.substr(0, name.size() - 2);
    const geometry::Point home = geometry::home_point(site, side);
    const geometry::Axes& axes = geometry::frame_axes(site);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(f.p[i], home[i], 1e-15) << name;
      // Column j of the rotation must be the site's axis j expressed in the world; the tolerance
      // is 1e-15, so rounding is all the test allows.
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(f.r[i][j], axes[j][i], 1e-15) << name;
    }
    // Its axis, in its own frame, is the joint's axis at home.
    const int i = geometry::site_index(site);
    for (int k = 0; k < 3; ++k) {
      double world = 0.0;
      for (int j = 0; j < 3; ++j) world += f.r[k][j] * std::stod((*m)[9 + j]);
      // Compared with left_leg's axis for both sides, so each right-leg axis at home must equal
      // the left leg's in world coordinates.
      EXPECT_NEAR(world, geometry::left_leg[i].axis[k], 1e-15) << name;
    }
  }
  // 16 joints are matched in all, which also catches joints the regex silently skipped.
  EXPECT_EQ(count, 16);
}

TEST(Export, TheToolWritesTheModelAndRefusesBadParametersBeforeWritingAnything) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "bipedkin_export";
  std::filesystem::create_directories(dir);
  for (const std::string format : {"mjcf", "urdf"}) {
    const std::string out = (dir / ("robot." + format)).string();
    const ToolRun run = run_tool("export " + format + " --inertias " + example_path + " -o " + out);
    EXPECT_EQ(run.status, 0) << run.err;
    const model::Inertias& in = dynamics::example();
    // The tool's file must equal, byte for byte, what the in-process exporter returns for the same
    // parameters.
    EXPECT_EQ(file_text(out), format == "mjcf" ? inertias::mjcf(in) : inertias::urdf(in));
  }
  const std::string bad = (dir / "bad.json").string(), out = (dir / "not_written.xml").string();
  // An inertia of two numbers. The refusal must come with status 1, the file's path, the body and
  // the field, and no output file may exist afterwards.
  std::ofstream(bad) << changed([](json& j) { j["bodies"]["toe_r"]["inertia"] = {1.0, 1.0}; });
  const ToolRun refused = run_tool("export mjcf --inertias " + bad + " -o " + out);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(bad + ": body 'toe_r', field 'inertia': expected 6 numbers, got 2"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  // Missing arguments, an unknown format and an extra flag are usage errors with status 64. Even
  // where an --inertias file is named, they must not be reported as refused parameters with status
  // 1.
  for (const std::string usage : {"export", "export sdf --inertias x -o y", "export mjcf -o y", "export urdf --inertias x",
                                  "export mjcf --inertias x -o y --fast"}) {
    EXPECT_EQ(run_tool(usage).status, 64) << usage;
  }
}

}  // namespace
}  // namespace bipedkin::testing
