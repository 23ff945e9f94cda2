/*
 * Computes, apart from the evaluators, a leg site's pose, its Jacobian, that Jacobian's time
 * derivative and its angular Jacobian, using plain 3x3 arithmetic. A point's position comes from
 * carrying its home point back through the leg's joint rotations, then applying the base
 * orientation Rx Ry Rz and adding the base position. The right leg reuses the left leg's geometry
 * with y negated. reference_motion first lists every joint axis as a world direction and point,
 * then derives each column from that list; reference_pose composes the rotations directly.
 */
#include "support/reference.hpp"

#include <cmath>
#include <vector>

#include "support/geometry.hpp"

namespace bipedkin::testing {
namespace {

Mat product(const Mat& a, const Mat& b) {
  Mat c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

Vec rotate(const Mat& a, const Vec& v) {
  Vec r{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) r[i] += a[i][k] * v[k];
  return r;
}

// Rot(a, t) = I + sin t [a]x + (1 - cos t) [a]x^2
Mat axis_angle(const Vec& a, double t) {
  // The cross-product matrix of a. The formula gives a rotation only for a unit a; for example, a
  // = (0,0,1) with t = π/2 turns x into y.
  const Mat k{{{0, -a[2], a[1]}, {a[2], 0, -a[0]}, {-a[1], a[0], 0}}};
  const Mat k2 = product(k, k);
  Mat r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = (i == j ? 1.0 : 0.0) + std::sin(t) * k[i][j] + (1 - std::cos(t)) * k2[i][j];
  return r;
}

Mat from_columns(const Vec& x, const Vec& y, const Vec& z) {
  return {{{x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]}}};
}

using geometry::left_leg;

Mat frame_at_home(const geometry::Axes& a) { return from_columns(a[0], a[1], a[2]); }

const Mat M = frame_at_home(geometry::mount_axes);
const Mat I = frame_at_home(geometry::base_axes);
const Mat L = frame_at_home(geometry::leg_axes);

Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec plus(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec times(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// The home point h carried by the first m joints of the leg, in base
// coordinates.
Vec carried(Vec h, int m, int k0, double sigma, const StateVector& x) {
  // Joints are applied from the (m-1)-th down to the first, each turning h about its line through
  // its mirrored home point, so the outermost joint acts first. With m = 0, h comes back
  // unchanged. The result is in base coordinates, before the base rotation.
  for (int j = m - 1; j >= 0; --j) {
    Vec o = left_leg[static_cast<std::size_t>(j)].home;
    o[1] *= sigma;
    const Vec t = rotate(axis_angle(left_leg[static_cast<std::size_t>(j)].axis, x[static_cast<std::size_t>(k0 + j - 1)]),
                         minus(h, o));
    h = plus(t, o);
  }
  return h;
}

}  // namespace

Motion reference_motion(const std::string& site, char side, const StateVector& x) {
  const int index = geometry::site_index(site);
  // k counts the joints that move the site: index + 1, except for the toe sole (index 8), which
  // shares the toe's eight.
  const int k = index == 8 ? 8 : index + 1;
  const int k0 = side == 'l' ? 7 : 15;
  const double sigma = side == 'l' ? 1.0 : -1.0;
  auto q = [&](int i) { return x[static_cast<std::size_t>(i - 1)]; };
  // dq(i) is x[22 + i - 1], the rate stored 22 elements after q(i).
  auto dq = [&](int i) { return x[static_cast<std::size_t>(21 + i)]; };
  const Vec pb = {q(1), q(2), q(3)};
  auto home = [&](int j) {
    Vec h = j == 8 ? geometry::left_toe_sole : left_leg[static_cast<std::size_t>(j)].home;
    h[1] *= sigma;
    return h;
  };

  // Every axis in chain order: coordinate, world direction, world point.
  struct Axis {
    int coordinate;
    Vec a, o;
  };
  std::vector<Axis> axes;
  // All three base axes pass through the base origin. q4 turns about world x, q5 about the
  // once-turned y, and q6 about the twice-turned z.
  const Mat Rx = axis_angle({1, 0, 0}, q(4)), Rxy = product(Rx, axis_angle({0, 1, 0}, q(5)));
  const Mat Rb = product(Rxy, axis_angle({0, 0, 1}, q(6)));
  axes.push_back({4, {1, 0, 0}, pb});
  axes.push_back({5, rotate(Rx, {0, 1, 0}), pb});
  axes.push_back({6, rotate(Rxy, {0, 0, 1}), pb});
  Mat R = Rb;
  for (int j = 0; j < k; ++j) {
    // Joint j's world direction uses R, the orientation before joint j. Its point is its home
    // point carried by the j joints before it.
    axes.push_back({k0 + j, rotate(R, left_leg[static_cast<std::size_t>(j)].axis),
                    plus(pb, rotate(Rb, carried(home(j), j, k0, sigma, x)))});
    R = product(R, axis_angle(left_leg[static_cast<std::size_t>(j)].axis, q(k0 + j)));
  }
  const Vec p = plus(pb, rotate(Rb, carried(home(index == 8 ? 8 : index), k, k0, sigma, x)));

  // Velocities: of the base origin, of every axis's point and of the site;
  // the angular velocity of the frame before each axis.
  const Vec vb = {dq(1), dq(2), dq(3)};
  auto velocity_of = [&](const Vec& point, std::size_t axes_before) {
    Vec v = vb;
    // A point's velocity is the base velocity plus a_l × (point − o_l) · dq for each axis before
    // it in the chain.
    for (std::size_t l = 0; l < axes_before; ++l) v = plus(v, times(cross(axes[l].a, minus(point, axes[l].o)), dq(axes[l].coordinate)));
    return v;
  };
  auto omega_before = [&](std::size_t i) {
    Vec w{};
    for (std::size_t l = 0; l < i; ++l) w = plus(w, times(axes[l].a, dq(axes[l].coordinate)));
    return w;
  };
  // The last field is the site's angular velocity: the sum of a · dq over every axis.
  Motion m{std::vector<double>(66, 0.0), std::vector<double>(66, 0.0), std::vector<double>(66, 0.0), omega_before(axes.size())};
  auto set = [](std::vector<double>& J, int column, const Vec& v) {
    for (int i = 0; i < 3; ++i) J[static_cast<std::size_t>(i + 3 * (column - 1))] = v[static_cast<std::size_t>(i)];
  };
  set(m.jac, 1, {1, 0, 0});
  set(m.jac, 2, {0, 1, 0});
  set(m.jac, 3, {0, 0, 1});
  const Vec v = velocity_of(p, axes.size());
  for (std::size_t i = 0; i < axes.size(); ++i) {
    const Axis& a = axes[i];
    const Vec r = minus(p, a.o);
    // An axis direction changes as ω × a, where ω is the angular velocity before that axis. The
    // column a × r therefore changes as ȧ × r + a × (v_site − v_point). Columns 1 to 3 of jacdot
    // stay zero because their columns are constant.
    const Vec rate = cross(omega_before(i), a.a);
    set(m.jac, a.coordinate, cross(a.a, r));
    set(m.jacdot, a.coordinate, plus(cross(rate, r), cross(a.a, minus(v, velocity_of(a.o, i)))));
    set(m.angjac, a.coordinate, a.a);
  }
  return m;
}

Pose reference_pose(const std::string& site, char side, const StateVector& x) {
  const int index = geometry::site_index(site);
  const int k = index == 8 ? 8 : index + 1;  // joints that move the site frame
  const int k0 = side == 'l' ? 7 : 15;
  const double sigma = side == 'l' ? 1.0 : -1.0;
  auto q = [&](int i) { return x[static_cast<std::size_t>(i - 1)]; };

  const Mat Rb = product(product(axis_angle({1, 0, 0}, q(4)), axis_angle({0, 1, 0}, q(5))), axis_angle({0, 0, 1}, q(6)));
  Mat R = Rb;
  for (int j = 0; j < k; ++j) R = product(R, axis_angle(left_leg[static_cast<std::size_t>(j)].axis, q(k0 + j)));
  R = product(R, index == 0 ? M : index == 1 ? I : L);

  Vec home = index == 8 ? geometry::left_toe_sole : left_leg[static_cast<std::size_t>(index)].home;
  home[1] *= sigma;
  // The site's home point, mirrored for the right leg, carried by its k joints, then turned by the
  // base orientation.
  const Vec w = rotate(Rb, carried(home, k, k0, sigma, x));
  return {R, {q(1) + w[0], q(2) + w[1], q(3) + w[2]}};
}

std::array<double, 9> column_major(const Mat& m) {
  std::array<double, 9> out{};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) out[static_cast<std::size_t>(i + 3 * j)] = m[i][j];
  return out;
}

}  // namespace bipedkin::testing
