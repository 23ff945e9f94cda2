/*
 * Reads an inertial parameters document in two stages. parse_document runs the JSON parser with a
 * callback that keeps, for each open object, the keys seen and the key being read, so a repeated
 * key or an out-of-range number is refused with its body and field. Reader then walks the parsed
 * tree from the top, checks each value where it is read, and throws Error through fail with the
 * source attached. Bodies and armatures reach their leg slots through leg_joints, a table built
 * once from joint_name. read_file only loads the bytes and passes them to parse with the path as
 * source.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "inertias/inertias.hpp"
#include "model/leg.hpp"

namespace bipedkin::inertias {

namespace {

using nlohmann::json;

// joint_name indexes this by row, so this order decides which row each name stands for.
constexpr const char* joint_names[] = {"mount", "hip_abduction", "hip_rotation", "hip_flexion",
                                       "knee",  "shin",          "ankle",        "toe"};
constexpr model::Side sides[] = {model::Side::left, model::Side::right};

// Example: "f.json", "knee_l", "mass", "missing" gives "f.json: body 'knee_l', field 'mass':
// missing"; with both body and field empty it gives "f.json: missing".
std::string message(const std::string& source, const std::string& body, const std::string& field,
                    const std::string& what) {
  std::string m = source + ": ";
  if (!body.empty()) m += "body '" + body + "'";
  if (!field.empty()) m += (body.empty() ? "" : ", ") + std::string("field '") + field + "'";
  if (!body.empty() || !field.empty()) m += ": ";
  return m + what;
}

// Every leg joint's name, with its side and row.
struct LegJoint {
  std::string name;
  model::Side side;
  int row;
};
const std::vector<LegJoint>& leg_joints() {
  // Built once, on the first call: left side first, then rows 0 to joint_count - 1. The vector
  // never changes afterwards, so the pointers find_joint returns stay valid.
  static const std::vector<LegJoint> joints = [] {
    std::vector<LegJoint> j;
    for (model::Side side : sides)
      for (int row = 0; row < model::joint_count; ++row) j.push_back({joint_name(side, row), side, row});
    return j;
  }();
  return joints;
}
// A linear search over both legs' names. nullptr means the name is not a leg joint, and "base"
// gives nullptr as well.
const LegJoint* find_joint(const std::string& name) {
  for (const LegJoint& j : leg_joints())
    if (j.name == name) return &j;
  return nullptr;
}

// What a JSON value is, for a message.
std::string kind_of(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::object: return "an object";
    case json::value_t::array: return "an array";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::binary: return "binary data";
    case json::value_t::discarded: return "nothing";
    // The remaining kinds are the parser's integer, unsigned and floating number types.
    default: return "a number";
  }
}

// The eigenvalues of a symmetric 3x3 matrix, by Jacobi rotations.
std::array<double, 3> eigenvalues(const model::Symmetric& s) {
  double a[3][3] = {{s.xx, s.xy, s.xz}, {s.xy, s.yy, s.yz}, {s.xz, s.yz, s.zz}};
  // Each sweep rotates away every nonzero off-diagonal element in turn, up to 64 sweeps in all.
  for (int sweep = 0; sweep < 64; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double diagonal = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    // Stops once the off-diagonal squares are negligible beside the diagonal's, e.g. below 1e-40
    // when the diagonal squares sum to 1. An already diagonal matrix comes back unchanged.
    if (off <= 1e-40 * diagonal || off == 0.0) break;
    for (int p = 0; p < 2; ++p) {
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0.0) continue;
        // t is the smaller root of t² + 2θt − 1 = 0, so the rotation is at most 45 degrees; this
        // form of the root avoids cancellation for large |θ|.
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), sn = t * c;
        // Rotating columns and then rows applies Jᵀ A J, which keeps the matrix symmetric and
        // makes a[p][q] zero.
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - sn * akq;
          a[k][q] = sn * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - sn * aqk;
          a[q][k] = sn * apk + c * aqk;
        }
      }
    }
  }
  // The eigenvalues come back unsorted; check_inertia uses their minimum and each one against the
  // other two, so their order does not matter.
  return {a[0][0], a[1][1], a[2][2]};
}

// Where a key path of a document is, as a body and a field: a body's
// field, an armature (its joint the body, "armature" the field), or a key
// outside both (the field).
std::pair<std::string, std::string> location(const std::vector<std::string>& keys) {
  // {"bodies","knee_l","mass"} gives ("knee_l","mass"); {"armature","knee_l"} gives
  // ("knee_l","armature"); {"gravity"} gives ("","gravity"); an empty path gives ("","").
  if (keys.size() >= 2 && keys[0] == "bodies") return {keys[1], keys.size() >= 3 ? keys[2] : ""};
  if (keys.size() >= 2 && keys[0] == "armature") return {keys[1], "armature"};
  return {"", keys.empty() ? "" : keys[0]};
}

// Reads one JSON document, refusing a repeated key in any object (the
// parser keeps the last of them silently) and a number too large for a
// double where it stands.
json parse_document(std::string_view text, const std::string& source) {
  // Both are stacks with one entry per open object. Arrays push nothing, so keys holds only the
  // object keys along the path.
  std::vector<std::set<std::string>> seen;
  std::vector<std::string> keys;  // the key being read in each open object
  const json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        seen.emplace_back();
        keys.emplace_back();
        break;
      case json::parse_event_t::object_end:
        seen.pop_back();
        keys.pop_back();
        break;
      case json::parse_event_t::key: {
        const std::string key = parsed.get<std::string>();
        // Set before the check so that location sees the repeated key itself. For example, a
        // second "base" inside "bodies" is reported as "the body is given twice" for body 'base'.
        keys.back() = key;
        if (!seen.back().insert(key).second) {
          const auto [body, field] = location(keys);
          throw Error(source, body, field,
                      keys.size() == 2 && keys[0] == "bodies" ? "the body is given twice"
                      : keys.size() == 2 && keys[0] == "armature" ? "the armature is given twice"
                      : keys.size() == 3 && keys[0] == "bodies"   ? "the field is given twice"
                                                                  : "the key is given twice");
        }
        break;
      }
      default:
        break;
    }
    // Returning true keeps every value in the result.
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), check);
  } catch (const json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line L, column C: ..."
    std::string what = e.what();
    // Strips the library's bracketed prefix so the message starts "parse error at line L, column
    // C". When the prefix is not found, the message is kept whole.
    const std::size_t bracket = what.find("] ");
    if (what.rfind("[json.exception.", 0) == 0 && bracket != std::string::npos) what = what.substr(bracket + 2);
    throw Error(source, "", "", "malformed JSON: " + what);
  } catch (const json::out_of_range&) {
    // A number beyond the doubles (1e999), refused where it was read.
    const auto [body, field] = location(keys);
    throw Error(source, body, field, "the number is not finite (beyond the range of a double)");
  }
}

// The parts of a document, each checked where it is read.
class Reader {
 public:
  explicit Reader(const std::string& source) : source_(source) {}

  model::Inertias read(const json& root) const {
    // Order: unknown top-level keys first, then optional gravity, the required bodies, optional
    // armature, and finally the totals.
    if (!root.is_object()) fail("", "", "the file holds " + kind_of(root) + ", not an object");
    for (const auto& [key, value] : root.items()) {
      (void)value;
      if (key != "gravity" && key != "bodies" && key != "armature") {
        fail("", key, "unknown key (the keys are gravity, bodies and armature)");
      }
    }
    model::Inertias in;
    // When gravity is absent, in.gravity keeps whatever model::Inertias starts with.
    if (root.contains("gravity")) in.gravity = vector(root.at("gravity"), "", "gravity");
    if (!root.contains("bodies")) fail("", "bodies", "missing: every body's mass, com and inertia");
    read_bodies(root.at("bodies"), in);
    if (root.contains("armature")) read_armatures(root.at("armature"), in);
    in = model::with_totals(in);
    // Masses are already finite and non-negative, so a total of zero means every body has mass 0.
    if (!(in.total_mass > 0.0)) fail("", "mass", "the bodies' total mass is zero");
    if (!std::isfinite(in.total_mass)) fail("", "mass", "the bodies' total mass overflows a double");
    return in;
  }

 private:
  // [[noreturn]] lets callers use fail where a value would otherwise have to be returned.
  [[noreturn]] void fail(const std::string& body, const std::string& field, const std::string& what) const {
    throw Error(source_, body, field, what);
  }

  double number(const json& v, const std::string& body, const std::string& field) const {
    if (!v.is_number()) fail(body, field, "expected a number, got " + kind_of(v));
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail(body, field, "the number is not finite");
    return d;
  }

  std::vector<double> numbers(const json& v, std::size_t count, const std::string& body,
                              const std::string& field) const {
    // The type and count are checked before any element, so "com": [1, 2] gives "expected 3
    // numbers, got 2".
    if (!v.is_array()) fail(body, field, "expected an array of " + std::to_string(count) + " numbers, got " + kind_of(v));
    if (v.size() != count) {
      fail(body, field,
           "expected " + std::to_string(count) + " numbers, got " + std::to_string(v.size()));
    }
    std::vector<double> out;
    // An element is refused under its array's body and field, without its index.
    for (const json& e : v) out.push_back(number(e, body, field));
    return out;
  }

  model::Triple vector(const json& v, const std::string& body, const std::string& field) const {
    const std::vector<double> n = numbers(v, 3, body, field);
    return {n[0], n[1], n[2]};
  }

  void read_bodies(const json& bodies, model::Inertias& in) const {
    if (!bodies.is_object()) fail("", "bodies", "expected an object of bodies, got " + kind_of(bodies));
    for (const auto& [name, value] : bodies.items()) {
      (void)value;
      // Every name is checked before any body is read, so an unknown name is reported even when a
      // known body is also missing.
      if (name != "base" && find_joint(name) == nullptr) {
        fail(name, "", "no such body (the bodies are base and, in each leg, mount_l .. toe_l and mount_r .. toe_r)");
      }
    }
    // Bodies are read in this order (base, then leg_joints order), so this is the order in which
    // the first missing or faulty body is reported.
    in.base = body(bodies, "base");
    for (const LegJoint& j : leg_joints()) {
      in.legs[static_cast<std::size_t>(model::Inertias::index(j.side))][static_cast<std::size_t>(j.row)] =
          body(bodies, j.name);
    }
  }

  model::BodyInertia body(const json& bodies, const std::string& name) const {
    if (!bodies.contains(name)) fail(name, "", "missing: every body needs its mass, com and inertia");
    const json& b = bodies.at(name);
    if (!b.is_object()) fail(name, "", "expected an object with mass, com and inertia, got " + kind_of(b));
    for (const auto& [key, value] : b.items()) {
      (void)value;
      if (key != "mass" && key != "com" && key != "inertia") {
        fail(name, key, "unknown field (a body has mass, com and inertia)");
      }
    }
    // Unknown fields are reported before missing ones.
    for (const char* field : {"mass", "com", "inertia"}) {
      if (!b.contains(field)) fail(name, field, "missing");
    }
    const double mass = number(b.at("mass"), name, "mass");
    // A mass of zero is accepted; only a negative mass is refused.
    if (mass < 0.0) fail(name, "mass", "negative mass " + shortest(mass));
    const model::Triple com = vector(b.at("com"), name, "com");
    const std::vector<double> i = numbers(b.at("inertia"), 6, name, "inertia");
    const model::Symmetric inertia{i[0], i[1], i[2], i[3], i[4], i[5]};
    check_inertia(inertia, name);
    const model::BodyInertia made = model::body_inertia(mass, com, inertia);
    const model::Triple& h = made.first_moment;
    const model::Symmetric& o = made.about_origin;
    // Checked because a finite mass times a large centre of mass can overflow the first moment or
    // the inertia about the origin.
    for (double v : {h.x, h.y, h.z, o.xx, o.yy, o.zz, o.xy, o.xz, o.yz}) {
      if (!std::isfinite(v)) fail(name, "com", "its mass times its centre of mass's square overflows a double");
    }
    return made;
  }

  // A rotational inertia about a centre of mass: positive semidefinite,
  // and each principal moment at most the sum of the other two, within
  // 1e-12 of the sum of all three.
  void check_inertia(const model::Symmetric& s, const std::string& name) const {
    const std::array<double, 3> e = eigenvalues(s);
    // Example: principal moments 2, 3, 4 give a tolerance of 9e-12 and pass, since 4 − (2 + 3) =
    // −1. Moments 1, 1, 3 fail, since 3 − 2 = 1.
    const double scale = std::abs(e[0]) + std::abs(e[1]) + std::abs(e[2]);
    const double tolerance = 1e-12 * scale;
    const double smallest = std::min({e[0], e[1], e[2]});
    if (smallest < -tolerance) {
      fail(name, "inertia",
           "not positive semidefinite: a principal moment is " + shortest(smallest) +
               " (the matrix is [Ixx, Iyy, Izz, Ixy, Ixz, Iyz], with Ixy its xy element)");
    }
    for (int k = 0; k < 3; ++k) {
      // Cyclic indices pair each moment with the other two.
      const double others = e[static_cast<std::size_t>((k + 1) % 3)] + e[static_cast<std::size_t>((k + 2) % 3)];
      if (e[static_cast<std::size_t>(k)] - others > tolerance) {
        fail(name, "inertia",
             "its principal moments " + shortest(e[0]) + ", " + shortest(e[1]) + ", " + shortest(e[2]) +
                 " break the triangle inequality: " + shortest(e[static_cast<std::size_t>(k)]) +
                 " is more than the sum of the other two");
      }
    }
  }

  void read_armatures(const json& armature, model::Inertias& in) const {
    if (!armature.is_object()) fail("", "armature", "expected an object of leg joints, got " + kind_of(armature));
    // A joint left out keeps the armature model::Inertias starts with. A repeated joint has
    // already been refused by parse_document.
    for (const auto& [name, value] : armature.items()) {
      const LegJoint* j = find_joint(name);
      if (j == nullptr) fail(name, "armature", "no such leg joint (the joints are mount_l .. toe_l and mount_r .. toe_r)");
      const double a = number(value, name, "armature");
      if (a < 0.0) fail(name, "armature", "negative armature " + shortest(a));
      // Indexed [side][row], the same as in.legs in read_bodies.
      in.armatures[static_cast<std::size_t>(model::Inertias::index(j->side))][static_cast<std::size_t>(j->row)] = a;
    }
  }

  // 17 significant digits make the printed value read back as the same double: -0.1 prints as
  // -0.10000000000000001.
  static std::string shortest(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
  }

  std::string source_;
};

}  // namespace

// The base class is built first, so message reads the parameters before the members move from
// them.
Error::Error(std::string source_, std::string body_, std::string field_, const std::string& what)
    : std::runtime_error(message(source_, body_, field_, what)),
      source(std::move(source_)),
      body(std::move(body_)),
      field(std::move(field_)) {}

// row must lie in 0..7, the extent of joint_names.
std::string joint_name(model::Side side, int row) {
  return std::string(joint_names[row]) + (side == model::Side::left ? "_l" : "_r");
}

model::Inertias parse(std::string_view text, const std::string& source) {
  // JSON-level refusals (syntax, repeated keys, number range) come before any structural one.
  return Reader(source).read(parse_document(text, source));
}

model::Inertias read_file(const std::string& path) {
  // The error_code overloads keep filesystem failures from throwing; a failing exists returns
  // false and is reported as "no such file".
  std::error_code error;
  if (!std::filesystem::exists(path, error)) throw Error(path, "", "", "no such file");
  if (!std::filesystem::is_regular_file(path, error)) throw Error(path, "", "", "not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path, "", "", "cannot open the file");
  std::ostringstream text;
  text << in.rdbuf();
  // Only a stream failure counts here. An empty file reaches parse, which refuses it as malformed
  // JSON.
  if (in.bad()) throw Error(path, "", "", "cannot read the file");
  return parse(text.str(), path);
}

}  // namespace bipedkin::inertias
