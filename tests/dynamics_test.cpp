// The dynamics by their identities, on random states and random valid
// inertial parameters (full and diagonal inertias, armatures): the mass
// matrix symmetric positive definite and the kinetic energy's; g the
// gradient of the potential energy; the bias less g the Coriolis terms of
// the mass matrix's derivatives (Christoffel); the inverse dynamics and the
// residual M ddq + bias (- B u); the centroidal quantities against their
// definitions and the centre of mass against the bodies' centres placed by
// the kinematic evaluators; a free fall that keeps its energy and changes
// its momentum by gravity alone. And the rows' structure: which inputs each
// reads (recorded at compile time, as the kernel library records them), and
// the Jacobians of the residual's rows against differences, inside their
// sparsity patterns, and bit for bit the forward-mode derivative the kernel
// library's dual numbers take of the residual.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "evaluators/dynamics/dynamics.hpp"
#include "kernels/angles.hpp"
#include "kernels/derivative.hpp"
#include "support/dynamics.hpp"
#include "support/harness.hpp"
#include "tables/residual.hpp"

namespace bipedkin::testing {
namespace {

namespace rows {
using namespace evaluators::dynamics;
using namespace evaluators::centroidal;
}  // namespace rows
using dynamics::Input;
using dynamics::n;
using Vec = std::vector<double>;

// Random inertias (full, then diagonal) with random states.
template <class F>
void on_random_cases(std::uint64_t seed, int trials, F&& f) {
  std::mt19937_64 rng(seed);
  for (int trial = 0; trial < trials; ++trial) {
    const model::Inertias in = dynamics::random_inertias(rng, trial % 2 == 1);
    f(in, dynamics::random_input(rng, trial < trials / 2 ? 1.5 : 6.0));
  }
}

double largest(const Vec& v) {
  double m = 0.0;
  for (double e : v) m = std::max(m, std::abs(e));
  return m;
}

// Lower triangle L with L L^T = M (22 x 22, column-major); false when M is
// not positive definite.
bool cholesky(const Vec& m, Vec& l) {
  l.assign(n * n, 0.0);
  for (int j = 0; j < n; ++j) {
    double d = m[j + n * j];
    for (int k = 0; k < j; ++k) d -= l[j + n * k] * l[j + n * k];
    if (!(d > 0.0)) return false;
    l[j + n * j] = std::sqrt(d);
    for (int i = j + 1; i < n; ++i) {
      double s = m[i + n * j];
      for (int k = 0; k < j; ++k) s -= l[i + n * k] * l[j + n * k];
      l[i + n * j] = s / l[j + n * j];
    }
  }
  return true;
}

// M^-1 b by its Cholesky factor.
Vec solve(const Vec& l, Vec b) {
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < i; ++k) b[i] -= l[i + n * k] * b[k];
    b[i] /= l[i + n * i];
  }
  for (int i = n - 1; i >= 0; --i) {
    for (int k = i + 1; k < n; ++k) b[i] -= l[k + n * i] * b[k];
    b[i] /= l[i + n * i];
  }
  return b;
}

// A x, A column-major with `cols` columns.
Vec times(const Vec& a, int cols, const double* x) {
  const int r = static_cast<int>(a.size()) / cols;
  Vec y(static_cast<std::size_t>(r), 0.0);
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < r; ++i) y[i] += a[i + r * j] * x[j];
  return y;
}

// d f / d z(i) by central differences.
template <class F>
Vec difference(const F& f, Input z, int i, double h = 1e-6) {
  z[i] += h;
  const Vec up = f(z);
  z[i] -= 2 * h;
  const Vec down = f(z);
  Vec d(up.size());
  for (std::size_t k = 0; k < d.size(); ++k) d[k] = (up[k] - down[k]) / (2 * h);
  return d;
}

// The rate of f along the motion: d/dt f(q + t dq) at t = 0, q moving alone.
template <class F>
Vec along_motion(const F& f, const Input& z, double h = 1e-6) {
  Input up = z, down = z;
  for (int k = 0; k < n; ++k) {
    up[k] += h * z[n + k];
    down[k] -= h * z[n + k];
  }
  const Vec a = f(up), b = f(down);
  Vec d(a.size());
  for (std::size_t k = 0; k < d.size(); ++k) d[k] = (a[k] - b[k]) / (2 * h);
  return d;
}

void expect_near(const Vec& a, const Vec& b, double tolerance, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  const double scale = std::max({largest(a), largest(b), 1.0});
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tolerance * scale) << what << " element " << i;
}

template <class K>
auto row(const model::Inertias& in) {
  return [&in](const Input& z) { return dynamics::evaluate<K>(in, z); };
}

TEST(Dynamics, MassMatrixIsSymmetricPositiveDefiniteWithLegsUncoupledAndGivesTheKineticEnergy) {
  on_random_cases(1, 40, [](const model::Inertias& in, const Input& z) {
    const Vec m = dynamics::evaluate<rows::MassMatrix>(in, z);
    Vec l;
    EXPECT_TRUE(cholesky(m, l));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        EXPECT_EQ(m[i + n * j], m[j + n * i]) << i << ", " << j;
        // The legs' blocks between them.
        if (i >= 6 && i < 14 && j >= 14) {
          EXPECT_EQ(m[i + n * j], 0.0);
        }
      }
    const Vec mdq = times(m, n, z.data() + n);
    double t = 0.0;
    for (int k = 0; k < n; ++k) t += 0.5 * z[n + k] * mdq[k];
    EXPECT_NEAR(dynamics::evaluate<rows::KineticEnergy>(in, z)[0], t, 1e-12 * t);
  });
}

TEST(Dynamics, GravityForcesAreTheGradientOfThePotentialEnergy) {
  on_random_cases(2, 20, [](const model::Inertias& in, const Input& z) {
    Vec gradient(n);
    for (int k = 0; k < n; ++k) gradient[k] = difference(row<rows::PotentialEnergy>(in), z, k)[0];
    expect_near(dynamics::evaluate<rows::GravityForces>(in, z), gradient, 1e-7, "g = dV/dq");
  });
}

// c_i = sum over j, k of (dM_ij/dq_k - dM_jk/dq_i / 2) dq_j dq_k.
TEST(Dynamics, BiasLessGravityIsTheCoriolisTermsOfTheMassMatrix) {
  on_random_cases(3, 10, [](const model::Inertias& in, const Input& z) {
    std::vector<Vec> dm(n);
    for (int k = 0; k < n; ++k) dm[k] = difference(row<rows::MassMatrix>(in), z, k);
    const double* dq = z.data() + n;
    Vec c(n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) c[i] += (dm[k][i + n * j] - 0.5 * dm[i][j + n * k]) * dq[j] * dq[k];
    const Vec bias = dynamics::evaluate<rows::BiasForces>(in, z), g = dynamics::evaluate<rows::GravityForces>(in, z);
    Vec coriolis(n);
    for (int i = 0; i < n; ++i) coriolis[i] = bias[i] - g[i];
    expect_near(coriolis, c, 1e-7, "bias - g");
  });
}

TEST(Dynamics, InverseDynamicsIsMassTimesAccelerationPlusBiasAndTheResidualLessActuation) {
  on_random_cases(4, 40, [](const model::Inertias& in, const Input& z) {
    Vec expected = times(dynamics::evaluate<rows::MassMatrix>(in, z), n, z.data() + 2 * n);
    const Vec bias = dynamics::evaluate<rows::BiasForces>(in, z);
    for (int k = 0; k < n; ++k) expected[k] += bias[k];
    const Vec inverse = dynamics::evaluate<rows::InverseDynamics>(in, z);
    expect_near(inverse, expected, 1e-12, "inverse_dynamics");
    // B u: the actuators' factors on their coordinates (25, 25, 16, 16, 50 a leg).
    const int driven[] = {8, 9, 10, 11, 14, 16, 17, 18, 19, 22};
    const double factor[] = {25, 25, 16, 16, 50, 25, 25, 16, 16, 50};
    Vec residual = inverse;
    for (int a = 0; a < 10; ++a) residual[driven[a] - 1] -= factor[a] * z[3 * n + a];
    expect_near(dynamics::evaluate<tables::DynamicsResidual>(in, z), residual, 1e-15, "dynamics_residual");
  });
}

TEST(Dynamics, CentroidalQuantitiesMatchTheirDefinitions) {
  on_random_cases(5, 20, [](const model::Inertias& in, const Input& z) {
    const double* dq = z.data() + n;
    const Vec a = dynamics::evaluate<rows::CentroidalMomentumMatrix>(in, z);
    const Vec j = dynamics::evaluate<rows::CentreOfMassJacobian>(in, z);
    expect_near(dynamics::evaluate<rows::Momentum>(in, z), times(a, n, dq), 1e-12, "momentum = A_G dq");
    expect_near(dynamics::evaluate<rows::CentreOfMassVelocity>(in, z), times(j, n, dq), 1e-12, "vel_com = J dq");
    // J is A_G's linear rows over the mass, and the centre of mass's derivative.
    for (int k = 0; k < n; ++k) {
      const Vec d = difference(row<rows::CentreOfMass>(in), z, k);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(j[i + 3 * k], a[i + 6 * k] / in.total_mass, 1e-12);
        EXPECT_NEAR(j[i + 3 * k], d[i], 1e-8) << "d com / dq(" << k + 1 << ")";
      }
    }
    // The biases, the rates of J and A_G along the motion times dq.
    const Vec jdot = along_motion(row<rows::CentreOfMassJacobian>(in), z);
    const Vec adot = along_motion(row<rows::CentroidalMomentumMatrix>(in), z);
    expect_near(dynamics::evaluate<rows::CentreOfMassAccelerationBias>(in, z), times(jdot, n, dq), 1e-7, "accbias_com");
    expect_near(dynamics::evaluate<rows::CentroidalMomentumBias>(in, z), times(adot, n, dq), 1e-7, "cmmbias");
  });
}

TEST(Dynamics, CentreOfMassIsTheMassWeightedSumOfTheBodiesCentresAsTheKinematicsPlaceThem) {
  const model::Inertias& in = dynamics::example();
  const char* sites[] = {"mount", "hip_abduction", "hip_rotation", "hip_flexion", "knee", "shin", "ankle", "toe"};
  on_random_states(6, 20, 3.0, [&](const StateVector& x) {
    const auto r = dynamics::base_rotation(x.data());
    const model::Triple& c = in.base.com;
    double sum[3];
    for (int i = 0; i < 3; ++i) sum[i] = in.base.mass * (x[i] + r[3 * i] * c.x + r[3 * i + 1] * c.y + r[3 * i + 2] * c.z);
    for (const model::Side side : {model::Side::left, model::Side::right}) {
      for (int row = 0; row < 8; ++row) {
        const std::string name = std::string(sites[row]) + (side == model::Side::left ? "_l" : "_r");
        // The toe's frame has the toe sole's orientation (rot_toe_sole); rot column-major.
        const std::string frame = row == 7 ? name.substr(0, 3) + "_sole" + name.substr(3) : name;
        const Vec p = eval("pos_" + name, x), rot = eval("rot_" + frame, x);
        const model::BodyInertia& b = in.leg(side, row);
        for (int i = 0; i < 3; ++i) sum[i] += b.mass * (p[i] + rot[i] * b.com.x + rot[i + 3] * b.com.y + rot[i + 6] * b.com.z);
      }
    }
    Input z{};
    std::copy(x.begin(), x.end(), z.begin());
    const Vec com = dynamics::evaluate<rows::CentreOfMass>(in, z);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(com[i], sum[i] / in.total_mass, 1e-14 * (1 + std::abs(com[i])));
  });
}

// A free fall, no actuation and the feet free, by fourth-order Runge-Kutta:
// the energy stays, the momentum's linear part changes by m g t, and its
// angular part about the centre of mass does not change at all.
TEST(Dynamics, FreeFallKeepsItsEnergyAndChangesItsMomentumByGravityAlone) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 3; ++trial) {
    const model::Inertias in = dynamics::random_inertias(rng, trial == 1);
    Input z = dynamics::random_input(rng, 1.0);
    for (int k = 2 * n; k < static_cast<int>(z.size()); ++k) z[k] = 0.0;
    for (int k = n; k < 2 * n; ++k) z[k] *= 0.5;
    const auto acceleration = [&](const Vec& s) {
      Input w{};
      std::copy(s.begin(), s.end(), w.begin());
      Vec l;
      EXPECT_TRUE(cholesky(dynamics::evaluate<rows::MassMatrix>(in, w), l));
      Vec b = dynamics::evaluate<rows::BiasForces>(in, w);
      for (double& e : b) e = -e;
      Vec ds(2 * n);
      std::copy(s.begin() + n, s.end(), ds.begin());
      const Vec ddq = solve(l, b);
      std::copy(ddq.begin(), ddq.end(), ds.begin() + n);
      return ds;
    };
    const auto energy = [&](const Input& w) {
      return dynamics::evaluate<rows::KineticEnergy>(in, w)[0] + dynamics::evaluate<rows::PotentialEnergy>(in, w)[0];
    };
    const Input start = z;
    Vec s(z.begin(), z.begin() + 2 * n);
    const double dt = 2e-4;
    const int steps = 500;
    for (int step = 0; step < steps; ++step) {
      const auto add = [&](const Vec& a, const Vec& b, double f) {
        Vec r(a);
        for (std::size_t i = 0; i < r.size(); ++i) r[i] += f * b[i];
        return r;
      };
      const Vec k1 = acceleration(s), k2 = acceleration(add(s, k1, dt / 2)), k3 = acceleration(add(s, k2, dt / 2)),
                k4 = acceleration(add(s, k3, dt));
      for (std::size_t i = 0; i < s.size(); ++i) s[i] += dt / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    }
    std::copy(s.begin(), s.end(), z.begin());
    const double t = dt * steps;
    EXPECT_NEAR(energy(z), energy(start), 1e-8 * std::abs(energy(start)) + 1e-9);
    const Vec h0 = dynamics::evaluate<rows::Momentum>(in, start), h1 = dynamics::evaluate<rows::Momentum>(in, z);
    const double g[] = {in.gravity.x, in.gravity.y, in.gravity.z};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(h1[i] - h0[i], in.total_mass * g[i] * t, 1e-9) << "linear " << i;
      EXPECT_NEAR(h1[3 + i], h0[3 + i], 1e-9) << "angular " << i;
    }
  }
}

// ---------------------------------------------------------------------------
// What the rows read

// z's elements a row reads, recorded as the kernel library records a
// kernel's reads and angles: the row run in a constant expression on a
// number that computes nothing.
struct ReadRecord {
  std::array<bool, 76> read{};
};
constexpr model::Inertias recording_inertias = [] {
  model::Inertias in;
  in.base.mass = 1.0;
  return model::with_totals(in);
}();
struct RecordingView {
  using number = kernels::angles::Nothing;
  ReadRecord* record;
  constexpr number at(int i) const {
    record->read[static_cast<std::size_t>(i)] = true;
    return {};
  }
  constexpr number q(int k) const { return at(k - 1); }
  constexpr number dq(int k) const { return at(n + k - 1); }
  constexpr number ddq(int k) const { return at(2 * n + k - 1); }
  constexpr number u(int k) const { return at(3 * n + k - 1); }
  constexpr const model::Inertias& inertias() const { return recording_inertias; }
};

template <class K>
consteval ReadRecord reads() {
  ReadRecord r;
  K::evaluate(kernels::angles::Output{}, RecordingView{&r});
  return r;
}

// The angles whose sines and cosines a row takes, recorded as the kernel
// library records them (bit i: the model's angle i): through a view whose
// every angle records itself when a turn takes it.
struct AngleRecordingView : RecordingView {
  unsigned* mask;
  template <int Index>
  constexpr kernels::angles::Recorded angle() const {
    return {mask, Index, nullptr};
  }
};
template <class K>
consteval unsigned angles() {
  ReadRecord r;
  unsigned mask = 0;
  K::evaluate(kernels::angles::Output{}, AngleRecordingView{{&r}, &mask});
  return mask;
}

// The elements of z, 1-based, as ranges [first, last].
std::array<bool, 76> elements(std::initializer_list<std::pair<int, int>> ranges) {
  std::array<bool, 76> e{};
  for (const auto& [first, last] : ranges)
    for (int i = first; i <= last; ++i) e[static_cast<std::size_t>(i - 1)] = true;
  return e;
}

// Every row takes every angle (angles 0 to 2 are the base's, 3 to 10 the
// left leg's, 11 to 18 the right's). (A Jacobian's row is gathered from the
// residual's derivative: tests/dynamics_library_test.cpp.)
TEST(Dynamics, EachRowTakesTheSinesAndCosinesOfTheAnglesItsQuantityDependsOn) {
  constexpr unsigned all = (1u << 19) - 1;
  EXPECT_EQ(angles<rows::MassMatrix>(), all);
  EXPECT_EQ(angles<rows::BiasForces>(), all);
  EXPECT_EQ(angles<rows::GravityForces>(), all);
  EXPECT_EQ(angles<tables::DynamicsResidual>(), all);
  EXPECT_EQ(angles<rows::CentreOfMass>(), all);
  EXPECT_EQ(angles<rows::CentroidalMomentumMatrix>(), all);
  EXPECT_EQ(angles<rows::PotentialEnergy>(), all);
}

TEST(Dynamics, EachRowReadsWhatItsQuantityDependsOn) {
  const auto q = std::pair{4, 22}, q_all = std::pair{1, 22}, dq = std::pair{26, 44}, dq_all = std::pair{23, 44},
             ddq = std::pair{45, 66}, u = std::pair{67, 76};
  const struct {
    const char* name;
    ReadRecord record;
    std::array<bool, 76> expected;
  } table[] = {
      {"mass_matrix", reads<rows::MassMatrix>(), elements({q})},
      {"bias_forces", reads<rows::BiasForces>(), elements({q, dq})},
      {"gravity_forces", reads<rows::GravityForces>(), elements({q})},
      {"inverse_dynamics", reads<rows::InverseDynamics>(), elements({q, dq, ddq})},
      {"dynamics_residual", reads<tables::DynamicsResidual>(), elements({q, dq, ddq, u})},
      {"com", reads<rows::CentreOfMass>(), elements({q_all})},
      {"jac_com", reads<rows::CentreOfMassJacobian>(), elements({q})},
      {"vel_com", reads<rows::CentreOfMassVelocity>(), elements({q, dq_all})},
      {"accbias_com", reads<rows::CentreOfMassAccelerationBias>(), elements({q, dq})},
      {"momentum", reads<rows::Momentum>(), elements({q, dq_all})},
      {"cmm", reads<rows::CentroidalMomentumMatrix>(), elements({q})},
      {"cmmbias", reads<rows::CentroidalMomentumBias>(), elements({q, dq})},
      {"kinetic_energy", reads<rows::KineticEnergy>(), elements({q, dq_all})},
      {"potential_energy", reads<rows::PotentialEnergy>(), elements({q_all})},
  };
  for (const auto& row : table) EXPECT_EQ(row.record.read, row.expected) << row.name;
}

}  // namespace
}  // namespace bipedkin::testing
