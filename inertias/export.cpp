/*
 * Writes the biped and its inertial parameters as MJCF and URDF text by walking each leg's joint
 * table row by row. placement gives each body's offset and orientation from its parent, built from
 * home points and the leg table. quaternion and roll_pitch_yaw turn that orientation into each
 * format's own rotation form, and number prints the shortest decimal that reads back as the same
 * value. mjcf nests one body inside another per row and ends with a toe-sole site; urdf lists
 * links and joints flat, each joint naming the previous row as its parent.
 */
#include "inertias/export.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "inertias/inertias.hpp"
#include "model/leg.hpp"

namespace bipedkin::inertias {

namespace {

using model::Columns;
using model::Side;
using model::Vector;

// The shortest decimal that reads back as the same double.
std::string number(double v) {
  if (v == 0.0) return "0";  // and -0
  char buffer[32];
  // Without a precision, to_chars gives the shortest form that reads back as the same double,
  // which is well within 32 characters.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
  (void)error;
  return std::string(buffer, end);
}

template <class V>
std::string numbers(const V& v) {
  // Space-separated, the form XML vector attributes take.
  return number(v.x) + " " + number(v.y) + " " + number(v.z);
}

Vector home_point(Side side, model::Site site) {
  // Maps the runtime side onto the templated home_point.
  return side == Side::left ? model::home_point<Side::left>(site) : model::home_point<Side::right>(site);
}

// Where a leg body's frame is in its parent's at home: the body before it
// on the leg, or the base (whose frame is the base frame).
struct Placement {
  Vector position;
  Columns orientation;  // its axes in the parent's coordinates
};
// Row 0's parent is the base, with base_axes and origin zero. Every other row's parent is the
// previous row, using its orientation and home point. The position is the offset between the two
// home points passed through model::in_frame with the parent's axes.
Placement placement(Side side, int row) {
  const Columns parent = row == 0 ? model::base_axes : model::leg[row - 1].orientation;
  const Vector from = row == 0 ? Vector{0.0, 0.0, 0.0} : home_point(side, model::site_of_row(row - 1));
  return {model::in_frame(parent, home_point(side, model::site_of_row(row)) - from),
          model::relative(parent, model::leg[row].orientation)};
}

Vector axis_of(model::TurnAxis a) {
  return a == model::TurnAxis::x ? Vector{1.0, 0.0, 0.0} : a == model::TurnAxis::y ? Vector{0.0, 1.0, 0.0} : Vector{0.0, 0.0, 1.0};
}

// The element (i, j) of the rotation whose columns are c.
double element(const Columns& c, int i, int j) {
  // The columns are the rotated axes, so element (i, j) is component i of column j.
  const Vector& column = c[static_cast<std::size_t>(j)];
  return i == 0 ? column.x : i == 1 ? column.y : column.z;
}

// The unit quaternion (w, x, y, z) of a rotation, by the largest of its
// four diagonal combinations (exact for the leg's signed permutations up to
// the square root of a half).
std::string quaternion(const Columns& c) {
  const double m00 = element(c, 0, 0), m11 = element(c, 1, 1), m22 = element(c, 2, 2);
  const double trace = m00 + m11 + m22;
  double w, x, y, z;
  // Picks the largest of the trace and the three diagonal entries so that s is as large as it can
  // be. Example: the identity has trace 3 and s = 4, giving "1 0 0 0". A half turn about z has
  // diagonal (-1, -1, 1) and uses the last branch with s = 4, giving "0 0 0 1".
  if (trace >= m00 && trace >= m11 && trace >= m22) {
    const double s = std::sqrt(1.0 + trace) * 2.0;
    w = s / 4.0;
    x = (element(c, 2, 1) - element(c, 1, 2)) / s;
    y = (element(c, 0, 2) - element(c, 2, 0)) / s;
    z = (element(c, 1, 0) - element(c, 0, 1)) / s;
  } else if (m00 >= m11 && m00 >= m22) {
    const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
    w = (element(c, 2, 1) - element(c, 1, 2)) / s;
    x = s / 4.0;
    y = (element(c, 0, 1) + element(c, 1, 0)) / s;
    z = (element(c, 0, 2) + element(c, 2, 0)) / s;
  } else if (m11 >= m22) {
    const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
    w = (element(c, 0, 2) - element(c, 2, 0)) / s;
    x = (element(c, 0, 1) + element(c, 1, 0)) / s;
    y = s / 4.0;
    z = (element(c, 1, 2) + element(c, 2, 1)) / s;
  } else {
    const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
    w = (element(c, 1, 0) - element(c, 0, 1)) / s;
    x = (element(c, 0, 2) + element(c, 2, 0)) / s;
    y = (element(c, 1, 2) + element(c, 2, 1)) / s;
    z = s / 4.0;
  }
  return number(w) + " " + number(x) + " " + number(y) + " " + number(z);
}

// URDF's fixed-axis roll, pitch and yaw of a rotation: R = Rz(yaw) Ry(pitch) Rx(roll).
std::string roll_pitch_yaw(const Columns& c) {
  // In that product, element (2, 0) is minus the sine of pitch.
  const double r20 = element(c, 2, 0);
  double roll, pitch, yaw;
  // At a quarter-turn pitch, roll and yaw cannot be told apart, so roll is set to 0 and yaw takes
  // the whole turn from elements (0, 1) and (1, 1).
  if (std::abs(r20) >= 1.0) {  // pitch of a quarter turn: roll and yaw turn about one axis
    pitch = r20 < 0.0 ? M_PI / 2.0 : -M_PI / 2.0;
    roll = 0.0;
    yaw = std::atan2(-element(c, 0, 1), element(c, 1, 1));
  } else {
    // Example: the identity gives pitch 0, roll 0 and yaw 0.
    pitch = std::atan2(-r20, std::hypot(element(c, 0, 0), element(c, 1, 0)));
    roll = std::atan2(element(c, 2, 1), element(c, 2, 2));
    yaw = std::atan2(element(c, 1, 0), element(c, 0, 0));
  }
  return number(roll) + " " + number(pitch) + " " + number(yaw);
}

// The off-diagonal terms are compared exactly with zero, so any nonzero value selects fullinertia.
bool diagonal(const model::Symmetric& s) { return s.xy == 0.0 && s.xz == 0.0 && s.yz == 0.0; }

// An inertia given diagonal stays exactly as given: MuJoCo diagonalizes a
// full one itself.
std::string mjcf_inertial(const model::BodyInertia& b) {
  const model::Symmetric& i = b.about_com;
  std::string s = "<inertial pos=\"" + numbers(b.com) + "\" mass=\"" + number(b.mass) + "\" ";
  if (diagonal(i)) {
    s += "diaginertia=\"" + number(i.xx) + " " + number(i.yy) + " " + number(i.zz) + "\"/>";
  } else {
    s += "fullinertia=\"" + number(i.xx) + " " + number(i.yy) + " " + number(i.zz) + " " + number(i.xy) + " " +
         number(i.xz) + " " + number(i.yz) + "\"/>";
  }
  return s;
}

// Two spaces per nesting level.
std::string indent(int depth) { return std::string(static_cast<std::size_t>(2 * depth), ' '); }

// Each row's body is written inside the previous row's, one level deeper, and the recursion ends
// at the last row with the toe-sole site. The closing tag comes after the children, so the nesting
// matches.
void mjcf_leg(std::string& out, const model::Inertias& in, Side side, int row, int depth) {
  const Placement p = placement(side, row);
  const std::string name = joint_name(side, row);
  out += indent(depth) + "<body name=\"" + name + "\" pos=\"" + numbers(p.position) + "\" quat=\"" +
         quaternion(p.orientation) + "\">\n";
  out += indent(depth + 1) + "<joint name=\"" + name + "\" type=\"hinge\" axis=\"" +
         numbers(axis_of(model::leg[row].axis)) + "\"";
  // An armature attribute is written only when the armature is nonzero.
  if (in.armature(side, row) != 0.0) out += " armature=\"" + number(in.armature(side, row)) + "\"";
  out += "/>\n";
  out += indent(depth + 1) + mjcf_inertial(in.leg(side, row)) + "\n";
  if (row + 1 < model::joint_count) {
    mjcf_leg(out, in, side, row + 1, depth + 1);
  } else {
    // The toe sole, a point of the toe.
    const Vector sole = model::in_frame(model::leg[row].orientation,
                                        home_point(side, model::Site::toe_sole) - home_point(side, model::Site::toe));
    out += indent(depth + 1) + "<site name=\"toe_sole_" + std::string(side == Side::left ? "l" : "r") + "\" pos=\"" +
           numbers(sole) + "\"/>\n";
  }
  out += indent(depth) + "</body>\n";
}

std::string urdf_inertial(const model::BodyInertia& b, int depth) {
  const model::Symmetric& i = b.about_com;
  // All six inertia components are always written, including zeros, with the origin's rotation
  // zero.
  return indent(depth) + "<inertial>\n" + indent(depth + 1) + "<origin xyz=\"" + numbers(b.com) + "\" rpy=\"0 0 0\"/>\n" +
         indent(depth + 1) + "<mass value=\"" + number(b.mass) + "\"/>\n" + indent(depth + 1) + "<inertia ixx=\"" +
         number(i.xx) + "\" ixy=\"" + number(i.xy) + "\" ixz=\"" + number(i.xz) + "\" iyy=\"" + number(i.yy) +
         "\" iyz=\"" + number(i.yz) + "\" izz=\"" + number(i.zz) + "\"/>\n" + indent(depth) + "</inertial>\n";
}

}  // namespace

std::string mjcf(const model::Inertias& in) {
  std::string out =
      "<!-- The two-legged robot of bipedkin with its inertial parameters. The base's three slides and three\n"
      "     hinges (about x, the once-turned y, the twice-turned z) make qpos the state's q and qvel its dq;\n"
      "     each leg body's frame is its site's frame. -->\n"
      "<mujoco model=\"bipedkin\">\n"
      "  <compiler angle=\"radian\"/>\n";
  out += "  <option gravity=\"" + numbers(in.gravity) + "\"/>\n";
  out +=
      "  <worldbody>\n"
      "    <body name=\"base\">\n";
  // The first three joints are slides along x, y and z, and the last three are hinges about the
  // same axes in that order (axes[k % 3]).
  const char* base_joints[] = {"base_x", "base_y", "base_z", "base_roll", "base_pitch", "base_yaw"};
  const char* axes[] = {"1 0 0", "0 1 0", "0 0 1"};
  for (int k = 0; k < 6; ++k) {
    out += std::string("      <joint name=\"") + base_joints[k] + "\" type=\"" + (k < 3 ? "slide" : "hinge") +
           "\" axis=\"" + axes[k % 3] + "\"/>\n";
  }
  out += "      " + mjcf_inertial(in.base) + "\n";
  // Both legs hang from the base body at depth 3, inside worldbody and base, left leg first.
  mjcf_leg(out, in, Side::left, 0, 3);
  mjcf_leg(out, in, Side::right, 0, 3);
  out +=
      "    </body>\n"
      "  </worldbody>\n"
      "</mujoco>\n";
  return out;
}

std::string urdf(const model::Inertias& in) {
  std::string out = "<?xml version=\"1.0\"?>\n";
  out += "<!-- The two-legged robot of bipedkin with its inertial parameters. The base is the root link (its\n";
  out += "     six coordinates are no URDF joint); each leg link's frame is its site's frame.\n";
  // URDF has no field for these, so the header comment records the gravity vector and each nonzero
  // armature by joint name, or "none".
  out += "     Not representable here: gravity ";
  out += numbers(in.gravity);
  out += "; the joints' armatures:";
  bool any = false;
  for (Side side : {Side::left, Side::right}) {
    for (int row = 0; row < model::joint_count; ++row) {
      if (in.armature(side, row) == 0.0) continue;
      out += ' ';
      out += joint_name(side, row);
      out += ' ';
      out += number(in.armature(side, row));
      any = true;
    }
  }
  if (!any) out += " none";
  // The base is the root link and is given no joint.
  out += ". -->\n<robot name=\"bipedkin\">\n  <link name=\"base\">\n" + urdf_inertial(in.base, 2) + "  </link>\n";
  for (Side side : {Side::left, Side::right}) {
    for (int row = 0; row < model::joint_count; ++row) {
      const std::string name = joint_name(side, row);
      const Placement p = placement(side, row);
      out += "  <link name=\"" + name + "\">\n" + urdf_inertial(in.leg(side, row), 2) + "  </link>\n";
      out += "  <joint name=\"" + name + "\" type=\"continuous\">\n";
      // Row 0 hangs from the base and every later row from the previous row's link, which makes
      // each leg a chain.
      out += "    <parent link=\"" + (row == 0 ? std::string("base") : joint_name(side, row - 1)) + "\"/>\n";
      out += "    <child link=\"" + name + "\"/>\n";
      // Offset and fixed-axis angles both come from the same placement that mjcf uses.
      out += "    <origin xyz=\"" + numbers(p.position) + "\" rpy=\"" + roll_pitch_yaw(p.orientation) + "\"/>\n";
      out += "    <axis xyz=\"" + numbers(axis_of(model::leg[row].axis)) + "\"/>\n";
      out += "  </joint>\n";
    }
  }
  out += "</robot>\n";
  return out;
}

}  // namespace bipedkin::inertias
