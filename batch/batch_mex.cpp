// bipedkin_batch(NAME, X): one MEX call that evaluates one or several
// evaluators on N states, so that a caller with many states pays the host's
// per-call cost once.
//
//   Y = bipedkin_batch('pos_toe_sole_l', X)     X: real double 44 x N
//   C = bipedkin_batch({'jac_mount_l', 'rot_knee_r'}, X)
//   Y = bipedkin_batch('pos_toe_sole_l', X, 'fast')
//   [Y, D] = bipedkin_batch('accbias_toe_sole_l', X, 'derivative')   ('fast' too, in any order)
//   M = bipedkin_batch('mass_matrix', X, 'inertias', 'robot.json')   (the dynamics: 22 x 22 x N)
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
// has none. The dynamics rows (mass_matrix, inverse_dynamics, ...) need the
// inertial parameters of a JSON file, 'inertias' FILE; a row whose input is
// longer than a state takes X of that many rows ([q; dq; ddq], 66, or
// [q; dq; ddq; u], 76), and a cell of names the longest, each reading its own
// from the top of each column. Every check comes before any output is
// created.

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

// The options after X: 'fast' and 'derivative', and 'inertias' followed by
// the path of a JSON file of inertial parameters, each at most once, in any
// order.
struct Options {
  unsigned flags = 0;
  bool derivative = false;
  std::string inertias;  // the file's path, or empty
};
Options options(int n, const mxArray* const* given) {
  Options o;
  bool fast = false, inertias = false;
  const auto text = [](const mxArray* a, std::size_t most) {
    if (mxIsChar(a) && mxGetM(a) == 1 && mxGetNumberOfDimensions(a) == 2 && mxGetN(a) <= most) return text_of(a);
    return std::string();
  };
  for (int i = 0; i < n; ++i) {
    const std::string option = text(given[i], 10);
    if (option == "fast" && !fast) {
      fast = true;
      o.flags |= BIPEDKIN_FAST;
    } else if (option == "derivative" && !o.derivative) {
      o.derivative = true;
    } else if (option == "inertias" && !inertias && i + 1 < n) {
      inertias = true;
      o.inertias = text(given[++i], 4096);
      if (o.inertias.empty()) refuse("invalidOption", "'inertias' takes the path of a JSON file of inertial parameters.");
    } else {
      refuse("invalidOption",
             "The inputs after X must be 'fast', 'derivative' and 'inertias' FILE, each at most once.");
    }
  }
  return o;
}

// X's columns, each an input; a sparse X is copied to full storage first
// (into host memory the call frees).
const double* states(const mxArray* x) {
  if (!mxIsSparse(x)) return mxGetPr(x);
  const std::size_t size = mxGetM(x) * mxGetN(x);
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

// The derivative of evaluator e's result on n inputs: rows x cols x m x n
// (rows x m x n for a column result), m the doubles of its input (44 for a
// state), the C library's layout.
mxArray* derivative_for(const bipedkin_evaluator* e, std::size_t n) {
  const std::size_t rows = bipedkin_rows(e), cols = bipedkin_cols(e);
  const auto m = static_cast<mwSize>(bipedkin_input_size(e));
  const mwSize page[] = {static_cast<mwSize>(rows), static_cast<mwSize>(cols), m, static_cast<mwSize>(n)};
  const mwSize column[] = {static_cast<mwSize>(rows), m, static_cast<mwSize>(n)};
  return cols == 1 ? mxCreateNumericArray(3, column, mxDOUBLE_CLASS, mxREAL)
                   : mxCreateNumericArray(4, page, mxDOUBLE_CLASS, mxREAL);
}

}  // namespace

// The inertial parameters of 'inertias' FILE, freed when the call ends;
// every member that needs them bound to them.
struct Bound {
  bipedkin_inertias* p = nullptr;
  ~Bound() { bipedkin_inertias_free(p); }
};

extern "C" [[gnu::visibility("default")]] void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                           const mxArray* prhs[]) {
  if (nrhs < 2 || nrhs > 6) {
    refuse("invalidNumInputs", "Two to six inputs required (NAME, X, and 'fast', 'derivative', 'inertias' FILE).");
  }
  if (nlhs > 2) refuse("maxlhs", "Too many output arguments.");
  const mxArray* names = prhs[0];
  const mxArray* x = prhs[1];
  if (!mxIsDouble(x) || mxIsComplex(x) || mxGetNumberOfDimensions(x) != 2) {
    refuse("inputNotRealMatrix", "X must be a real double matrix with 44 rows.");
  }
  const Options o = options(nrhs - 2, prhs + 2);
  const unsigned flags = o.flags;
  if (nlhs == 2 && !o.derivative) refuse("maxlhs", "Too many output arguments (D comes with 'derivative').");
  if (o.derivative && mxIsCell(names)) {
    refuse("derivativeOfSet", "'derivative' takes one evaluator's name, not a cell array.");
  }
  std::vector<const bipedkin_evaluator*> evaluators;
  if (mxIsCell(names)) {
    for (std::size_t i = 0; i < mxGetNumberOfElements(names); ++i) evaluators.push_back(resolve(mxGetCell(names, i)));
  } else {
    evaluators.push_back(resolve(names));
  }
  // X holds one input a column: a state, or the longest input of the names
  // (a dynamics row's may be longer), which each reads from its start.
  std::size_t rows = state_size;
  const bipedkin_evaluator* longest = nullptr;
  for (const bipedkin_evaluator* e : evaluators) {
    if (bipedkin_needs_inertias(e) != 0 && o.inertias.empty()) {
      refuse("needsInertias", std::string(bipedkin_name(e)) +
                                  " needs inertial parameters: bipedkin_batch(NAME, X, 'inertias', FILE) with FILE "
                                  "their JSON file.");
    }
    if (bipedkin_input_form(e) == BIPEDKIN_INPUT_STATE && bipedkin_input_size(e) > rows) {
      rows = bipedkin_input_size(e);
      longest = e;
    }
  }
  if (mxGetM(x) != rows) {
    refuse("inputNotRealMatrix", longest == nullptr ? std::string("X must be a real double matrix with 44 rows.")
                                                    : "X must be a real double matrix with " + std::to_string(rows) +
                                                          " rows (the input of " + bipedkin_name(longest) + ").");
  }
  if (o.derivative && bipedkin_input_form(evaluators[0]) != BIPEDKIN_INPUT_STATE) {
    refuse("noDerivative", std::string(bipedkin_name(evaluators[0])) +
                               " takes a scalar, not a state: it has no derivative with respect to the state.");
  }

  // The parameters, read once for the call; a file the library refuses is
  // refused with its message (which names the file, the body and the field).
  Bound bound;
  if (!o.inertias.empty()) {
    if (bipedkin_inertias_load(o.inertias.c_str(), &bound.p) != BIPEDKIN_OK) {
      const std::string why = bipedkin_last_error();
      refuse("invalidInertias", why + ".");
    }
    for (const bipedkin_evaluator*& e : evaluators) bipedkin_bind(e, bound.p, &e);
  }
  const auto failed = [&] {
    const std::string why = bipedkin_last_error();
    bipedkin_inertias_free(bound.p);
    bound.p = nullptr;
    refuse("failed", why);
  };

  const std::size_t n = mxGetN(x);
  const double* xs = states(x);
  if (o.derivative) {
    const bipedkin_evaluator* e = evaluators[0];
    mxArray* y = result_for(e, n);
    mxArray* d = derivative_for(e, n);
    if (n > 0 && bipedkin_eval_derivative(e, xs, n, mxGetPr(y), mxGetPr(d), flags, 0) != BIPEDKIN_OK) failed();
    plhs[0] = y;
    if (nlhs == 2) {
      plhs[1] = d;
    } else {
      mxDestroyArray(d);
    }
    return;
  }

  // Every result first, then one pass over the states for all of them
  // (each sine and cosine the names need taken once per state).
  std::vector<mxArray*> results;
  std::vector<double*> outs;
  for (const bipedkin_evaluator* e : evaluators) {
    results.push_back(result_for(e, n));
    outs.push_back(mxGetPr(results.back()));
  }
  if (n > 0 && !evaluators.empty() &&
      bipedkin_eval_many(evaluators.data(), evaluators.size(), xs, n, outs.data(), flags, 0) != BIPEDKIN_OK) {
    failed();
  }
  if (!mxIsCell(names)) {
    plhs[0] = results[0];
    return;
  }
  mxArray* cell = mxCreateCellArray(mxGetNumberOfDimensions(names), mxGetDimensions(names));
  for (std::size_t i = 0; i < results.size(); ++i) mxSetCell(cell, i, results[i]);
  plhs[0] = cell;
}
