// The entry point of every deliverable behind the gateway. One object per
// host serves every such deliverable: each MEX file links it with the
// record of its own row, which the link names bipedkin_mex_row
// (-Wl,--defsym=bipedkin_mex_row=bipedkin_row_<row>, cmake/deliverables.cmake),
// taking from the kernel library that record and the kernel it names.
#include "gateway/gateway.hpp"

extern "C" [[gnu::visibility("hidden")]] const bipedkin::kernels::MexRow bipedkin_mex_row;

extern "C" [[gnu::visibility("default")]] void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                           const mxArray* prhs[]) {
  bipedkin::gateway::run(bipedkin_mex_row, nlhs, plhs, nrhs, prhs);
}
