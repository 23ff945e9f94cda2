/*
 * Support for the dynamics suites: random but physically valid inertial parameters, the base
 * rotation of the coordinates, the two shipped example parameter sets and their JSON form.
 * random_rotation feeds random_body, which random_inertias calls once for the base and once for
 * each leg body before model::with_totals finishes the set. to_json writes gravity, then the base
 * and every leg body keyed by joint name, left leg first, then the armatures in the same order.
 */
#include "support/dynamics.hpp"

#include <cmath>
#include <cstdio>

#include "inertias/inertias.hpp"

namespace bipedkin::testing::dynamics {

namespace {

// A random rotation, from a random unit quaternion.
std::array<std::array<double, 3>, 3> random_rotation(std::mt19937_64& rng) {
  // Four independent standard normals, scaled to unit length, give a unit quaternion with no
  // preferred direction.
  std::normal_distribution<double> normal;
  double w = normal(rng), x = normal(rng), y = normal(rng), z = normal(rng);
  const double norm = std::sqrt(w * w + x * x + y * y + z * z);
  w /= norm, x /= norm, y /= norm, z /= norm;
  // The standard rotation matrix of the unit quaternion (w, x, y, z); its rows and columns stay
  // orthonormal because the quaternion was normalized just above.
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
           {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
           {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

model::BodyInertia random_body(std::mt19937_64& rng, bool diagonal) {
  std::uniform_real_distribution<double> mass(0.2, 5.0), offset(-0.15, 0.15), moment(0.002, 0.05);
  const double m = mass(rng);
  const model::Triple com{offset(rng), offset(rng), offset(rng)};
  // Principal moments a + b, a + c, b + c of positive a, b, c satisfy the
  // triangle inequalities.
  const double a = moment(rng), b = moment(rng), c = moment(rng);
  const double d[3] = {a + b, a + c, b + c};
  // With diagonal the principal axes are the body frame's own, so the tensor stays this diagonal
  // matrix.
  double i[3][3] = {{d[0], 0, 0}, {0, d[1], 0}, {0, 0, d[2]}};
  if (!diagonal) {
    const auto r = random_rotation(rng);
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) {
        i[p][q] = 0.0;
        // I = R diag(d) R^T: element (p, q) is the sum over k of R(p, k) d(k) R(q, k), which keeps
        // the tensor symmetric with eigenvalues d.
        for (int k = 0; k < 3; ++k) i[p][q] += r[p][k] * d[k] * r[q][k];
      }
  }
  return model::body_inertia(m, com, {i[0][0], i[1][1], i[2][2], i[0][1], i[0][2], i[1][2]});
}

}  // namespace

model::Inertias random_inertias(std::mt19937_64& rng, bool diagonal) {
  std::uniform_real_distribution<double> armature(0.0, 0.2);
  model::Inertias in;
  in.base = random_body(rng, diagonal);
  // Raising the base by 10 puts its mass in [10.2, 15], well above any leg body's.
  in.base.mass += 10.0;
  // The base is rebuilt from its raised mass with model::body_inertia, the same constructor
  // random_body returns through.
  in.base = model::body_inertia(in.base.mass, in.base.com, in.base.about_com);
  for (auto& side : in.legs)
    for (auto& body : side) body = random_body(rng, diagonal);
  for (auto& side : in.armatures)
    for (auto& a : side) a = armature(rng);
  return model::with_totals(in);
}

std::array<double, 9> base_rotation(const double* q) {
  const double ca = std::cos(q[3]), sa = std::sin(q[3]), cb = std::cos(q[4]), sb = std::sin(q[4]),
               cc = std::cos(q[5]), sc = std::sin(q[5]);
  // Rx(a) Ry(b) Rz(c) multiplied out, row by row; at q4 = q5 = q6 = 0 every cosine is 1 and every
  // sine 0, so it gives the identity.
  return {cb * cc,  -cb * sc, sb, ca * sc + sa * sb * cc, ca * cc - sa * sb * sc, -sa * cb,
          sa * sc - ca * sb * cc, sa * cc + ca * sb * sc, ca * cb};
}

const model::Inertias& example() {
  // Read from disk once, on the first call; later calls return the same object.
  static const model::Inertias in = inertias::read_file(BIPEDKIN_SOURCE_DIR "/data/inertias/example.json");
  return in;
}

const model::Inertias& example_diagonal() {
  static const model::Inertias in = inertias::read_file(BIPEDKIN_SOURCE_DIR "/data/inertias/example_diagonal.json");
  return in;
}

std::string to_json(const model::Inertias& in) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of a literal
  // added to a std::string at -O3.
  std::string out;
  const auto number = [&](double v) {
    char text[32];
    // Seventeen significant digits are enough for any double to read back to the same value.
    std::snprintf(text, sizeof text, "%.17g", v);
    out.append(text);
  };
  const auto triple = [&](const model::Triple& t) {
    out.append("[");
    number(t.x);
    out.append(", ");
    number(t.y);
    out.append(", ");
    number(t.z);
    out.append("]");
  };
  const auto body = [&](const std::string& name, const model::BodyInertia& b) {
    const model::Symmetric& i = b.about_com;
    out.append("\"").append(name).append("\": {\"mass\": ");
    number(b.mass);
    out.append(", \"com\": ");
    triple(b.com);
    out.append(", \"inertia\": [");
    const double elements[] = {i.xx, i.yy, i.zz, i.xy, i.xz, i.yz};
    for (std::size_t k = 0; k < std::size(elements); ++k) {
      if (k > 0) out.append(", ");
      number(elements[k]);
    }
    out.append("]}");
  };
  out.append("{\"gravity\": ");
  triple(in.gravity);
  out.append(", \"bodies\": {");
  body("base", in.base);
  for (const model::Side side : {model::Side::left, model::Side::right}) {
    for (int row = 0; row < model::leg_joints; ++row) {
      // The base precedes every leg body, so each leg entry always needs a leading comma.
      out.append(", ");
      body(inertias::joint_name(side, row), in.leg(side, row));
    }
  }
  out.append("}, \"armature\": {");
  // The armature object has no entry before the first joint, so this flag withholds the comma only
  // there.
  bool first = true;
  for (const model::Side side : {model::Side::left, model::Side::right}) {
    for (int row = 0; row < model::leg_joints; ++row) {
      if (!first) out.append(", ");
      first = false;
      out.append("\"").append(inertias::joint_name(side, row)).append("\": ");
      number(in.armature(side, row));
    }
  }
  out.append("}}");
  return out;
}

}  // namespace bipedkin::testing::dynamics
