// bipedkin_batch(NAME, X): one MEX call that evaluates one or several
// evaluators on N states, so that a caller with many states pays the host's
// per-call cost once.
//
//   Y = bipedkin_batch('pos_toe_sole_l', X)     X: real double 44 x N
//   C = bipedkin_batch({'jac_mount_l', 'rot_knee_r'}, X)
//   Y = bipedkin_batch('pos_toe_sole_l', X, 'fast')
//   [Y, D] = bipedkin_batch('accbias_toe_sole_l', X, 'derivative')   ('fast' too, in any order)
//
// With 'fast' the states are evaluated on packs with vector instructions,
// the C library's fast mode, within its bound (bipedkin.h).
// Y is rows x cols x N (rows x N when the evaluator returns a column), page
// k holding what the evaluator's own deliverable returns for column k of X;
// with a cell array of names, C is a cell array of the same size holding one
// such result per name, all evaluated in one pass over the states that takes
// each sine and cosine they need once per state. The sparsity patterns ignore X's values: its column
// count sets N. With 'derivative' (one name), D is the derivative of Y with
// respect to the state: rows x cols x 44 x N (rows x 44 x N for a column
// result), D(:, :, k, j) the derivative by X(k, j); a scalar-input evaluator
// has none. Every check comes before any output is created.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bipedkin.h"
#include "gateway/host_api.hpp"
#include "registry/text.hpp"

namespace {

constexpr int state_size = BIPEDKIN_STATE_SIZE;

[[noreturn]] void refuse(const char* mnemonic, const std::string& message) {
  const std::string id = std::string("bipedkin:batch:") + mnemonic;
  mexErrMsgIdAndTxt(id.c_str(), "%s", message.c_str());
  __builtin_unreachable();
}

std::string text_of(const mxArray* chars) {
  char* text = mxArrayToString(chars);
  std::string s = text != nullptr ? text : "";
  mxFree(text);
  return s;
}

// A char row as a message shows it: each NUL, where the text as a C string
// would end, written \0.
std::string shown(const mxArray* name) {
  const mxChar* from = mxGetChars(name);
  const std::size_t n = mxGetNumberOfElements(name);
  const auto nuls = static_cast<std::size_t>(std::count(from, from + n, mxChar{0}));
  const mwSize dims[] = {1, static_cast<mwSize>(n + nuls)};
  mxArray* copy = mxCreateCharArray(2, dims);
  mxChar* to = mxGetChars(copy);
  for (std::size_t i = 0; i < n; ++i) {
    if (from[i] != 0) {
      *to++ = from[i];
    } else {
      *to++ = '\\';
      *to++ = '0';
    }
  }
  std::string s = text_of(copy);
  mxDestroyArray(copy);
  return s;
}

// The library's evaluators closest to a name no evaluator has, as the C
// library, the tool and Python name them.
std::string closest_names(const std::string& given) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < bipedkin_count(); ++i) names.push_back(bipedkin_name(bipedkin_at(i)));
  return bipedkin::registry::closest(given, names);
}

const bipedkin_evaluator* resolve(const mxArray* name) {
  if (name == nullptr || !mxIsChar(name) || mxGetM(name) > 1 || mxGetNumberOfDimensions(name) > 2) {
    refuse("invalidName", "NAME must be an evaluator's name (a char row) or a cell array of names.");
  }
  // A NUL inside the name would end it early for the library, which would
  // then look up a shorter name than the one given: no evaluator's name
  // holds one.
  const mxChar* chars = mxGetChars(name);
  const std::size_t n = mxGetNumberOfElements(name);
  const bool has_nul = n > 0 && std::find(chars, chars + n, mxChar{0}) != chars + n;
  const std::string s = text_of(name);
  const bipedkin_evaluator* e = nullptr;
  if (has_nul || bipedkin_find(s.c_str(), &e) != BIPEDKIN_OK) {
    const std::string given = has_nul ? shown(name) : s;
    refuse("unknownName", "No evaluator named '" + bipedkin::registry::quoted(given) + "' (the closest are " +
                              closest_names(given) + ").");
  }
  return e;
}

// The options after X: 'fast' and 'derivative', each at most once, in any
// order.
struct Options {
  unsigned flags = 0;
  bool derivative = false;
};
Options options(int n, const mxArray* const* given) {
  Options o;
  bool fast = false;
  for (int i = 0; i < n; ++i) {
    std::string text;
    if (mxIsChar(given[i]) && mxGetM(given[i]) == 1 && mxGetNumberOfDimensions(given[i]) == 2 && mxGetN(given[i]) <= 10) {
      text = text_of(given[i]);
    }
    if (text == "fast" && !fast) {
      fast = true;
      o.flags |= BIPEDKIN_FAST;
    } else if (text == "derivative" && !o.derivative) {
      o.derivative = true;
    } else {
      refuse("invalidOption", "The inputs after X must be 'fast' and 'derivative', each at most once.");
    }
  }
  return o;
}

// X's columns as 44 consecutive doubles each; a sparse X is copied to full
// storage first (into host memory the call frees).
const double* states(const mxArray* x) {
  if (!mxIsSparse(x)) return mxGetPr(x);
  const std::size_t size = state_size * mxGetN(x);
  auto* dense = static_cast<double*>(mxMalloc((size + 1) * sizeof(double)));
  copy_dense(x, dense, size);
  return dense;
}

// The result of evaluator e on n states, zero-filled by the host, so that
// the kernels write only their elements, exactly as in a single call.
mxArray* result_for(const bipedkin_evaluator* e, std::size_t n) {
  const std::size_t rows = bipedkin_rows(e), cols = bipedkin_cols(e);
  const mwSize page[] = {static_cast<mwSize>(rows), static_cast<mwSize>(cols), static_cast<mwSize>(n)};
  const mwSize column[] = {static_cast<mwSize>(rows), static_cast<mwSize>(n)};
  return cols == 1 ? mxCreateNumericArray(2, column, mxDOUBLE_CLASS, mxREAL)
                   : mxCreateNumericArray(3, page, mxDOUBLE_CLASS, mxREAL);
}

// The derivative of evaluator e's result on n states: rows x cols x 44 x n
// (rows x 44 x n for a column result), the C library's layout.
mxArray* derivative_for(const bipedkin_evaluator* e, std::size_t n) {
  const std::size_t rows = bipedkin_rows(e), cols = bipedkin_cols(e);
  const mwSize page[] = {static_cast<mwSize>(rows), static_cast<mwSize>(cols), state_size, static_cast<mwSize>(n)};
  const mwSize column[] = {static_cast<mwSize>(rows), state_size, static_cast<mwSize>(n)};
  return cols == 1 ? mxCreateNumericArray(3, column, mxDOUBLE_CLASS, mxREAL)
                   : mxCreateNumericArray(4, page, mxDOUBLE_CLASS, mxREAL);
}

}  // namespace

extern "C" [[gnu::visibility("default")]] void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                           const mxArray* prhs[]) {
  if (nrhs < 2 || nrhs > 4) {
    refuse("invalidNumInputs", "Two to four inputs required (NAME, X, and 'fast' or 'derivative' or both).");
  }
  if (nlhs > 2) refuse("maxlhs", "Too many output arguments.");
  const mxArray* names = prhs[0];
  const mxArray* x = prhs[1];
  if (!mxIsDouble(x) || mxIsComplex(x) || mxGetNumberOfDimensions(x) != 2 || mxGetM(x) != state_size) {
    refuse("inputNotRealMatrix", "X must be a real double matrix with 44 rows.");
  }
  const Options o = options(nrhs - 2, prhs + 2);
  const unsigned flags = o.flags;
  if (nlhs == 2 && !o.derivative) refuse("maxlhs", "Too many output arguments (D comes with 'derivative').");
  if (o.derivative) {
    if (mxIsCell(names)) refuse("derivativeOfSet", "'derivative' takes one evaluator's name, not a cell array.");
    const bipedkin_evaluator* e = resolve(names);
    if (bipedkin_input_form(e) != BIPEDKIN_INPUT_STATE) {
      refuse("noDerivative", std::string(bipedkin_name(e)) +
                                 " takes a scalar, not a state: it has no derivative with respect to the state.");
    }
    const std::size_t n = mxGetN(x);
    const double* xs = states(x);
    mxArray* y = result_for(e, n);
    mxArray* d = derivative_for(e, n);
    if (n > 0 && bipedkin_eval_derivative(e, xs, n, mxGetPr(y), mxGetPr(d), flags, 0) != BIPEDKIN_OK) {
      refuse("failed", bipedkin_last_error());
    }
    plhs[0] = y;
    if (nlhs == 2) {
      plhs[1] = d;
    } else {
      mxDestroyArray(d);
    }
    return;
  }

  std::vector<const bipedkin_evaluator*> evaluators;
  if (mxIsCell(names)) {
    for (std::size_t i = 0; i < mxGetNumberOfElements(names); ++i) evaluators.push_back(resolve(mxGetCell(names, i)));
  } else {
    evaluators.push_back(resolve(names));
  }

  // Every result first, then one pass over the states for all of them
  // (each sine and cosine the names need taken once per state).
  const std::size_t n = mxGetN(x);
  const double* xs = states(x);
  std::vector<mxArray*> results;
  std::vector<double*> outs;
  for (const bipedkin_evaluator* e : evaluators) {
    results.push_back(result_for(e, n));
    outs.push_back(mxGetPr(results.back()));
  }
  if (n > 0 && !evaluators.empty() &&
      bipedkin_eval_many(evaluators.data(), evaluators.size(), xs, n, outs.data(), flags, 0) != BIPEDKIN_OK) {
    refuse("failed", bipedkin_last_error());
  }
  if (!mxIsCell(names)) {
    plhs[0] = results[0];
    return;
  }
  mxArray* cell = mxCreateCellArray(mxGetNumberOfDimensions(names), mxGetDimensions(names));
  for (std::size_t i = 0; i < results.size(); ++i) mxSetCell(cell, i, results[i]);
  plhs[0] = cell;
}
