// The exact path's table of a set's angles: each sine and cosine with one
// call of the mathematics library's sincos, as the exact kernels take them.
#include "kernels/kernels.hpp"
#include "model/robot.hpp"

namespace bipedkin::kernels {

static_assert(angle_count == model::angle_count);
static_assert(sizeof(model::AngleTable<double>) == table_doubles * sizeof(double));

void fill_exact(double* table, const double* x, unsigned mask) {
  model::fill_angles(*reinterpret_cast<model::AngleTable<double>*>(table), model::State{x}, mask);
}

}  // namespace bipedkin::kernels
