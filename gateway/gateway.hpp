// The one entry point of every generated deliverable.
//
// A call is checked in a fixed order (input count, output count, the input's
// class, complexity and shape), each refusal raised through the host's error
// call, which does not return. Only when every check has passed does the
// gateway create the one output matrix (the host fills it with 0.0), store it
// in the first output slot and hand the kernel the output's elements and the
// input's; the kernel writes only the elements its quantity defines. A row
// with no kernel (the actuation matrix) has its constant elements written
// by the gateway itself at that point.
//
// What differs between deliverables (the input's form, the output's shape
// and the kernel) is the row's record (kernels/mex_row.hpp), which each MEX
// file links from the kernel library.
#pragma once

#include <cstddef>

#include "gateway/host_api.hpp"
#include "kernels/mex_row.hpp"
#include "model/state.hpp"

namespace bipedkin::gateway {

struct Messages {
  const char* count;
  const char* input;
};

inline constexpr Messages state_messages{"One input(s) required (x).", "x is wrong."};
inline constexpr Messages scalar_messages{"One input(s) required (var).", "var is wrong."};

inline constexpr std::size_t state_size = model::state_size;

// A state's 44 elements as a column or a row; a scalar as 1x1.
inline bool accepted_shape(const kernels::MexRow& row, std::size_t m, std::size_t n) {
  if (row.scalar_input) return m == 1 && n == 1;
  return (m == state_size && n == 1) || (m == 1 && n == state_size);
}

// Runs one call of the deliverable whose row is `row`.
inline void run(const kernels::MexRow& row, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Messages& messages = row.scalar_input ? scalar_messages : state_messages;
  if (nrhs != 1) mexErrMsgIdAndTxt("MATLAB:Tarnel:invalidNumInputs", messages.count);
  if (nlhs > 1) mexErrMsgIdAndTxt("MATLAB:Tarnel:maxlhs", "Too many output arguments.");

  const mxArray* in = prhs[0];
  const std::size_t m = mxGetM(in);
  const std::size_t n = mxGetN(in);
  if (!mxIsDouble(in) || mxIsComplex(in) || !accepted_shape(row, m, n)) {
    mexErrMsgIdAndTxt("MATLAB:Tarnel:inputNotRealVector", messages.input);
  }

  // A sparse state is handed to the kernel as a dense copy: the kernel reads
  // 44 consecutive doubles.
  const double* x = mxGetPr(in);
  double dense[state_size];
  if (!row.scalar_input && mxIsSparse(in)) {
    copy_dense(in, dense, state_size);
    x = dense;
  }

  mxArray* out = mxCreateDoubleMatrix_700(row.rows, row.cols, mxREAL);
  plhs[0] = out;
  double* elements = mxGetPr(out);
  if (row.kernel != nullptr) {
    row.kernel(elements, x, nullptr);
  } else {
    for (int i = 0; i < row.constant_count; ++i) elements[row.constants[i].at] = row.constants[i].value;
  }
}

}  // namespace bipedkin::gateway
