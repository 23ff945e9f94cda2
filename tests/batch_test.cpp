// bipedkin_batch(NAME, X): N states in one call, bit for bit N single calls.
#include <gtest/gtest.h>

#include <bipedkin.h>

#include <random>

#include "support/compare.hpp"
#include "support/expected.hpp"
#include "support/harness.hpp"

namespace bipedkin::testing {
namespace {

// Builds a 44-by-n double matrix of random states, one per column, from a seeded generator so that
// every run of a test sees the same inputs; column k starts at element 44*k of the column-major
// data.
host::Array states(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<double> v(44 * n);
  for (std::size_t k = 0; k < n; ++k) {
    const StateVector x = random_state(rng, 3.0);
    std::copy(x.begin(), x.end(), v.begin() + static_cast<std::ptrdiff_t>(44 * k));
  }
  // With more than three states, row 9 of the fourth column (zero-based column 3) becomes NaN, so
  // each batch must carry a NaN state through as its single call does; for n = 25 that is flat
  // element 44*3 + 9 = 141.
  if (n > 3) v[44 * 3 + 9] = std::nan("");
  return host::make_double({44, n}, v);
}

// mxCreateString reads a C string, so the name ends at its first NUL; names that must keep NULs
// inside are built with chars instead.
host::Array text(const std::string& s) { return host::Array(mxCreateString(s.c_str())); }

// A char row holding every character of s, NULs included.
host::Array chars(const std::string& s) {
  // A 1-by-size row, so an empty string gives a 1x0 char array; each char is widened to an mxChar
  // by the copy.
  const mwSize dims[] = {1, s.size()};
  host::Array a(mxCreateCharArray(2, dims));
  std::copy(s.begin(), s.end(), mxGetChars(a.get()));
  return a;
}

// Requests nlhs outputs, one by default; the result carries an error rather than throwing, which
// is why every caller checks r.error before reading outputs.
host::CallResult batch(const mxArray* names, const mxArray* x, int nlhs = 1) {
  const mxArray* inputs[] = {names, x};
  return library("bipedkin_batch").call(nlhs, inputs);
}

// The same call with a third input, used for an option word such as 'fast'.
host::CallResult batch3(const mxArray* names, const mxArray* x, const mxArray* option) {
  const mxArray* inputs[] = {names, x, option};
  return library("bipedkin_batch").call(1, inputs);
}

// What a single call of the deliverable returns for column k of X.
std::vector<double> single(const ExpectedDeliverable& d, const mxArray* x, std::size_t k) {
  // A state-input deliverable gets the 44 doubles of column k; a scalar-input one does not read
  // the state and is given a 1x1 zero instead.
  const host::Array in = d.form == Form::state
                             ? host::make_double({44, 1}, std::span(mxGetPr(x) + 44 * k, 44))
                             : host::make_double({1, 1}, std::vector<double>{0.0});
  const mxArray* inputs[] = {in.get()};
  // at(0) throws if the call returned no output, so a failed single call shows up in the test
  // instead of reading past the end.
  return host::values(library(d.name).call(1, inputs).outputs.at(0).get());
}

TEST(Batch, EveryEvaluatorEqualsItsSingleCallsBitForBit) {
  // Twenty-five states is more than three, so the NaN column built by states is among them.
  const std::size_t n = 25;
  const host::Array x = states(n, 91);
  for (const auto& d : expected_evaluators()) {
    SCOPED_TRACE(d.name);
    const host::CallResult r = batch(text(d.name).get(), x.get());
    ASSERT_FALSE(r.error) << r.error->what();
    const mxArray* y = r.outputs[0].get();
    // A single-column result stacks its states as columns (rows x n); a matrix result gets a third
    // dimension (rows x cols x n).
    if (d.cols == 1) {
      EXPECT_EQ(mxGetNumberOfDimensions(y), 2u);
      EXPECT_EQ(mxGetM(y), static_cast<std::size_t>(d.rows));
      EXPECT_EQ(mxGetN(y), n);
    } else {
      ASSERT_EQ(mxGetNumberOfDimensions(y), 3u);
      const mwSize* dims = mxGetDimensions(y);
      EXPECT_EQ(dims[0], static_cast<std::size_t>(d.rows));
      EXPECT_EQ(dims[1], static_cast<std::size_t>(d.cols));
      EXPECT_EQ(dims[2], n);
    }
    const std::vector<double> all = host::values(y);
    // Elements per state: for a 3x3 evaluator size is 9, and state k occupies flat elements 9k
    // through 9k+8 of the batch output.
    const std::size_t size = static_cast<std::size_t>(d.rows * d.cols);
    for (std::size_t k = 0; k < n; ++k) {
      // identical compares bit for bit, so NaNs and signed zeros must also match the single
      // call's.
      EXPECT_TRUE(identical({all.begin() + static_cast<std::ptrdiff_t>(size * k),
                             all.begin() + static_cast<std::ptrdiff_t>(size * (k + 1))},
                            single(d, x.get(), k)))
          << "state " << k;
    }
  }
}

TEST(Batch, ACellArrayOfNamesGivesACellArrayOfResults) {
  const host::Array x = states(4, 92);
  const host::Array names(mxCreateCellMatrix(1, 3));
  const char* list[] = {"jac_mount_l", "pos_knee_r", "dyn_sparsity_14"};
  // Each cell owns a fresh string; the three names mix kinds, including a scalar-input table.
  for (std::size_t i = 0; i < 3; ++i) mxSetCell(names.get(), i, mxCreateString(list[i]));
  const host::CallResult r = batch(names.get(), x.get());
  ASSERT_FALSE(r.error) << r.error->what();
  const mxArray* c = r.outputs[0].get();
  ASSERT_TRUE(mxIsCell(c));
  EXPECT_EQ(mxGetN(c), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const host::CallResult one = batch(text(list[i]).get(), x.get());
    // Each entry of the result cell must equal a batch call made with that name alone.
    EXPECT_TRUE(identical(host::values(mxGetCell(c, i)), host::values(one.outputs[0].get()))) << list[i];
  }
}

TEST(Batch, OneStateAndNoStates) {
  const host::Array one = states(1, 93);
  const host::CallResult r = batch(text("rot_ankle_l").get(), one.get());
  // A trailing singleton dimension is dropped, so one state of a 3x3 evaluator gives a 2-D 3x3
  // array, not 3x3x1.
  EXPECT_EQ(mxGetNumberOfDimensions(r.outputs[0].get()), 2u);  // 3 x 3 x 1 is 3 x 3
  EXPECT_EQ(host::values(r.outputs[0].get()), single({"rot_ankle_l", Form::state, 3, 3}, one.get(), 0));
  // A 44x0 X: no states, so the result must be empty rather than an error.
  const host::Array none = host::make_double({44, 0});
  EXPECT_EQ(mxGetNumberOfElements(batch(text("rot_ankle_l").get(), none.get()).outputs[0].get()), 0u);
  // For a column-vector evaluator the empty result still has zero columns, one per state.
  EXPECT_EQ(mxGetN(batch(text("pos_ankle_l").get(), none.get()).outputs[0].get()), 0u);
}

TEST(Batch, RefusesBadCallsWithItsOwnIdentifiersAndAllocatesNothingThatSurvives) {
  const host::Array x = states(2, 94);
  const host::Array name = text("pos_toe_sole_l");
  const host::Array unknown = text("pos_nose_l");
  const host::Array row = host::make_double({1, 44});
  const host::Array single_x = host::make_numeric({44, 2}, mxSINGLE_CLASS);
  const host::Array complex_x = host::make_numeric({44, 2}, mxDOUBLE_CLASS, true);
  const host::Array three_d = host::make_double({44, 2, 2});
  const host::Array number = host::make_double({1, 1});
  const host::Array fast = text("fast");
  const host::Array slow = text("slow");
  const host::Array inertias = text("inertias");
  const host::Array derivative = text("derivative");
  const host::Array table = text("dyn_sparsity_8");
  const host::Array cell_of_two(mxCreateCellMatrix(1, 2));
  mxSetCell(cell_of_two.get(), 0, mxCreateString("pos_knee_l"));
  mxSetCell(cell_of_two.get(), 1, mxCreateString("pos_knee_r"));
  const mwSize four_by_one[] = {4, 1};
  const host::Array fast_column(mxCreateCharArray(2, four_by_one));
  // The same four letters as 'fast' but laid out 4x1; a column is not accepted as the option word.
  for (int i = 0; i < 4; ++i) mxGetChars(fast_column.get())[i] = static_cast<mxChar>("fast"[i]);
  // The refusal quotes only 57 of this name's 100000 x's, then "...", as huge_message expects.
  const host::Array huge_name = text("pos_" + std::string(100000, 'x'));
  // An unknown name's refusal names the three closest, as the C library's
  // does.
  const std::string huge_message = "No evaluator named 'pos_" + std::string(57, 'x') +
                                   "...' (the closest are pos_hip_flexion_l, pos_hip_flexion_r, pos_mount_l).";
  // The NUL appears in the message as the two characters backslash and 0, followed by 49 x's
  // before the cut.
  const std::string long_nul_message = "No evaluator named 'pos_knee_l\\0" + std::string(49, 'x') +
                                       "...' (the closest are pos_knee_l, pos_knee_r, rot_knee_l).";
  // A NUL ends a C string: the name must not be read as the known name
  // before it.
  const host::Array nul_inside = chars(std::string("pos_knee_l\0junk", 15));
  // A cell whose second name is "pos_knee_r" followed by a trailing NUL; chars keeps that NUL, so
  // the name must not match pos_knee_r.
  const host::Array nul_cell(mxCreateCellMatrix(1, 2));
  mxSetCell(nul_cell.get(), 0, mxCreateString("pos_knee_l"));
  // release takes the char array out of its wrapper so that it is held by the cell alone once it
  // is placed there.
  mxSetCell(nul_cell.get(), 1, chars(std::string("pos_knee_r\0", 11)).release());
  const host::Array long_nul = chars("pos_knee_l" + std::string(1, '\0') + std::string(100, 'x'));
  const host::Array bad_cell(mxCreateCellMatrix(1, 2));
  mxSetCell(bad_cell.get(), 0, mxCreateString("pos_knee_l"));
  // A cell holding a number instead of a char row must be refused as a bad NAME, not as an unknown
  // name.
  mxSetCell(bad_cell.get(), 1, mxCreateDoubleScalar(3));
  // Each case gives its inputs, the number of outputs asked for, and the exact identifier and
  // message the refusal must carry.
  struct Case {
    const char* what;
    std::vector<const mxArray*> inputs;
    int nlhs;
    const char* id;
    const char* message;
  };
  // The cases cover the option words, the count of inputs and outputs, the shape and class of X,
  // names with NULs and huge names, and NAME types.
  const Case cases[] = {
      {"one input", {name.get()}, 1, "bipedkin:batch:invalidNumInputs",
       "Two to six inputs required (NAME, X, and 'fast', 'derivative', 'inertias' FILE)."},
      {"seven inputs", {name.get(), x.get(), fast.get(), fast.get(), fast.get(), fast.get(), fast.get()}, 1,
       "bipedkin:batch:invalidNumInputs", "Two to six inputs required (NAME, X, and 'fast', 'derivative', 'inertias' FILE)."},
      {"'inertias' with no file", {name.get(), x.get(), inertias.get()}, 1, "bipedkin:batch:invalidOption",
       "The inputs after X must be 'fast', 'derivative' and 'inertias' FILE, each at most once."},
      {"'fast' twice", {name.get(), x.get(), fast.get(), fast.get()}, 1, "bipedkin:batch:invalidOption",
       "The inputs after X must be 'fast', 'derivative' and 'inertias' FILE, each at most once."},
      {"a third input that is X", {name.get(), x.get(), x.get()}, 1, "bipedkin:batch:invalidOption",
       "The inputs after X must be 'fast', 'derivative' and 'inertias' FILE, each at most once."},
      {"a third input that is another word", {name.get(), x.get(), slow.get()}, 1, "bipedkin:batch:invalidOption",
       "The inputs after X must be 'fast', 'derivative' and 'inertias' FILE, each at most once."},
      {"'fast' as a column", {name.get(), x.get(), fast_column.get()}, 1, "bipedkin:batch:invalidOption",
       "The inputs after X must be 'fast', 'derivative' and 'inertias' FILE, each at most once."},
      {"'fast' and a bad X", {name.get(), row.get(), fast.get()}, 1, "bipedkin:batch:inputNotRealMatrix",
       "X must be a real double matrix with 44 rows."},
      {"two outputs", {name.get(), x.get()}, 2, "bipedkin:batch:maxlhs",
       "Too many output arguments (D comes with 'derivative')."},
      {"three outputs", {name.get(), x.get(), derivative.get()}, 3, "bipedkin:batch:maxlhs", "Too many output arguments."},
      {"the derivative of a set", {cell_of_two.get(), x.get(), derivative.get()}, 1, "bipedkin:batch:derivativeOfSet",
       "'derivative' takes one evaluator's name, not a cell array."},
      {"the derivative of a table", {table.get(), x.get(), derivative.get()}, 2, "bipedkin:batch:noDerivative",
       "dyn_sparsity_8 takes a scalar, not a state: it has no derivative with respect to the state."},
      {"1x44 X", {name.get(), row.get()}, 1, "bipedkin:batch:inputNotRealMatrix", "X must be a real double matrix with 44 rows."},
      {"single X", {name.get(), single_x.get()}, 1, "bipedkin:batch:inputNotRealMatrix", "X must be a real double matrix with 44 rows."},
      {"complex X", {name.get(), complex_x.get()}, 1, "bipedkin:batch:inputNotRealMatrix", "X must be a real double matrix with 44 rows."},
      {"44x2x2 X", {name.get(), three_d.get()}, 1, "bipedkin:batch:inputNotRealMatrix", "X must be a real double matrix with 44 rows."},
      {"unknown name", {unknown.get(), x.get()}, 1, "bipedkin:batch:unknownName",
       "No evaluator named 'pos_nose_l' (the closest are pos_toe_l, pos_knee_l, pos_ankle_l)."},
      {"a 100000-character name, quoted a line's worth", {huge_name.get(), x.get()}, 1, "bipedkin:batch:unknownName",
       huge_message.c_str()},
      {"a NUL inside the name", {nul_inside.get(), x.get()}, 1, "bipedkin:batch:unknownName",
       "No evaluator named 'pos_knee_l\\0junk' (the closest are pos_knee_l, pos_knee_r, rot_knee_l)."},
      {"a NUL ending a name in a cell", {nul_cell.get(), x.get()}, 1, "bipedkin:batch:unknownName",
       "No evaluator named 'pos_knee_r\\0' (the closest are pos_knee_r, pos_knee_l, rot_knee_r)."},
      {"a NUL inside a long name", {long_nul.get(), x.get()}, 1, "bipedkin:batch:unknownName",
       long_nul_message.c_str()},
      {"number as name", {number.get(), x.get()}, 1, "bipedkin:batch:invalidName",
       "NAME must be an evaluator's name (a char row) or a cell array of names."},
      {"cell holding a number", {bad_cell.get(), x.get()}, 1, "bipedkin:batch:invalidName",
       "NAME must be an evaluator's name (a char row) or a cell array of names."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The count of live allocations is taken before each refused call and compared after it: a
    // refusal may allocate, but nothing it allocates may outlive the call.
    const std::size_t before = host::live_allocations();
    const host::CallResult r = library("bipedkin_batch").call(c.nlhs, c.inputs);
    // Every case must fail; without an error the identifier and message checks below would have
    // nothing to read.
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->identifier(), c.id);
    EXPECT_EQ(r.error->message(), c.message);
    EXPECT_EQ(host::live_allocations(), before);
  }
}

// bipedkin_batch(NAME, X, 'fast') is the C library's fast batch, bit for
// bit, for a name and for a cell array of names.
TEST(Batch, FastIsTheCLibrarysFastMode) {
  // Thirty-seven states include the NaN column, and seed 93 repeats the seed used by
  // OneStateAndNoStates.
  const std::size_t n = 37;
  const host::Array x = states(n, 93);
  const host::Array fast = text("fast");
  // Three kinds are covered: a point's position, an angular Jacobian, and a scalar-input table.
  for (const char* name : {"pos_toe_sole_r", "angjac_world_hip_rotation_l", "dyn_sparsity_14"}) {
    SCOPED_TRACE(name);
    const host::CallResult r = batch3(text(name).get(), x.get(), fast.get());
    ASSERT_FALSE(r.error) << r.error->what();
    const bipedkin_evaluator* e = nullptr;
    ASSERT_EQ(bipedkin_find(name, &e), BIPEDKIN_OK);
    // The C batch writes rows*cols doubles per state, one state after another, the same layout as
    // the MEX output.
    std::vector<double> expected(bipedkin_rows(e) * bipedkin_cols(e) * n);
    // The reference is a zero-filled fast batch on one thread, so the MEX 'fast' result must equal
    // it regardless of the threads it uses.
    ASSERT_EQ(bipedkin_eval_batch(e, mxGetPr(x.get()), n, expected.data(), BIPEDKIN_ZERO_FILL | BIPEDKIN_FAST, 1),
              BIPEDKIN_OK);
    EXPECT_TRUE(identical(host::values(r.outputs[0].get()), expected));
  }
  const host::Array names(mxCreateCellMatrix(1, 2));
  mxSetCell(names.get(), 0, mxCreateString("jac_mount_l"));
  mxSetCell(names.get(), 1, mxCreateString("omega_body_hip_flexion_r"));
  const host::CallResult cells = batch3(names.get(), x.get(), fast.get());
  ASSERT_FALSE(cells.error) << cells.error->what();
  const host::CallResult one = batch3(text("omega_body_hip_flexion_r").get(), x.get(), fast.get());
  // The second entry of a cell batch with 'fast' must equal the fast batch of that name alone.
  EXPECT_TRUE(identical(host::values(mxGetCell(cells.outputs[0].get(), 1)), host::values(one.outputs[0].get())));
}

TEST(Batch, ASparseXIsReadAsItsValues) {
  const host::Array x = states(3, 95);
  std::vector<double> v = host::values(x.get());
  // Zeroing elements 0, 4, 8, ... gives the data entries that a sparse matrix need not store.
  for (std::size_t i = 0; i < v.size(); i += 4) v[i] = 0.0;
  const host::Array dense = host::make_double({44, 3}, v);
  const host::Array sparse = host::make_sparse(44, 3, v);
  // The sparse and dense forms of the same values must give bit-identical results for the same
  // evaluator.
  EXPECT_TRUE(identical(host::values(batch(text("jacdot_mount_r").get(), sparse.get()).outputs[0].get()),
                        host::values(batch(text("jacdot_mount_r").get(), dense.get()).outputs[0].get())));
}

}  // namespace
}  // namespace bipedkin::testing
