// Spatial vectors and inertias, in the manner of Featherstone's book and
// of Pinocchio's Motion, Force and Inertia, over the structured vectors of
// model/linalg.hpp: a structural zero or unit element stays a type, so an
// axis or an offset with zeros in it costs only the arithmetic of its other
// elements.
//
// A spatial vector is given in the coordinates of one frame and about that
// frame's origin:
//
//   Motion  [angular velocity w; linear velocity v of the point at the origin]
//   Force   [moment n about the origin; force f]
//   SpatialInertia  mass m, first moment h = m c (c the centre of mass) and
//                   the rotational inertia I about the origin
//
// The momentum of a body moving with [w; v] is I [w; v] = [I w + h x v;
// m v - h x w]; a spatial inertia whose I is a structural zero carries the
// mass and first moment alone, for quantities that need no more (the centre
// of mass, gravity), and everything below then leaves I out.
#pragma once

#include <concepts>
#include <tuple>
#include <type_traits>

#include "model/linalg.hpp"

namespace bipedkin::model::inline BIPEDKIN_TARGET {

// ---------------------------------------------------------------------------
// Symmetric 3x3 matrices

template <Scalar XX, Scalar YY, Scalar ZZ, Scalar XY, Scalar XZ, Scalar YZ>
struct Sym3 {
  [[no_unique_address]] XX xx;
  [[no_unique_address]] YY yy;
  [[no_unique_address]] ZZ zz;
  [[no_unique_address]] XY xy;
  [[no_unique_address]] XZ xz;
  [[no_unique_address]] YZ yz;
};
template <class XX, class YY, class ZZ, class XY, class XZ, class YZ>
Sym3(XX, YY, ZZ, XY, XZ, YZ) -> Sym3<XX, YY, ZZ, XY, XZ, YZ>;

template <class T>
using SymmetricOf = Sym3<T, T, T, T, T, T>;
using ZeroSymmetric = Sym3<Zero, Zero, Zero, Zero, Zero, Zero>;

template <class T>
inline constexpr bool is_sym3 = false;
template <class XX, class YY, class ZZ, class XY, class XZ, class YZ>
inline constexpr bool is_sym3<Sym3<XX, YY, ZZ, XY, XZ, YZ>> = true;
template <class T>
concept AnySym3 = is_sym3<T>;

constexpr auto operator+(const AnySym3 auto& a, const AnySym3 auto& b) {
  return Sym3{a.xx + b.xx, a.yy + b.yy, a.zz + b.zz, a.xy + b.xy, a.xz + b.xz, a.yz + b.yz};
}

constexpr auto operator*(const AnySym3 auto& s, const AnyVec3 auto& v) {
  return Vec3{s.xx * v.x + s.xy * v.y + s.xz * v.z, s.xy * v.x + s.yy * v.y + s.yz * v.z,
              s.xz * v.x + s.yz * v.y + s.zz * v.z};
}

// R S R^T: S turned by the rotation R. Element (i, j) is r_i . (S r_j) with
// r_i the rows of R, so the zeros of an elementary or permuted rotation
// leave out what they would multiply.
constexpr auto rotated(const AnyMat3 auto& r, const AnySym3 auto& s) {
  if constexpr (std::same_as<std::remove_cvref_t<decltype(s)>, ZeroSymmetric>) {
    return ZeroSymmetric{};
  } else {
    const Vec3 r1{r.c1.x, r.c2.x, r.c3.x};
    const Vec3 r2{r.c1.y, r.c2.y, r.c3.y};
    const Vec3 r3{r.c1.z, r.c2.z, r.c3.z};
    const auto s1 = s * r1;
    const auto s2 = s * r2;
    const auto s3 = s * r3;
    return Sym3{dot(r1, s1), dot(r2, s2), dot(r3, s3), dot(r1, s2), dot(r1, s3), dot(r2, s3)};
  }
}

// R S R^T for R the elementary rotation about axis Axis (0: x, 1: y, 2: z)
// whose sine and cosine are a.s and a.c: of the two axes i, j it mixes (x
// and y about z, y and z about x, z and x about y) and the axis k it keeps,
//   ii' = c^2 ii - 2cs ij + s^2 jj,  jj' = ii + jj - ii' (the trace stays),
//   ij' = cs (ii - jj) + (c^2 - s^2) ij,  ik' = c ik - s jk,  jk' = s ik + c jk,
//   kk' = kk,
// two thirds of the arithmetic of the rows-times-columns form.
template <int Axis>
constexpr auto rotated_about(const auto& a, const AnySym3 auto& s) {
  if constexpr (std::same_as<std::remove_cvref_t<decltype(s)>, ZeroSymmetric>) {
    return ZeroSymmetric{};
  } else {
    const auto c2 = a.c * a.c;
    const auto s2 = a.s * a.s;
    const auto cs = a.c * a.s;
    const auto cd = c2 - s2;
    const auto twice_cs = cs + cs;
    // The turned ii, jj, ij, ik and jk.
    const auto turn = [&](const auto& ii, const auto& jj, const auto& ij, const auto& ik, const auto& jk) {
      const auto ii2 = c2 * ii - twice_cs * ij + s2 * jj;
      return std::tuple{ii2, ii + jj - ii2, cs * (ii - jj) + cd * ij, a.c * ik - a.s * jk, a.s * ik + a.c * jk};
    };
    if constexpr (Axis == 2) {
      const auto [xx, yy, xy, xz, yz] = turn(s.xx, s.yy, s.xy, s.xz, s.yz);
      return Sym3{xx, yy, s.zz, xy, xz, yz};
    } else if constexpr (Axis == 0) {
      const auto [yy, zz, yz, xy, xz] = turn(s.yy, s.zz, s.yz, s.xy, s.xz);
      return Sym3{s.xx, yy, zz, xy, xz, yz};
    } else {
      const auto [zz, xx, xz, yz, xy] = turn(s.zz, s.xx, s.xz, s.yz, s.xy);
      return Sym3{xx, s.yy, zz, xy, xz, yz};
    }
  }
}

// ---------------------------------------------------------------------------
// Motions and forces

template <AnyVec3 W, AnyVec3 V>
struct Motion {
  W angular;
  V linear;
};
template <class W, class V>
Motion(W, V) -> Motion<W, V>;

template <AnyVec3 N, AnyVec3 F>
struct Force {
  N angular;
  F linear;
};
template <class N, class F>
Force(N, F) -> Force<N, F>;

template <class T>
inline constexpr bool is_motion = false;
template <class W, class V>
inline constexpr bool is_motion<Motion<W, V>> = true;
template <class T>
concept AnyMotion = is_motion<T>;

template <class T>
inline constexpr bool is_force = false;
template <class N, class F>
inline constexpr bool is_force<Force<N, F>> = true;
template <class T>
concept AnyForce = is_force<T>;

inline constexpr Motion zero_motion{Vec3{Zero{}, Zero{}, Zero{}}, Vec3{Zero{}, Zero{}, Zero{}}};

constexpr auto operator+(const AnyMotion auto& a, const AnyMotion auto& b) {
  return Motion{a.angular + b.angular, a.linear + b.linear};
}
constexpr auto operator*(const AnyMotion auto& m, Scalar auto s) { return Motion{m.angular * s, m.linear * s}; }

constexpr auto operator+(const AnyForce auto& a, const AnyForce auto& b) {
  return Force{a.angular + b.angular, a.linear + b.linear};
}
constexpr auto operator-(const AnyForce auto& a, const AnyForce auto& b) {
  return Force{a.angular - b.angular, a.linear - b.linear};
}

// The power of a force on a motion: a generalized force's element, where
// the motion is a joint's axis.
constexpr auto dot(const AnyMotion auto& m, const AnyForce auto& f) {
  return dot(m.angular, f.angular) + dot(m.linear, f.linear);
}

// a x b of two motions: the rate of b carried by a frame moving with a.
constexpr auto cross(const AnyMotion auto& a, const AnyMotion auto& b) {
  return Motion{cross(a.angular, b.angular), cross(a.angular, b.linear) + cross(a.linear, b.angular)};
}

// a x* f: the rate of a momentum f carried by a frame moving with a.
constexpr auto cross(const AnyMotion auto& a, const AnyForce auto& f) {
  return Force{cross(a.angular, f.angular) + cross(a.linear, f.linear), cross(a.angular, f.linear)};
}

// ---------------------------------------------------------------------------
// Frames
//
// A frame B given in a frame A by its orientation R (B's axes in A's
// coordinates) and its origin p (in A's coordinates).

// A force in B's coordinates about B's origin, in A's about A's.
constexpr auto force_to_parent(const AnyMat3 auto& r, const AnyVec3 auto& p, const AnyForce auto& f) {
  const auto linear = r * f.linear;
  return Force{r * f.angular + cross(p, linear), linear};
}

// A motion in A's coordinates about A's origin, in B's about B's: the
// velocity of the point at B's origin is v + w x p.
constexpr auto motion_to_child(const AnyMat3 auto& r, const AnyVec3 auto& p, const AnyMotion auto& m) {
  return Motion{transpose_times(r, m.angular), transpose_times(r, m.linear + cross(m.angular, p))};
}

// ---------------------------------------------------------------------------
// Spatial inertias

template <Scalar M, AnyVec3 H, AnySym3 I>
struct SpatialInertia {
  M mass;
  H first_moment;
  I rotational;  // about the origin
};
template <class M, class H, class I>
SpatialInertia(M, H, I) -> SpatialInertia<M, H, I>;

template <class T>
inline constexpr bool is_spatial_inertia = false;
template <class M, class H, class I>
inline constexpr bool is_spatial_inertia<SpatialInertia<M, H, I>> = true;
template <class T>
concept AnyInertia = is_spatial_inertia<T>;

constexpr auto operator+(const AnyInertia auto& a, const AnyInertia auto& b) {
  return SpatialInertia{a.mass + b.mass, a.first_moment + b.first_moment, a.rotational + b.rotational};
}

// The momentum of the body moving with m.
constexpr auto operator*(const AnyInertia auto& i, const AnyMotion auto& m) {
  return Force{i.rotational * m.angular + cross(i.first_moment, m.linear),
               m.linear * i.mass - cross(i.first_moment, m.angular)};
}

// The same inertia about a point at -p, that is, about a new origin of which
// the old origin is at p: h' = h + m p and, for the rotational inertia,
// I - [h]x [p]x - [p]x [h']x, element (i, j) = I_ij + (h.p + p.h') delta_ij
// - p_i h_j - h'_i p_j (symmetric, since h' = h + m p).
constexpr auto shifted(const AnyInertia auto& i, const AnyVec3 auto& p) {
  const auto h = i.first_moment;
  const auto h2 = h + p * i.mass;
  if constexpr (std::same_as<std::remove_cvref_t<decltype(i.rotational)>, ZeroSymmetric>) {
    return SpatialInertia{i.mass, h2, ZeroSymmetric{}};
  } else {
    const auto k = dot(h, p) + dot(p, h2);
    const auto& r = i.rotational;
    return SpatialInertia{i.mass, h2,
                          Sym3{r.xx + k - (p.x * h.x + h2.x * p.x), r.yy + k - (p.y * h.y + h2.y * p.y),
                               r.zz + k - (p.z * h.z + h2.z * p.z), r.xy - (p.x * h.y + h2.x * p.y),
                               r.xz - (p.x * h.z + h2.x * p.z), r.yz - (p.y * h.z + h2.y * p.z)}};
  }
}

// A body's inertia about its centre of mass: its mass, the centre's
// position and the rotational inertia about it, in some frame's
// coordinates. Newton's and Euler's equations at the centre take less
// arithmetic than the spatial inertia about the origin, where no composite
// is to be formed.
template <Scalar M, AnyVec3 C, AnySym3 I>
struct CentralInertia {
  M mass;
  C centre;
  I rotational;  // about the centre
};
template <class M, class C, class I>
CentralInertia(M, C, I) -> CentralInertia<M, C, I>;

// The force that moves the body with velocity v and acceleration a (both
// about the frame's origin; a spatial acceleration): the centre's velocity
// v_c = v + w x c and acceleration a_c = a + alpha x c + w x v_c, the force
// m a_c, the moment I alpha + w x I w about the centre, and that force and
// moment about the origin.
constexpr auto central_force(const auto& i, const AnyMotion auto& v, const AnyMotion auto& a) {
  const auto vc = v.linear + cross(v.angular, i.centre);
  const auto f = (a.linear + cross(a.angular, i.centre) + cross(v.angular, vc)) * i.mass;
  return Force{i.rotational * a.angular + cross(v.angular, i.rotational * v.angular) + cross(i.centre, f), f};
}

// The momentum of the body moving with v, about the frame's origin.
constexpr auto central_momentum(const auto& i, const AnyMotion auto& v) {
  const auto linear = (v.linear + cross(v.angular, i.centre)) * i.mass;
  return Force{i.rotational * v.angular + cross(i.centre, linear), linear};
}

// The spatial inertia about the origin of a body given about its centre c:
// first moment m c, and I_c + m (|c|^2 1 - c c^T).
constexpr auto about_origin(const auto& i) {
  const auto mc = i.centre * i.mass;
  if constexpr (std::same_as<std::remove_cvref_t<decltype(i.rotational)>, ZeroSymmetric>) {
    return SpatialInertia{i.mass, mc, ZeroSymmetric{}};
  } else {
    const auto& c = i.centre;
    const auto& r = i.rotational;
    const auto xx = mc.x * c.x;
    const auto yy = mc.y * c.y;
    const auto zz = mc.z * c.z;
    return SpatialInertia{i.mass, mc,
                          Sym3{r.xx + (yy + zz), r.yy + (xx + zz), r.zz + (xx + yy), r.xy - mc.x * c.y, r.xz - mc.x * c.z,
                               r.yz - mc.y * c.z}};
  }
}

// A body's parameters as a spatial inertia about its frame's origin; with
// WithRotational false, its mass and first moment alone.
template <bool WithRotational, class Body>
constexpr auto spatial_inertia(const Body& b) {
  const Vec3 h{b.first_moment.x, b.first_moment.y, b.first_moment.z};
  if constexpr (WithRotational) {
    const auto& o = b.about_origin;
    return SpatialInertia{b.mass, h, Sym3{o.xx, o.yy, o.zz, o.xy, o.xz, o.yz}};
  } else {
    return SpatialInertia{b.mass, h, ZeroSymmetric{}};
  }
}

// The same about its centre of mass; with WithRotational false, its mass and
// centre alone.
template <bool WithRotational, class Body>
constexpr auto central_inertia(const Body& b) {
  const Vec3 c{b.com.x, b.com.y, b.com.z};
  if constexpr (WithRotational) {
    const auto& o = b.about_com;
    return CentralInertia{b.mass, c, Sym3{o.xx, o.yy, o.zz, o.xy, o.xz, o.yz}};
  } else {
    return CentralInertia{b.mass, c, ZeroSymmetric{}};
  }
}

}  // namespace bipedkin::model::inline BIPEDKIN_TARGET
