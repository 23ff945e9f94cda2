// The recorder of the kernel library's sines and cosines (kernels/recording.hpp).
// Linked with -Wl,--wrap=sincos: every call of sincos in the library's
// objects arrives here as __wrap_sincos, and __real_sincos is the
// mathematics library's.

#include "kernels/recording.hpp"

#include "kernels/kernels.hpp"
#include "registry/rows.hpp"

extern "C" void __real_sincos(double angle, double* s, double* c);

namespace {
thread_local std::vector<double>* angles = nullptr;
}  // namespace

extern "C" void __wrap_sincos(double angle, double* s, double* c) {
  if (angles != nullptr) angles->push_back(angle);
  __real_sincos(angle, s, c);
}

namespace bipedkin::recording {

namespace {
const auto& rows = registry::evaluators;
}

std::size_t kernel_count() { return rows.size(); }
std::string_view kernel_name(std::size_t index) { return rows[index].name; }
bool reads_state(std::size_t index) { return rows[index].reads_state; }
bool written_by_gateway(std::size_t index) { return rows[index].written_by_gateway; }
bool reads_inertias(std::size_t index) { return rows[index].reads_inertias; }
bool gathered(std::size_t index) { return rows[index].gathered != nullptr; }
unsigned angle_mask(std::size_t index) { return kernels::row_angles[index]; }
int output_rows(std::size_t index) { return rows[index].rows; }
int output_cols(std::size_t index) { return rows[index].cols; }

std::vector<double> run(std::size_t index, double* out, const double* x, const void* params) {
  std::vector<double> recorded;
  angles = &recorded;
  kernels::exact[index](out, x, params);
  angles = nullptr;
  return recorded;
}

}  // namespace bipedkin::recording
