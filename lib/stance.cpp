// Foot placement (lib/stance.hpp): a closed form from the leg's geometry,
// then Newton's method on the library's own kinematics.
//
// The geometry, in the base frame. The mount and hip abduction turn the leg
// about one line along the base's x axis; the hip rotation turns it about
// the hanging leg's axis (the base's -z at home), which meets that line at
// the hip centre O; the hip flexion, knee, shin, ankle and toe turn about
// parallel axes (the base's -y at home), the pitch axes. With the mount and
// shin at zero and the ankle at minus the knee, the segments below the hip
// flexion turn by three angles only: the thigh (hip flexion to knee) and
// the tarsus (ankle to toe) by the hip flexion h, the shin (knee to ankle)
// by h + k, the foot (toe to toe sole) by the sole's pitch h + t. So the toe
// sole is
//
//   p = O + Rx(a) [e + Rz(-r) (P(h) thigh + P(h + k) shin + P(h + t) foot)]
//
// with a the abduction, r the hip rotation, e the hip flexion's offset from
// O along the hip rotation's axis, P a turn about the pitch axis, and the
// segments' offsets at home. Their components along the pitch axis add up
// to the sole's constant offset from the hip along it, the lateral offset.
//
// The closed form. A flat sole means its x axis, Rx(a) Rz(-r) P(h + t) (-z),
// is the world's down; the pitch axis n = Rx(a) Rz(-r) y is perpendicular to
// it, so n is horizontal in the world. The sole's offset from O along n is
// the lateral offset whatever the other angles (e lies along the hip
// rotation's axis, which is perpendicular to n), so the world direction of
// n solves one equation, n . (target - O) = lateral: two roots, one a leg
// that faces forward. n gives a and r; the sole's x axis in the leg's
// plane gives its pitch h + t; what remains is two segments in the plane,
// the thigh and tarsus together at angle h and the shin at h + k, reaching
// the target less the foot: the knee from the law of cosines (bent either
// way from the straight leg), then h, then t. Where the target is out of
// reach, each step takes the nearest it can (the leg straight or folded, n
// the closest direction), and the damped steps below find the least-squares
// pose from there.
//
// The refinement. Newton's method on the five equations, with the
// Jacobians of the library's evaluators restricted to the five free
// coordinates (the knee's column minus the ankle's: the linkage folded in),
// damped (Levenberg-Marquardt) where a full step does not reduce the
// residual, as near a straight knee or an unreachable target.
#include "lib/stance.hpp"

#include <math.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "kernels/kernels.hpp"
#include "model/leg.hpp"
#include "model/robot.hpp"
#include "registry/rows.hpp"

namespace bipedkin::clib::stance {
namespace {

using model::Joint;
using model::leg;
using model::Side;
using model::Site;
using model::Vector;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double two_pi = 2.0 * std::numbers::pi;

// ---------------------------------------------------------------------------
// What the closed form takes for granted of the leg's table

constexpr int row(Joint j) { return static_cast<int>(j) - 1; }
constexpr Vector axis_of(int r) { return leg[r].orientation[static_cast<std::size_t>(leg[r].axis)]; }
constexpr bool same(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

static_assert(same(axis_of(row(Joint::mount)), {1, 0, 0}) && same(axis_of(row(Joint::hip_abduction)), {1, 0, 0}) &&
                  leg[row(Joint::mount)].group == 0 && leg[row(Joint::hip_abduction)].group == 0,
              "the mount and hip abduction turn about one line along the base's x axis");
static_assert(same(axis_of(row(Joint::hip_rotation)), {0, 0, -1}) && leg[row(Joint::hip_rotation)].group == 1,
              "the hip rotation turns about the hanging leg's axis, the base's -z at home");
static_assert(same(leg[row(Joint::hip_rotation)].home, leg[row(Joint::hip_flexion)].home) &&
                  leg[row(Joint::hip_rotation)].home.y == leg[row(Joint::hip_abduction)].home.y,
              "the hip rotation's axis meets the abduction's line, and the hip flexion sits on it");
static_assert([] {
  for (int r = row(Joint::hip_flexion); r <= row(Joint::toe); ++r) {
    if (leg[r].group != 2 || !same(axis_of(r), {0, -1, 0})) return false;
  }
  return true;
}(), "the hip flexion to the toe turn about parallel axes, the base's -y at home");
static_assert(same(leg[row(Joint::toe)].orientation[0], {0, 0, -1}), "at home the toe sole's x axis points down");

// A vector of the plane the pitch joints turn in: the base's x (forward)
// and z (up) at home. A pitch joint's positive turn, about -y, is a
// counterclockwise turn in (x, z).
struct Planar {
  double x, z;
};
constexpr Planar planar(const Vector& v) { return {v.x, v.z}; }
constexpr Planar operator+(Planar a, Planar b) { return {a.x + b.x, a.z + b.z}; }
constexpr Planar operator-(Planar a, Planar b) { return {a.x - b.x, a.z - b.z}; }
double direction(Planar v) { return std::atan2(v.z, v.x); }
double length2(Planar v) { return v.x * v.x + v.z * v.z; }
Planar turned(Planar v, double angle) {
  double s, c;
  ::sincos(angle, &s, &c);
  return {c * v.x - s * v.z, s * v.x + c * v.z};
}

// The leg's geometry for the closed form, from its table.
template <Side S>
struct Geometry {
  static constexpr Vector hip = model::home_point<S>(Site::hip_flexion);
  static constexpr Vector line = model::home_point<S>(Site::hip_abduction);
  static constexpr Vector center{hip.x, line.y, line.z};  // O
  static constexpr double drop = hip.z - center.z;        // e, along the base's z
  static constexpr double lateral = model::home_point<S>(Site::toe_sole).y - hip.y;
  static constexpr Planar thigh = planar(model::home_point<S>(Site::knee) - hip) +
                                  planar(model::home_point<S>(Site::toe) - model::home_point<S>(Site::ankle));
  static constexpr Planar shin = planar(model::home_point<S>(Site::ankle) - model::home_point<S>(Site::knee));
  static constexpr Planar foot = planar(model::home_point<S>(Site::toe_sole) - model::home_point<S>(Site::toe));
};

// The knee's angle at which the shin lies along the thigh and tarsus: the
// leg at its longest.
template <Side S>
double straight_knee() {
  static const double k = direction(Geometry<S>::thigh) - direction(Geometry<S>::shin);
  return k;
}

// ---------------------------------------------------------------------------
// The closed form

// The five free coordinates, in this order.
constexpr std::size_t free_count = 5;
using Leg = std::array<double, free_count>;
enum Free : std::size_t { abduction, rotation, flexion, knee, toe };

// The seed's coordinates: its hip abduction, hip rotation and knee choose
// among the solutions, and every angle is given within pi of the seed's.
struct Seed {
  bool given = false;
  Leg u{};
};

// angle + 2 pi m nearest to reference.
double near(double angle, double reference) { return angle + two_pi * std::nearbyint((reference - angle) / two_pi); }

Vector rx(double angle, const Vector& v) {
  double s, c;
  ::sincos(angle, &s, &c);
  return {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}
Vector rz(double angle, const Vector& v) {
  double s, c;
  ::sincos(angle, &s, &c);
  return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

// The base's frame and the target in it.
struct Frame {
  model::Rotation R;
  Vector to_target;  // target - base origin, world
  Vector in_base;    // the same in the base frame
  Vector down;       // the world's -z in the base frame
};

// The rest of the closed form once the pitch axis's world direction n is
// chosen, and how far the target lies beyond the thigh and shin's reach
// (0 where they reach it).
struct Candidate {
  Leg u;
  double beyond;
};

template <Side S>
Candidate along_axis(const Frame& f, const Vector& n, const Seed& seed) {
  using G = Geometry<S>;
  const Vector axis = model::transpose_times(f.R, n);  // n in the base frame

  // n = (sin r, cos r cos a, cos r sin a): a and r, the hip rotation's cosine
  // positive (or, after a seed whose is negative, negative).
  Leg u{};
  const double across = std::hypot(axis.y, axis.z);
  if (seed.given && std::cos(seed.u[rotation]) < 0.0) {
    u[abduction] = std::atan2(-axis.z, -axis.y);
    u[rotation] = std::atan2(axis.x, -across);
  } else {
    u[abduction] = std::atan2(axis.z, axis.y);
    u[rotation] = std::atan2(axis.x, across);
  }

  // Into the frame the pitch joints turn in: Rz(r) Rx(-a).
  const auto into_leg = [&](const Vector& v) { return rz(u[rotation], rx(-u[abduction], v)); };
  const Vector sole = into_leg(f.down);  // (sin pitch, ~0, -cos pitch)
  const double pitch = std::atan2(sole.x, -sole.z);
  const Vector reached = into_leg(f.in_base - G::center) - Vector{0.0, 0.0, G::drop};
  const Planar ends = planar(reached) - turned(G::foot, pitch);  // what the thigh and shin reach

  // The knee by the law of cosines, bent either way from the straight leg:
  // the seed's way, or backward (the knee's angle below the straight one),
  // as the robot stands.
  const double a2 = length2(G::thigh), b2 = length2(G::shin);
  const double ab = std::sqrt(a2 * b2), reach2 = length2(ends);
  const double cosine = (reach2 - a2 - b2) / (2.0 * ab);
  const double bend = std::acos(std::clamp(cosine, -1.0, 1.0));
  const double straight = straight_knee<S>();
  const bool forward = seed.given && std::remainder(seed.u[knee] - straight, two_pi) > 0.0;
  u[knee] = forward ? straight + bend : straight - bend;
  u[flexion] = std::remainder(direction(ends) - direction(G::thigh + turned(G::shin, u[knee])), two_pi);
  u[toe] = std::remainder(pitch - u[flexion], two_pi);
  if (seed.given) {
    for (std::size_t i = 0; i < free_count; ++i) u[i] = near(u[i], seed.u[i]);
  }
  const double longest = std::sqrt(a2 + b2 + 2.0 * ab), shortest = std::sqrt(std::max(0.0, a2 + b2 - 2.0 * ab));
  const double reach = std::sqrt(reach2);
  return {u, std::max({0.0, reach - longest, shortest - reach})};
}

// The closed form's coordinates for the toe sole at target (world), the
// base at base (q(1..6)). Where the target is out of reach each step
// takes the nearest it can.
template <Side S>
Leg closed_form(const double* base, const Vector& target, const Seed& seed) {
  using G = Geometry<S>;
  const model::State b{base};
  Frame f{model::base_rotation(b), {}, {}, {}};
  f.to_target = target - model::base_position(b);
  f.in_base = model::transpose_times(f.R, f.to_target);
  f.down = {-f.R.c1.z, -f.R.c2.z, -f.R.c3.z};

  // The pitch axis's world direction n = (n_x, n_y, 0): the target's
  // horizontal offset m = (A, B) from the hip centre O has the lateral
  // offset c along it, n . m = c, so n = (c m + s m') / |m|^2 with m' =
  // (-B, A) and s = +-sqrt(|m|^2 - c^2), computed so that it is exact for
  // B = c (a target straight ahead of the hip). Where |m| <= |c| the target
  // is out of reach sideways (or at the tangent), and n is along m.
  const Vector offset = f.to_target - f.R * G::center;
  const double A = offset.x, B = offset.y, c = G::lateral;
  const double m2 = A * A + B * B;
  // The roots' order: first the one nearer the seed's axis (Rx(a) Rz(-r) y),
  // or the base's y axis: the leg facing forward.
  const Vector prefer = f.R * (seed.given ? rx(seed.u[abduction], Vector{std::sin(seed.u[rotation]),
                                                                          std::cos(seed.u[rotation]), 0.0})
                                          : Vector{0.0, 1.0, 0.0});
  if (!(m2 > c * c)) {
    const Vector along = m2 > 0.0 ? Vector{std::copysign(A, c), std::copysign(B, c), 0.0} : Vector{prefer.x, prefer.y, 0.0};
    const double length = std::hypot(along.x, along.y);
    return along_axis<S>(f, length > 0.0 ? Vector{along.x / length, along.y / length, 0.0} : Vector{0.0, 1.0, 0.0}, seed)
        .u;
  }
  const double s = std::sqrt(A * A + (B - c) * (B + c));
  Vector roots[2] = {{(c * A - s * B) / m2, (c * B + s * A) / m2, 0.0}, {(c * A + s * B) / m2, (c * B - s * A) / m2, 0.0}};
  if (model::dot(roots[1], prefer) > model::dot(roots[0], prefer)) std::swap(roots[0], roots[1]);
  // The two roots turn the hip differently, and reach differently far: the
  // other is taken where the first leaves the target beyond the leg's reach
  // and the other does not (or less so).
  const Candidate first = along_axis<S>(f, roots[0], seed);
  if (first.beyond == 0.0) return first.u;
  const Candidate second = along_axis<S>(f, roots[1], seed);
  return second.beyond < first.beyond ? second.u : first.u;
}

// ---------------------------------------------------------------------------
// The library's own kinematics of the toe sole

template <Side S>
constexpr std::size_t row_of(registry::Id left, registry::Id right) {
  return static_cast<std::size_t>(S == Side::left ? left : right);
}
template <Side S>
struct Rows {
  using Id = registry::Id;
  static constexpr std::size_t position = row_of<S>(Id::pos_toe_sole_l, Id::pos_toe_sole_r);
  static constexpr std::size_t rotation = row_of<S>(Id::rot_toe_sole_l, Id::rot_toe_sole_r);
  static constexpr std::size_t jacobian = row_of<S>(Id::jac_toe_sole_l, Id::jac_toe_sole_r);
  static constexpr std::size_t angular = row_of<S>(Id::angjac_world_toe_sole_l, Id::angjac_world_toe_sole_r);
};

constexpr std::size_t coordinates = model::num_coordinates;

// The state's index of each free coordinate, and the ankle's.
template <Side S>
constexpr std::size_t index_of(Joint j) {
  return static_cast<std::size_t>(model::coordinate(S, j) - 1);
}
template <Side S>
constexpr std::size_t free_index[free_count] = {index_of<S>(Joint::hip_abduction), index_of<S>(Joint::hip_rotation),
                                                index_of<S>(Joint::hip_flexion), index_of<S>(Joint::knee),
                                                index_of<S>(Joint::toe)};

// The leg's coordinates into a state's q: the mount and shin at zero, the
// ankle at minus the knee (0 - knee: a straight knee's ankle is +0).
template <Side S>
void write_leg(const Leg& u, double* q) {
  for (std::size_t i = 0; i < free_count; ++i) q[free_index<S>[i]] = u[i];
  q[index_of<S>(Joint::mount)] = 0.0;
  q[index_of<S>(Joint::shin)] = 0.0;
  q[index_of<S>(Joint::ankle)] = 0.0 - u[knee];
}

// The residual of the five equations (the position's error, then the
// weighted x and y components of the sole's x axis), with what the steps
// need of its derivatives by the free coordinates.
struct Residual {
  double r[free_count];
  double J[free_count][free_count];  // dr/du, row by row
  double cost;                       // |r|^2
  double position_error, tilt;
  bool upright;  // the sole's x axis points down, not up
};

// The free coordinates' columns in the state's: each its own, the knee's
// with the ankle's at minus one (the linkage folded in).
struct Column {
  std::size_t index[2];
  double sign[2];
  std::size_t count;
};
template <Side S>
constexpr Column column_of(std::size_t j) {
  if (j == knee) return {{index_of<S>(Joint::knee), index_of<S>(Joint::ankle)}, {1.0, -1.0}, 2};
  return {{free_index<S>[j], 0}, {1.0, 0.0}, 1};
}

// The sum over the free coordinates' columns j and l of element (i, c) of
// a state derivative D (rows x 44, column-major), c one of j's columns and
// the derivative taken along l's: d/du_l of element (i, u_j).
template <Side S>
double folded(const double* D, std::size_t rows, std::size_t i, std::size_t j, std::size_t l) {
  const Column a = column_of<S>(j), b = column_of<S>(l);
  double sum = 0.0;
  for (std::size_t p = 0; p < a.count; ++p) {
    for (std::size_t m = 0; m < b.count; ++m) {
      sum += a.sign[p] * b.sign[m] * D[(i + 3 * a.index[p]) + rows * b.index[m]];
    }
  }
  return sum;
}

using Vector3 = std::array<double, 3>;
Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The toe sole's kinematics at u, from the library's kernels: position
// and rotation for the residual, their Jacobians for Newton's steps, and
// the Jacobians' derivatives (the kernels' derivative mode) for the
// least-squares pose's second derivatives.
template <Side S>
class Kinematics {
 public:
  Kinematics(const double* base, const Vector& target) : target_(target) {
    std::copy(base, base + 6, x_.begin());
    using R = Rows<S>;
    mask_ = kernels::row_angles[R::position] | kernels::row_angles[R::rotation] | kernels::row_angles[R::jacobian] |
            kernels::row_angles[R::angular];
  }

  Residual at(const Leg& u) {
    using R = Rows<S>;
    if (u != current_) {
      current_ = u;
      write_leg<S>(u, x_.data());
      kernels::fill_exact(table_, x_.data(), mask_, 1);
      kernels::shared_exact[R::position](p_, x_.data(), table_, nullptr);
      kernels::shared_exact[R::rotation](rot_, x_.data(), table_, nullptr);
    }
    Residual e{};
    e.r[0] = p_[0] - target_.x;
    e.r[1] = p_[1] - target_.y;
    e.r[2] = p_[2] - target_.z;
    e.r[3] = tilt_weight * rot_[0];  // the sole's x axis: the rotation's first column
    e.r[4] = tilt_weight * rot_[1];
    e.position_error = std::sqrt(e.r[0] * e.r[0] + e.r[1] * e.r[1] + e.r[2] * e.r[2]);
    e.tilt = std::hypot(rot_[0], rot_[1]);
    e.upright = rot_[2] < 0.0;
    e.cost = 0.0;
    for (const double v : e.r) e.cost += v * v;
    return e;
  }

  // The residual at u with its Jacobian: the position's from jac_toe_sole,
  // the axis's from angjac_world_toe_sole (the axis X turns at w x X).
  Residual with_jacobian(const Leg& u) {
    using R = Rows<S>;
    Residual e = at(u);
    kernels::shared_exact[R::jacobian](jac_, x_.data(), table_, nullptr);
    kernels::shared_exact[R::angular](angjac_, x_.data(), table_, nullptr);
    const Vector3 X = axis();
    for (std::size_t j = 0; j < free_count; ++j) {
      Vector3 dp{}, w{};
      for (std::size_t i = 0; i < 3; ++i) {
        dp[i] = folded_column(jac_, i, j);
        w[i] = folded_column(angjac_, i, j);
      }
      const Vector3 dX = cross(w, X);
      for (std::size_t i = 0; i < 3; ++i) e.J[i][j] = dp[i];
      e.J[3][j] = tilt_weight * dX[0];
      e.J[4][j] = tilt_weight * dX[1];
    }
    return e;
  }

  // The gradient g and Hessian H of |r|^2 / 2 at u, e its residual with
  // the Jacobian: H = J^T J + sum_i r_i d2 r_i, the second derivatives from
  // the derivatives of the Jacobians by the state. The axis's:
  // d2 X / du_l du_j = (d w_j / du_l) x X + w_j x (w_l x X).
  void second_order(const Leg& u, const Residual& e, double g[free_count], double H[free_count][free_count]) {
    using R = Rows<S>;
    at(u);
    double values[3 * coordinates];
    kernels::derivative_exact[R::jacobian](values, djac_, x_.data(), table_, nullptr);
    kernels::derivative_exact[R::angular](values, dangjac_, x_.data(), table_, nullptr);
    const Vector3 X = axis();
    Vector3 w[free_count];
    for (std::size_t j = 0; j < free_count; ++j) {
      for (std::size_t i = 0; i < 3; ++i) w[j][i] = folded_column(angjac_, i, j);
    }
    constexpr std::size_t rows = 3 * coordinates;
    for (std::size_t j = 0; j < free_count; ++j) {
      g[j] = 0.0;
      for (std::size_t i = 0; i < free_count; ++i) g[j] += e.J[i][j] * e.r[i];
      for (std::size_t l = 0; l < free_count; ++l) {
        double h = 0.0;
        for (std::size_t i = 0; i < free_count; ++i) h += e.J[i][j] * e.J[i][l];
        Vector3 dw{};
        for (std::size_t i = 0; i < 3; ++i) {
          h += e.r[i] * folded<S>(djac_, rows, i, j, l);
          dw[i] = folded<S>(dangjac_, rows, i, j, l);
        }
        const Vector3 a = cross(dw, X), b = cross(w[j], cross(w[l], X));
        h += e.r[3] * tilt_weight * (a[0] + b[0]) + e.r[4] * tilt_weight * (a[1] + b[1]);
        H[j][l] = h;
      }
    }
    for (std::size_t j = 0; j < free_count; ++j) {
      for (std::size_t l = 0; l < j; ++l) H[j][l] = H[l][j] = 0.5 * (H[j][l] + H[l][j]);
    }
  }

 private:
  Vector3 axis() const { return {rot_[0], rot_[1], rot_[2]}; }

  // Element (i, u_j) of a 3 x 22 Jacobian.
  static double folded_column(const double* jacobian, std::size_t i, std::size_t j) {
    const Column c = column_of<S>(j);
    double sum = 0.0;
    for (std::size_t p = 0; p < c.count; ++p) sum += c.sign[p] * jacobian[i + 3 * c.index[p]];
    return sum;
  }

  Vector target_;
  Leg current_{nan, nan, nan, nan, nan};
  std::array<double, model::state_size> x_{};
  unsigned mask_ = 0;
  alignas(64) double table_[kernels::table_doubles] = {};
  double p_[3] = {}, rot_[9] = {}, jac_[3 * coordinates] = {}, angjac_[3 * coordinates] = {};
  // Every element written by the derivative kernels: left uninitialized.
  double djac_[3 * coordinates * model::state_size], dangjac_[3 * coordinates * model::state_size];
};

// ---------------------------------------------------------------------------
// The steps

// Solves A d = b for a symmetric 5 x 5 A by its Cholesky factor; false
// where A is not positive definite.
bool cholesky_solve(double A[free_count][free_count], const double b[free_count], double d[free_count]) {
  constexpr std::size_t n = free_count;
  double L[n][n] = {};
  for (std::size_t j = 0; j < n; ++j) {
    double diagonal = A[j][j];
    for (std::size_t k = 0; k < j; ++k) diagonal -= L[j][k] * L[j][k];
    if (!(diagonal > 0.0)) return false;
    L[j][j] = std::sqrt(diagonal);
    for (std::size_t i = j + 1; i < n; ++i) {
      double v = A[i][j];
      for (std::size_t k = 0; k < j; ++k) v -= L[i][k] * L[j][k];
      L[i][j] = v / L[j][j];
    }
  }
  double y[n];
  for (std::size_t i = 0; i < n; ++i) {
    double v = b[i];
    for (std::size_t k = 0; k < i; ++k) v -= L[i][k] * y[k];
    y[i] = v / L[i][i];
  }
  for (std::size_t i = n; i-- > 0;) {
    double v = y[i];
    for (std::size_t k = i + 1; k < n; ++k) v -= L[k][i] * d[k];
    d[i] = v / L[i][i];
  }
  return true;
}

// Newton's step on the five equations, J d = -r, by Householder
// reflections of J (which keep its condition, where the normal equations
// would square it); false where J is singular to working precision.
bool newton_step(const Residual& e, double d[free_count]) {
  constexpr std::size_t n = free_count;
  double a[n][n];  // by columns
  double b[n];
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) a[j][i] = e.J[i][j];
    b[i] = -e.r[i];
  }
  double largest = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    double norm = 0.0;
    for (std::size_t i = j; i < n; ++i) norm += a[j][i] * a[j][i];
    norm = std::sqrt(norm);
    const double alpha = a[j][j] > 0.0 ? -norm : norm;
    double v[n] = {};
    v[j] = a[j][j] - alpha;
    for (std::size_t i = j + 1; i < n; ++i) v[i] = a[j][i];
    double vv = 0.0;
    for (std::size_t i = j; i < n; ++i) vv += v[i] * v[i];
    a[j][j] = alpha;
    if (vv > 0.0) {
      for (std::size_t k = j + 1; k < n; ++k) {
        double s = 0.0;
        for (std::size_t i = j; i < n; ++i) s += v[i] * a[k][i];
        s = 2.0 * s / vv;
        for (std::size_t i = j; i < n; ++i) a[k][i] -= s * v[i];
      }
      double s = 0.0;
      for (std::size_t i = j; i < n; ++i) s += v[i] * b[i];
      s = 2.0 * s / vv;
      for (std::size_t i = j; i < n; ++i) b[i] -= s * v[i];
    }
    largest = std::max(largest, std::abs(alpha));
  }
  for (std::size_t j = 0; j < n; ++j) {
    if (!(std::abs(a[j][j]) > 1e-13 * largest)) return false;
  }
  for (std::size_t j = n; j-- > 0;) {
    double s = b[j];
    for (std::size_t k = j + 1; k < n; ++k) s -= a[k][j] * d[k];
    d[j] = s / a[j][j];
  }
  return true;
}

bool within(const Residual& e, double scale, double bound) {
  return e.upright && e.position_error <= bound * scale && e.tilt <= bound;
}

Leg plus(const Leg& u, const double d[free_count]) {
  Leg v = u;
  for (std::size_t i = 0; i < free_count; ++i) v[i] += d[i];
  return v;
}

template <Side S>
Outcome place_leg(const double* base, const double* target_in, const double* seed_q, double* q) {
  const Vector target{target_in[0], target_in[1], target_in[2]};
  Seed seed;
  if (seed_q != nullptr) {
    seed.given = true;
    for (std::size_t i = 0; i < free_count; ++i) seed.u[i] = seed_q[free_index<S>[i]];
  }
  bool finite = std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(target.z);
  for (int i = 0; i < 6; ++i) finite = finite && std::isfinite(base[i]);
  for (const double v : seed.u) finite = finite && std::isfinite(v);
  if (!finite) {
    write_leg<S>({nan, nan, nan, nan, nan}, q);
    q[index_of<S>(Joint::mount)] = nan;
    q[index_of<S>(Joint::shin)] = nan;
    return {false, 0, nan, nan};
  }

  Leg u = closed_form<S>(base, target, seed);
  Kinematics<S> chain(base, target);
  Residual e = chain.at(u);
  const double scale = std::max({1.0, std::abs(target.x), std::abs(target.y), std::abs(target.z)});
  constexpr double polished = 1e-14;  // about what rounding leaves of the residual
  constexpr int most_steps = 100;
  int steps = 0;

  // Newton's steps on the five equations while each at least quarters the
  // cost, as near a solution: they polish what the closed form left.
  while (steps < most_steps && !within(e, scale, polished)) {
    e = chain.with_jacobian(u);
    double d[free_count];
    if (!newton_step(e, d)) break;
    ++steps;
    const Leg next = plus(u, d);
    const Residual f = chain.at(next);
    if (!(f.cost < 0.25 * e.cost)) break;
    u = next;
    e = f;
  }

  // Otherwise the target is out of reach, or the closed form's pose too far
  // from it: the least-squares pose, by Newton's method on F = |r|^2 / 2
  // with its second derivatives (a Gauss-Newton step stalls there, where J
  // is singular along the direction the residual points), damped
  // (H + mu I) as a trust region is: mu grows where a step fails to lower
  // F, and shrinks as F's decrease matches its quadratic model's.
  double mu = -1.0, grow = 2.0;
  while (steps < most_steps && !within(e, scale, polished)) {
    e = chain.with_jacobian(u);
    double g[free_count], H[free_count][free_count];
    chain.second_order(u, e, g, H);
    double largest = 0.0;
    for (std::size_t j = 0; j < free_count; ++j) largest = std::max(largest, std::abs(H[j][j]));
    const double least = 1e-15 * largest;
    if (mu < 0.0) mu = 1e-6 * largest;
    bool lowered = false;
    while (steps < most_steps && mu <= 1e15 * largest) {
      double A[free_count][free_count], b[free_count], d[free_count];
      for (std::size_t j = 0; j < free_count; ++j) {
        for (std::size_t l = 0; l < free_count; ++l) A[j][l] = H[j][l] + (j == l ? mu : 0.0);
        b[j] = -g[j];
      }
      if (!cholesky_solve(A, b, d)) {  // H + mu I not positive definite
        mu = std::max(grow * mu, least);
        grow *= 2.0;
        continue;
      }
      ++steps;
      double predicted = 0.0;  // F's decrease by its quadratic model
      for (std::size_t j = 0; j < free_count; ++j) {
        double Hd = 0.0;
        for (std::size_t l = 0; l < free_count; ++l) Hd += H[j][l] * d[l];
        predicted -= g[j] * d[j] + 0.5 * d[j] * Hd;
      }
      // Where no step can lower F by more than its rounding, u is as
      // stationary as it can be told.
      if (predicted <= 1e-15 * e.cost) break;
      const Leg next = plus(u, d);
      const Residual f = chain.at(next);
      if (f.cost < e.cost) {
        const double ratio = predicted > 0.0 ? 0.5 * (e.cost - f.cost) / predicted : 1.0;
        const double cube = (2.0 * ratio - 1.0) * (2.0 * ratio - 1.0) * (2.0 * ratio - 1.0);
        mu = std::max(mu * std::max(1.0 / 3.0, 1.0 - cube), least);
        grow = 2.0;
        u = next;
        e = f;
        lowered = true;
        break;
      }
      mu = std::max(grow * mu, least);
      grow *= 2.0;
    }
    if (!lowered) break;  // stationary: no step lowers the cost
  }
  write_leg<S>(u, q);
  return {within(e, scale, tolerance), steps, e.position_error, e.tilt};
}

}  // namespace

Outcome place(Side side, const double* base, const double* target, const double* seed, double* q) noexcept {
  return side == Side::left ? place_leg<Side::left>(base, target, seed, q)
                            : place_leg<Side::right>(base, target, seed, q);
}

}  // namespace bipedkin::clib::stance
