// Benchmarks of the dynamics rows against MuJoCo and Orocos KDL, one state
// a call, on states drawn in turn from a pool of 16384 that do not come
// round often enough to be learnt (the inertial parameters are the shipped
// example's, data/inertias/example.json):
//
//   ours/mass_matrix            M(q): its kernel with its own sines and cosines
//                               (19 sincos into a table, as the kernel library's
//                               kernels take them), then the composite rigid
//                               body algorithm
//   ours/bias_forces            C dq + g, the same way
//   ours/inverse_dynamics       M ddq + C dq + g from [q; dq; ddq]
//   ours/mass_matrix+bias       the two from one pass: one table of sines and
//                               cosines, one pass along each leg (a set,
//                               model::mass_matrix_and_bias)
//   mujoco/mass_matrix          mj_kinematics, mj_comPos, mj_crb, mj_fullM on the
//                               exported MJCF
//   mujoco/inverse_dynamics     the same, then mj_comVel and mj_rne with qacc
//   mujoco/mass_matrix+bias     the same, then mj_comVel and mj_rne without
//   kdl/leg_mass_matrix         ChainDynParam::JntToMass of one leg (8 x 8),
//                               the base held
//
// The targets (BENCHMARKS.md): ours/mass_matrix at least 4x faster than
// mujoco/mass_matrix, ours/inverse_dynamics 4x faster than
// mujoco/inverse_dynamics, ours/mass_matrix+bias at most 0.7x the sum of
// ours/mass_matrix and ours/bias_forces, ours/mass_matrix 10x faster than
// kdl/leg_mass_matrix. Before anything is timed, the setup checks that each
// pair compared computes the same numbers, and stops if one does not.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "evaluators/dynamics/dynamics.hpp"
#include "model/robot.hpp"
#include "support/dynamics.hpp"
#if BIPEDKIN_HAVE_MUJOCO
#include "support/mujoco_model.hpp"
#endif
#if BIPEDKIN_HAVE_KDL
#include <kdl/chaindynparam.hpp>
#include <kdl/jntarray.hpp>
#include <kdl/jntspaceinertiamatrix.hpp>

#include "support/kdl_dynamics.hpp"
#endif

namespace {

using namespace bipedkin;
namespace rows {
using namespace evaluators::dynamics;
using namespace evaluators::centroidal;
}  // namespace rows
using testing::dynamics::Input;

constexpr std::size_t pool_size = 16384;
constexpr unsigned all_angles = (1u << model::angle_count) - 1;

const std::vector<Input>& pool() {
  static const std::vector<Input> states = [] {
    std::mt19937_64 rng(2025);
    std::vector<Input> s(pool_size);
    for (Input& z : s) z = testing::dynamics::random_input(rng, 3.0);
    return s;
  }();
  return states;
}

const model::Inertias& parameters() { return testing::dynamics::example(); }

// The row's kernel as the kernel library runs it: its sines and cosines
// into a table, one sincos an angle, then its arithmetic reading them, all
// inlined into one function (flatten), as the library compiles its kernels.
template <class... K>
[[gnu::noinline, gnu::flatten]] void evaluate(double* out, const Input& z) {
  const testing::dynamics::View view{z.data(), &parameters()};
  model::AngleTable<double> table;
  model::fill_angles<all_angles>(table, view);
  const model::WithAngles<testing::dynamics::View> x{view, &table};
  (K::evaluate(out, x), ...);
}

// M and the bias from one table and one pass along each leg.
[[gnu::noinline, gnu::flatten]] void mass_matrix_and_bias(double* m, double* bias, const Input& z) {
  const testing::dynamics::View view{z.data(), &parameters()};
  model::AngleTable<double> table;
  model::fill_angles<all_angles>(table, view);
  const model::WithAngles<testing::dynamics::View> x{view, &table};
  model::mass_matrix_and_bias(x, model::positions(x), rows::matrix_sink<22>(m), rows::column_sink(bias));
}

template <class K>
void ours(benchmark::State& state) {
  std::vector<double> out(K::rows * K::cols);
  std::size_t i = 0;
  for (auto _ : state) {
    evaluate<K>(out.data(), pool()[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    i = (i + 1) % pool_size;
  }
}

void ours_mass_matrix_and_bias(benchmark::State& state) {
  std::vector<double> m(22 * 22), bias(22);
  std::size_t i = 0;
  for (auto _ : state) {
    mass_matrix_and_bias(m.data(), bias.data(), pool()[i]);
    benchmark::DoNotOptimize(m.data());
    benchmark::DoNotOptimize(bias.data());
    benchmark::ClobberMemory();
    i = (i + 1) % pool_size;
  }
}

[[noreturn]] void disagree(const char* what, double ours, double theirs) {
  std::fprintf(stderr, "bipedkin_dynamics_bench: %s: ours %.17g, theirs %.17g; nothing timed\n", what, ours, theirs);
  std::exit(1);
}
void check(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs, double tolerance) {
  double scale = 1.0;
  for (double v : theirs) scale = std::max(scale, std::abs(v));
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (!(std::abs(ours[i] - theirs[i]) <= tolerance * scale)) disagree(what, ours[i], theirs[i]);
}

#if BIPEDKIN_HAVE_MUJOCO
const testing::MujocoModel& mujoco() {
  static const testing::MujocoModel mj(parameters());
  return mj;
}

void set_mujoco(const Input& z) {
  const testing::MujocoModel& mj = mujoco();
  mj.set_state(z.data());
  for (int k = 0; k < 22; ++k) mj.d->qacc[k] = z[44 + static_cast<std::size_t>(k)];
}

void mujoco_mass_matrix(double* m) {
  const testing::MujocoModel& mj = mujoco();
  mj_kinematics(mj.m, mj.d);
  mj_comPos(mj.m, mj.d);
  mj_crb(mj.m, mj.d);
  mj_fullM(mj.m, m, mj.d->qM);
}

void mujoco_mass_matrix_bench(benchmark::State& state) {
  std::vector<double> m(22 * 22);
  std::size_t i = 0;
  for (auto _ : state) {
    set_mujoco(pool()[i]);
    mujoco_mass_matrix(m.data());
    benchmark::DoNotOptimize(m.data());
    benchmark::ClobberMemory();
    i = (i + 1) % pool_size;
  }
}

// With flg_acc 1: M qacc + bias; with 0: the bias.
template <int WithAcceleration>
void mujoco_rne_bench(benchmark::State& state) {
  const testing::MujocoModel& mj = mujoco();
  std::vector<double> m(22 * 22), tau(22);
  std::size_t i = 0;
  for (auto _ : state) {
    set_mujoco(pool()[i]);
    mujoco_mass_matrix(m.data());
    mj_comVel(mj.m, mj.d);
    mj_rne(mj.m, mj.d, WithAcceleration, tau.data());
    benchmark::DoNotOptimize(m.data());
    benchmark::DoNotOptimize(tau.data());
    benchmark::ClobberMemory();
    i = (i + 1) % pool_size;
  }
}
#endif

#if BIPEDKIN_HAVE_KDL
struct KdlLeg {
  KDL::Chain chain = testing::kdl::leg_dynamics_chain('l', parameters());
  KDL::ChainDynParam dynamics{chain, KDL::Vector(0.0, 0.0, -9.81)};
};
KdlLeg& kdl_leg() {
  static KdlLeg leg;
  return leg;
}

void kdl_leg_mass_matrix(benchmark::State& state) {
  KdlLeg& leg = kdl_leg();
  KDL::JntArray q(8);
  KDL::JntSpaceInertiaMatrix h(8);
  std::size_t i = 0;
  for (auto _ : state) {
    for (int j = 0; j < 8; ++j) q(j) = pool()[i][6 + static_cast<std::size_t>(j)];
    leg.dynamics.JntToMass(q, h);
    benchmark::DoNotOptimize(h.data.data());
    benchmark::ClobberMemory();
    i = (i + 1) % pool_size;
  }
}
#endif

// Each pair compared computes the same numbers.
void check_agreement() {
  const Input& z = pool()[0];
  std::vector<double> m(22 * 22), bias(22), shared_m(22 * 22), shared_bias(22);
  evaluate<rows::MassMatrix>(m.data(), z);
  evaluate<rows::BiasForces>(bias.data(), z);
  mass_matrix_and_bias(shared_m.data(), shared_bias.data(), z);
  check("mass_matrix+bias against mass_matrix", shared_m, m, 0.0);
  check("mass_matrix+bias against bias_forces", shared_bias, bias, 0.0);
#if BIPEDKIN_HAVE_MUJOCO
  {
    std::vector<double> mj_m(22 * 22), tau(22), inverse(22);
    set_mujoco(z);
    mujoco_mass_matrix(mj_m.data());
    // The example's inertias are not diagonal: MuJoCo's compiler turns them
    // to principal axes first, to about 1e-7.
    check("mass_matrix against MuJoCo", m, mj_m, 1e-6);
    mj_comVel(mujoco().m, mujoco().d);
    mj_rne(mujoco().m, mujoco().d, 1, tau.data());
    for (int k = 0; k < 22; ++k) tau[static_cast<std::size_t>(k)] += mujoco().m->dof_armature[k] * z[44 + static_cast<std::size_t>(k)];
    evaluate<rows::InverseDynamics>(inverse.data(), z);
    check("inverse_dynamics against MuJoCo", inverse, tau, 1e-6);
  }
#endif
#if BIPEDKIN_HAVE_KDL
  {
    // With the base held the leg's block, less its armatures, is KDL's.
    KDL::JntArray q(8);
    KDL::JntSpaceInertiaMatrix h(8);
    for (int j = 0; j < 8; ++j) q(j) = z[6 + static_cast<std::size_t>(j)];
    kdl_leg().dynamics.JntToMass(q, h);
    std::vector<double> ours_leg, kdl;
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) {
        ours_leg.push_back(m[static_cast<std::size_t>((6 + i) + 22 * (6 + j))] -
                           (i == j ? parameters().armature(model::Side::left, i) : 0.0));
        kdl.push_back(h(i, j));
      }
    check("the left leg's mass matrix against KDL", ours_leg, kdl, 1e-12);
  }
#endif
}

}  // namespace

BENCHMARK(ours<rows::MassMatrix>)->Name("ours/mass_matrix");
BENCHMARK(ours<rows::BiasForces>)->Name("ours/bias_forces");
BENCHMARK(ours<rows::InverseDynamics>)->Name("ours/inverse_dynamics");
BENCHMARK(ours_mass_matrix_and_bias)->Name("ours/mass_matrix+bias");
#if BIPEDKIN_HAVE_MUJOCO
BENCHMARK(mujoco_mass_matrix_bench)->Name("mujoco/mass_matrix");
BENCHMARK(mujoco_rne_bench<1>)->Name("mujoco/inverse_dynamics");
BENCHMARK(mujoco_rne_bench<0>)->Name("mujoco/mass_matrix+bias");
#endif
#if BIPEDKIN_HAVE_KDL
BENCHMARK(kdl_leg_mass_matrix)->Name("kdl/leg_mass_matrix");
#endif

int main(int argc, char** argv) {
  check_agreement();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
