// A controller's quantities from the dynamics (docs/dynamics.md): at one
// state of a robot standing with bent knees, the centre of mass and its
// velocity, the centroidal momentum and its rate at ddq = 0, the force the
// feet must give for a wanted acceleration of the centre of mass, the
// joint-space inertia of a leg, and the actuator inputs that hold a leg
// against gravity when its foot is off the ground (the base held still).
//
// It uses the dynamics' kernels directly, on a view of [q; dq; ddq] over
// plain doubles with the inertial parameters read from a file:
//
//   cmake --build build --target bipedkin_dynamics_example
//   build/bin/bipedkin_dynamics_example data/inertias/example.json
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include "evaluators/dynamics/dynamics.hpp"
#include "inertias/inertias.hpp"
#include "tables/actuators.hpp"

namespace {

using namespace bipedkin;
namespace rows {
using namespace evaluators::dynamics;     // the equations of motion
using namespace evaluators::centroidal;   // the centre of mass and the centroidal momentum
}  // namespace rows

// The view the dynamics read: the coordinates, their rates and
// accelerations (1-based, as the state numbers them), and the parameters.
struct View {
  using number = double;
  const double* z;  // [q; dq; ddq], 66 doubles
  const model::Inertias* parameters;
  double q(int k) const { return z[k - 1]; }
  double dq(int k) const { return z[22 + k - 1]; }
  double ddq(int k) const { return z[44 + k - 1]; }
  const model::Inertias& inertias() const { return *parameters; }
};

template <class K>
std::vector<double> evaluate(const model::Inertias& in, const std::vector<double>& z) {
  std::vector<double> out(K::rows * K::cols, 0.0);  // elements a row leaves are zero
  K::evaluate(out.data(), View{z.data(), &in});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s INERTIAS.json\n", argv[0]);
    return 64;
  }
  try {
    const model::Inertias in = inertias::read_file(argv[1]);

    // Standing with bent knees, the base at 1 m, moving and pitching forward,
    // the left hip flexing.
    std::vector<double> z(66, 0.0);
    z[2] = 1.0;                   // q(3), the base's height
    for (int leg : {6, 14}) {     // the legs' first coordinates, 0-based
      z[leg + 3] = -0.4;          // hip flexion
      z[leg + 4] = 0.8;           // knee
      z[leg + 6] = -0.8;          // ankle, tied to the knee
    }
    z[22] = 0.1;                  // dq(1): the base moving forward at 0.1 m/s
    z[22 + 4] = 0.2;              // dq(5): pitching forward
    z[22 + 9] = 0.5;              // dq(10): the left hip flexing

    const std::vector<double> c = evaluate<rows::CentreOfMass>(in, z);
    const std::vector<double> v = evaluate<rows::CentreOfMassVelocity>(in, z);
    const std::vector<double> h = evaluate<rows::Momentum>(in, z);
    const std::vector<double> hdot = evaluate<rows::CentroidalMomentumBias>(in, z);
    std::printf("total mass %.2f kg\n", in.total_mass);
    std::printf("centre of mass   (%.4f, %.4f, %.4f) m, moving at (%.4f, %.4f, %.4f) m/s\n", c[0], c[1], c[2], v[0],
                v[1], v[2]);
    std::printf("momentum         linear (%.4f, %.4f, %.4f), angular about the centre (%.4f, %.4f, %.4f)\n", h[0],
                h[1], h[2], h[3], h[4], h[5]);
    std::printf("its rate at ddq = 0: linear (%.4f, %.4f, %.4f), angular (%.4f, %.4f, %.4f)\n", hdot[0], hdot[1],
                hdot[2], hdot[3], hdot[4], hdot[5]);

    // A PD law on the centre of mass towards a point 0.9 m above the origin:
    // the feet's total force f = m (cddot - g), from the momentum's rate,
    // m cddot = f + m g.
    const double kp = 40.0, kd = 12.0;
    const double target[3] = {0.0, 0.0, 0.9};
    const double g[3] = {in.gravity.x, in.gravity.y, in.gravity.z};
    std::printf("feet's force for the wanted acceleration: (");
    for (int i = 0; i < 3; ++i) {
      const double cddot = kp * (target[i] - c[static_cast<std::size_t>(i)]) - kd * v[static_cast<std::size_t>(i)];
      std::printf("%s%.2f", i ? ", " : "", in.total_mass * (cddot - g[i]));
    }
    std::printf(") N\n");

    // The left leg's joint-space inertia (its armatures included), and the
    // inputs that hold the left leg against gravity with the base still:
    // g(q)'s rows of its driven joints over their actuators' factors.
    const std::vector<double> m = evaluate<rows::MassMatrix>(in, z);
    std::printf("left leg's inertia, hip flexion to toe diagonal:");
    for (int k = 10; k <= 14; ++k) std::printf(" %.4f", m[static_cast<std::size_t>((k - 1) + 22 * (k - 1))]);
    std::printf(" kg m^2\n");
    const std::vector<double> gravity = evaluate<rows::GravityForces>(in, z);
    std::printf("holding the left leg:");
    for (int a = 1; a <= tables::actuators_per_leg; ++a) {
      const tables::Actuator act = tables::actuator(a);
      std::printf(" u%d = %.4f", a, gravity[static_cast<std::size_t>(act.coordinate - 1)] / act.factor);
    }
    std::printf("\n");

    // The same forces from the inverse dynamics at rest: M ddq + bias with
    // everything still is g(q).
    std::vector<double> still(z);
    for (std::size_t k = 22; k < still.size(); ++k) still[k] = 0.0;
    const std::vector<double> tau = evaluate<rows::InverseDynamics>(in, still);
    double largest = 0.0;
    for (std::size_t k = 0; k < 22; ++k) largest = std::fmax(largest, std::fabs(tau[k] - gravity[k]));
    std::printf("inverse dynamics at rest less g(q): %.3g\n", largest);
    return largest < 1e-9 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
