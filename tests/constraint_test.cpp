// The constraint deliverables, called through the host as a user would: their
// constant matrices whatever the state, their refusals, and the run-time
// calls each call makes, from the run time's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <thread>

#include "bipedkin/emlrt_record.hpp"
#include "support/compare.hpp"
#include "support/constraints.hpp"
#include "support/harness.hpp"

namespace bipedkin::testing {
namespace {

using host::Array;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Call options set field by field, whatever other options the host has.
host::CallOptions with_interrupt() {
  host::CallOptions o;
  o.interrupt = true;
  return o;
}
host::CallOptions with_fill(double value) {
  host::CallOptions o;
  o.fill = value;
  return o;
}

// The host raises its interrupt flag for the call.
const host::CallOptions interrupted = with_interrupt();

// The current record as text, one entry per run-time call, so whole sequences can be compared with
// ==.
std::vector<std::string> record_texts() {
  std::vector<std::string> out;
  for (const auto& c : emlrt::recorded_calls()) out.push_back(c.text());
  return out;
}

// The run-time calls of one call, from creating the root to entering the
// run-time stack.
std::vector<std::string> set_up(const std::string& entry) {
  // The first entry creates the root and names the entry point. Every refused call in the cases
  // below begins with these five entries.
  return {"emlrtCreateRootTLS(root, context{first_time=1, initialized=0, version=131434, error_function=-, function=" +
              entry + ", call_stack=-, debug=0, signature=2045744189:2170104910:2743257031:4284093946, "
                      "signature_memory=-}, -, 1)",
          "emlrtGetBreakCheckFlagAddressR2012b()",
          "emlrtClearAllocCountR2012b(stack{-,root,-}, false, 0, 0)",
          "emlrtEnterRtStackR2012b(stack{-,root,-})",
          "emlrtFirstTimeR2012b(root)"};
}

// Three aliases of the input, then the built-in check of in1 against a real double of 44 elements.
// input is the array's description, such as "double 1x44".
std::vector<std::string> type_check(const std::string& input) {
  return {"emlrtAlias(" + input + ")", "emlrtAlias(" + input + ")", "emlrtAlias(" + input + ")",
          "emlrtCheckBuiltInR2012b(stack{-,root,-}, in1, " + input + ", double, false, 1, [44])"};
}

// Takes a by value so the left operand can be extended and returned, which lets the cases below
// write set_up(entry) + tail.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The unload hook's calls.
std::vector<std::string> unload(const std::string& entry) {
  // Reuses the root creation from set_up, then enters and leaves the run-time stack once and
  // destroys the root.
  return {set_up(entry)[0], "emlrtEnterRtStackR2012b(stack{-,root,-})", "emlrtLeaveRtStackR2012b(stack{-,root,-})",
          "emlrtDestroyRootTLS(root)"};
}

// One observed call: its result, its run-time record as text and as parsed entries, and the host's
// live allocation counts around it.
struct Call {
  host::CallResult result;
  std::vector<std::string> record;
  std::vector<emlrt::RecordedCall> calls;  // the same record, taken apart
  std::size_t live_before;
  std::size_t live_after;  // with the outputs still alive
};

// The inputs are made before the first count and freed only when owned goes out of scope at
// return. Both counts therefore include them and differ only by what the call keeps.
Call call(const std::string& name, int nlhs, const std::vector<InputSpec>& specs, host::CallOptions options = {}) {
  std::vector<Array> owned;
  std::vector<const mxArray*> inputs;
  for (const InputSpec& s : specs) {
    owned.push_back(make_input(s));
    inputs.push_back(owned.back().get());
  }
  const std::size_t before = host::live_allocations();
  // Recording is on only around the call and is read before it is turned off, so the record holds
  // this call's run-time calls only.
  emlrt::record_calls(true);
  host::CallResult r = library(name).call(nlhs, inputs, options);
  std::vector<std::string> record = record_texts();
  std::vector<emlrt::RecordedCall> calls = emlrt::recorded_calls();
  emlrt::record_calls(false);
  const std::size_t after = host::live_allocations();  // outputs included
  return {std::move(r), std::move(record), std::move(calls), before, after};
}

// Parameterised over every expected constraint: each TEST_P below runs once per constraint.
class Constraint : public ::testing::TestWithParam<ExpectedConstraint> {};

TEST_P(Constraint, ReturnsItsConstantMatrixWhateverTheState) {
  const ExpectedConstraint& c = GetParam();
  std::mt19937_64 rng(5);
  StateVector nans, infs, negative_zeros;
  nans.fill(nan);
  // Odd positions get +inf and even ones -inf, so both infinities are tried.
  for (std::size_t k = 0; k < 44; ++k) infs[k] = k % 2 ? inf : -inf;
  negative_zeros.fill(-0.0);
  const std::pair<const char*, StateVector> states[] = {
      {"home", StateVector{}}, {"NaN", nans}, {"infinities", infs}, {"-0", negative_zeros},
      {"random", random_state(rng)}};
  for (const auto& [what, x] : states) {
    // With NaN as the host's fill of new blocks, an element the kernel left
    // alone would show.
    for (const host::CallOptions& options : {host::CallOptions{}, with_fill(nan)}) {
      // With nlhs 0 the test still expects outputs[0] and checks it exactly as with nlhs 1.
      for (int nlhs : {1, 0}) {
        SCOPED_TRACE(::testing::Message() << what << ", nlhs " << nlhs << (options.fill ? ", NaN fill" : ""));
        const Array in = column(x);
        const mxArray* inputs[] = {in.get()};
        const host::CallResult r = library(c.deliverable()).call(nlhs, inputs, options);
        ASSERT_FALSE(r.error) << r.error->what();
        const mxArray* out = r.outputs.at(0).get();
        ASSERT_NE(out, nullptr);
        // The output must be a real, full double of exactly rows x 22 in two dimensions.
        EXPECT_TRUE(mxIsDouble(out));
        EXPECT_FALSE(mxIsComplex(out));
        EXPECT_FALSE(mxIsSparse(out));
        EXPECT_EQ(mxGetNumberOfDimensions(out), 2u);
        EXPECT_EQ(mxGetM(out), static_cast<std::size_t>(c.rows));
        EXPECT_EQ(mxGetN(out), 22u);
        EXPECT_TRUE(identical(host::values(out), c.matrix()));
        // The output block and the array around it; the run time allocates
        // nothing of its own.
        EXPECT_EQ(r.allocations, 2u);
      }
    }
  }
}

// J dq is the constraints' rate along dq, c(dq) - c(0) (they are linear);
// Jdot dq their second rate when ddq = 0, c(dq) - 2 c(0) + c(-dq).
TEST_P(Constraint, MapsRatesToTheConstrainedCombinations) {
  const ExpectedConstraint& c = GetParam();
  std::mt19937_64 rng(11);
  const StateVector x = random_state(rng);
  // j holds rows x 22 elements column after column, so element (i, k) is at i + rows*k; with 4
  // rows, (1, 2) is at 9.
  const std::vector<double> j = eval(c.deliverable(), x);
  // The state's second half, positions 22 to 43, is taken as the rates dq.
  const double* dq = x.data() + 22;
  std::vector<double> product(static_cast<std::size_t>(c.rows), 0.0);
  for (int i = 0; i < c.rows; ++i) {
    for (int k = 0; k < 22; ++k) product[static_cast<std::size_t>(i)] += j[static_cast<std::size_t>(i + c.rows * k)] * dq[k];
  }
  Coordinates forward{}, backward{};
  for (std::size_t k = 0; k < 22; ++k) {
    forward[k] = dq[k];
    backward[k] = -dq[k];
  }
  // c.values evaluates the constraints at the given coordinates. Evaluating at zero, +dq and -dq
  // gives the first and second differences.
  const std::vector<double> zero = c.values({}), ahead = c.values(forward), behind = c.values(backward);
  std::vector<double> expected;
  for (std::size_t i = 0; i < zero.size(); ++i) {
    // c.rate picks the second difference for the Jdot deliverables and the first difference
    // otherwise.
    expected.push_back(c.rate ? ahead[i] - 2 * zero[i] + behind[i] : ahead[i] - zero[i]);
  }
  // A tolerance of 0 demands the same doubles, not merely close ones.
  EXPECT_TRUE(near(product, expected, 0.0));
}

TEST_P(Constraint, RefusesBadCallsThroughTheRunTimeAndKeepsNothing) {
  const ExpectedConstraint& c = GetParam();
  const std::string inputs_message = c.entry + ": expected 1 input(s).";
  const std::string outputs_message = c.entry + ": too many output arguments.";
  const InputSpec x{{44, 1}};
  struct Refusal {
    const char* what;
    int nlhs;
    std::vector<InputSpec> inputs;
    const char* identifier;
    std::string message;       // exact, or empty for the type check's (checked below)
    std::size_t allocations;  // the output block is allocated before the type check only
  };
  const char* inputs_id = "EMLRT:runTime:WrongNumberOfInputs";
  const char* outputs_id = "EMLRT:runTime:TooManyOutputArguments";
  const char* type_id = "EMLRT:runTime:InputTypeMismatch";
  // The rows fix the order of the checks. The input count comes first: no input with two outputs
  // gives the inputs error. The output count comes next: two outputs with a single-precision input
  // gives the outputs error. The input's type comes last.
  const std::vector<Refusal> refusals = {
      {"no input", 1, {}, inputs_id, inputs_message, 0},
      {"no input, no output", 0, {}, inputs_id, inputs_message, 0},
      {"two inputs", 1, {x, x}, inputs_id, inputs_message, 0},
      {"no input, two outputs", 2, {}, inputs_id, inputs_message, 0},
      {"two outputs", 2, {x}, outputs_id, outputs_message, 0},
      {"two outputs and a wrong input", 2, {{{44, 1}, mxSINGLE_CLASS}}, outputs_id, outputs_message, 0},
      {"1x44", 1, {{{1, 44}}}, type_id, "in1 must be a real double array of size 44x1; it is a real double array of size 1x44.", 1},
      {"43x1", 1, {{{43, 1}}}, type_id, "in1 must be a real double array of size 44x1; it is a real double array of size 43x1.", 1},
      {"44x2", 1, {{{44, 2}}}, type_id, "in1 must be a real double array of size 44x1; it is a real double array of size 44x2.", 1},
      {"single", 1, {{{44, 1}, mxSINGLE_CLASS}}, type_id, "in1 must be a real double array of size 44x1; it is a real single array of size 44x1.", 1},
      {"int32", 1, {{{44, 1}, mxINT32_CLASS}}, type_id, "in1 must be a real double array of size 44x1; it is a real int32 array of size 44x1.", 1},
      {"complex", 1, {{{44, 1}, mxDOUBLE_CLASS, true}}, type_id, "in1 must be a real double array of size 44x1; it is a complex double array of size 44x1.", 1},
      {"char", 1, {{{44, 1}, mxCHAR_CLASS}}, type_id, "in1 must be a real double array of size 44x1; it is a char array of size 44x1.", 1},
      {"sparse", 1, {{{44, 1}, mxDOUBLE_CLASS, false, true}}, type_id, "in1 must be a real double array of size 44x1; it is a sparse real double array of size 44x1.", 1},
      {"45x1", 1, {{{45, 1}}}, type_id, "", 1},
      {"1x4x11", 1, {{{1, 4, 11}}}, type_id, "", 1},
      {"44x1x2", 1, {{{44, 1, 2}}}, type_id, "", 1},
      {"0x0", 1, {{{0, 0}}}, type_id, "", 1},
      {"logical", 1, {{{44, 1}, mxLOGICAL_CLASS}}, type_id, "in1 must be a real double array of size 44x1; it is a logical array of size 44x1.", 1},
      {"uint8", 1, {{{44, 1}, mxUINT8_CLASS}}, type_id, "", 1},
      {"cell", 1, {{{44, 1}, mxCELL_CLASS}}, type_id, "in1 must be a real double array of size 44x1; it is a cell array of size 44x1.", 1},
      {"struct", 1, {{{1, 1}, mxSTRUCT_CLASS}}, type_id, "in1 must be a real double array of size 44x1; it is a struct array of size 1x1.", 1},
  };
  for (const Refusal& f : refusals) {
    SCOPED_TRACE(f.what);
    const Call o = call(c.deliverable(), f.nlhs, f.inputs);
    ASSERT_TRUE(o.result.error.has_value());
    EXPECT_EQ(o.result.error->identifier(), f.identifier);
    // An empty message asks only that the text start with the type check's prefix; rfind from
    // position 0 returns 0 only for a match at the start.
    if (!f.message.empty()) {
      EXPECT_EQ(o.result.error->message(), f.message);
    } else {
      EXPECT_EQ(o.result.error->message().rfind("in1 must be a real double array of size 44x1; it is ", 0), 0u)
          << o.result.error->message();
    }
    // Count refusals allocate nothing. Type refusals allocate the output block, which must be
    // freed again, since live_after must equal live_before.
    EXPECT_EQ(o.result.allocations, f.allocations);
    // A refused call must leave every output slot null.
    for (const auto& out : o.result.outputs) EXPECT_EQ(out, nullptr);
    EXPECT_EQ(o.live_after, o.live_before);
  }
}

// A 44x1x1 array is a 44x1 column: trailing singleton dimensions do not count.
TEST_P(Constraint, AcceptsAColumnWithTrailingSingletonDimensions) {
  // A 44x1x1x1 input must pass the type check as 44x1.
  const Call o = call(GetParam().deliverable(), 1, {{{44, 1, 1, 1}}});
  ASSERT_FALSE(o.result.error) << o.result.error->what();
  EXPECT_TRUE(identical(host::values(o.result.outputs[0].get()), GetParam().matrix()));
}

// What a successful call allocates it returns or frees: its output (the
// array and the kernel's block it holds) is all that is left, and freeing
// it leaves what there was before the call.
TEST_P(Constraint, ASuccessfulCallLeavesOnlyItsOutput) {
  const ExpectedConstraint& c = GetParam();
  for (int nlhs : {1, 0}) {
    SCOPED_TRACE(::testing::Message() << "nlhs " << nlhs);
    // This count is taken before call makes the input, and the input is freed on return. Only the
    // output array and its block, two allocations, may remain.
    const std::size_t before = host::live_allocations();
    Call o = call(c.deliverable(), nlhs, {{{44, 1}}});  // its input freed on return
    ASSERT_FALSE(o.result.error) << o.result.error->what();
    ASSERT_EQ(o.result.outputs.size(), 1u);
    ASSERT_NE(o.result.outputs[0], nullptr);
    EXPECT_TRUE(identical(host::values(o.result.outputs[0].get()), c.matrix()));
    EXPECT_EQ(o.result.allocations, 2u);
    EXPECT_EQ(host::live_allocations(), before + 2);
    // Freeing the output must free both allocations.
    o.result.outputs[0].reset();
    EXPECT_EQ(host::live_allocations(), before);
  }
}

// Number of recorded calls of the given run-time function.
std::size_t count(const std::vector<emlrt::RecordedCall>& calls, const std::string& function) {
  return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(),
                                                [&](const emlrt::RecordedCall& r) { return r.function == function; }));
}

// From the run time's side: the call runs inside one root of its own,
// created first and destroyed last; it enters the run-time stack as often
// as it leaves it, never leaving more than it entered; it releases every
// alias of the input it takes; it creates one array, and returns that one,
// of the deliverable's shape, to the host.
TEST_P(Constraint, ASuccessfulCallRunsInsideOneRootAndBalancesWhatItTakes) {
  const ExpectedConstraint& c = GetParam();
  // The expected description of the returned array, for example "double 4x22" for a four-row
  // constraint.
  const std::string output = "double " + std::to_string(c.rows) + "x22";
  for (int nlhs : {1, 0}) {
    SCOPED_TRACE(::testing::Message() << "nlhs " << nlhs);
    const Call o = call(c.deliverable(), nlhs, {{{44, 1}}});
    ASSERT_FALSE(o.result.error) << o.result.error->what();
    const std::vector<emlrt::RecordedCall>& calls = o.calls;
    // Besides being first and last, the root's creation and destruction must each occur exactly
    // once.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().function, "emlrtCreateRootTLS");
    EXPECT_EQ(calls.back().text(), "emlrtDestroyRootTLS(root)");
    EXPECT_EQ(count(calls, "emlrtCreateRootTLS"), 1u);
    EXPECT_EQ(count(calls, "emlrtDestroyRootTLS"), 1u);

    // depth rises on each entry into the run-time stack and falls on each leave. It must never go
    // below zero and must end at zero.
    int depth = 0;
    std::size_t aliases = 0, aliases_released = 0;
    for (const emlrt::RecordedCall& r : calls) {
      if (r.function == "emlrtEnterRtStackR2012b") ++depth;
      if (r.function == "emlrtLeaveRtStackR2012b") --depth;
      EXPECT_GE(depth, 0) << "left the run-time stack more often than it entered it, at " << r.text();
      if (r.function == "emlrtAlias") ++aliases;
      // Only destroyed arrays whose first argument is described as an alias count as released
      // aliases.
      if (r.function == "emlrtDestroyArray" && r.args.at(0).starts_with("alias of ")) ++aliases_released;
    }
    EXPECT_EQ(depth, 0);
    EXPECT_GE(count(calls, "emlrtEnterRtStackR2012b"), 1u);
    EXPECT_EQ(aliases_released, aliases);
    EXPECT_EQ(count(calls, "emlrtErrMsgIdAndTxt"), 0u);

    // Exactly one array is created, and that one array, of rows x 22, is returned.
    EXPECT_EQ(count(calls, "emlrtCreateNumericArray"), 1u);
    EXPECT_EQ(count(calls, "emlrtReturnArrays"), 1u);
    for (const emlrt::RecordedCall& r : calls) {
      if (r.function == "emlrtReturnArrays") {
        EXPECT_EQ(r.text(), "emlrtReturnArrays(1, " + output + ")");
      }
    }
  }
}

TEST_P(Constraint, ARefusedCallStopsAtItsCheckAndTheNextCallIsLikeTheFirst) {
  const ExpectedConstraint& c = GetParam();
  struct Case {
    const char* what;
    int nlhs;
    std::vector<InputSpec> inputs;
    host::CallOptions options;
    const char* identifier;
    std::vector<std::string> record;
  };
  const InputSpec x{{44, 1}};
  // A count refusal records the set-up, then the error call with its identifier and arguments, and
  // nothing after it.
  const std::vector<std::string> inputs_refused =
      set_up(c.entry) + std::vector<std::string>{"emlrtErrMsgIdAndTxt(stack{-,root,-}, "
                                                 "EMLRT:runTime:WrongNumberOfInputs, 5, 1, " + c.entry + ")"};
  const std::vector<std::string> outputs_refused =
      set_up(c.entry) + std::vector<std::string>{"emlrtErrMsgIdAndTxt(stack{-,root,-}, "
                                                 "EMLRT:runTime:TooManyOutputArguments, 3, " + c.entry + ")"};
  // An interrupt records the set-up, then the break check that ends the call.
  const std::vector<std::string> break_check =
      set_up(c.entry) + std::vector<std::string>{"emlrtBreakCheckR2012b(stack{-,root,-})"};
  const char* inputs_id = "EMLRT:runTime:WrongNumberOfInputs";
  const char* outputs_id = "EMLRT:runTime:TooManyOutputArguments";
  const char* interrupted_id = "EMLRT:runTime:Interrupted";
  const std::vector<Case> cases = {
      {"no input", 1, {}, {}, inputs_id, inputs_refused},
      {"two outputs", 2, {x}, {}, outputs_id, outputs_refused},
      {"1x44", 1, {{{1, 44}}}, {}, "EMLRT:runTime:InputTypeMismatch", set_up(c.entry) + type_check("double 1x44")},
      {"interrupted", 1, {x}, interrupted, interrupted_id, break_check},
      // The counts are checked before the inputs are copied, so before the
      // interrupt flag is looked at; the flag is looked at as the input is
      // copied, before its type is checked.
      {"interrupted, no input", 1, {}, interrupted, inputs_id, inputs_refused},
      {"interrupted, two outputs", 2, {x}, interrupted, outputs_id, outputs_refused},
      {"interrupted, 1x44", 1, {{{1, 44}}}, interrupted, interrupted_id, break_check},
  };
  // The baseline record of an accepted call. After each refusal the next accepted call must record
  // exactly the same, so a refusal leaves nothing that changes later calls.
  const Call first = call(c.deliverable(), 1, {x});
  ASSERT_FALSE(first.result.error) << first.result.error->what();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Call refused = call(c.deliverable(), k.nlhs, k.inputs, k.options);
    ASSERT_TRUE(refused.result.error.has_value());
    EXPECT_EQ(refused.result.error->identifier(), k.identifier);
    // The refused call's record must match exactly, ending at the check that refused it.
    EXPECT_EQ(refused.record, k.record);
    const Call next = call(c.deliverable(), 1, {x});
    ASSERT_FALSE(next.result.error) << next.result.error->what();
    EXPECT_EQ(next.record, first.record);
  }
}

TEST_P(Constraint, TheHostsInterruptEndsTheCallThroughTheBreakCheck) {
  const ExpectedConstraint& c = GetParam();
  // The host's interrupt flag refuses an otherwise good 44x1 input.
  const Call o = call(c.deliverable(), 1, {{{44, 1}}}, interrupted);
  ASSERT_TRUE(o.result.error.has_value());
  EXPECT_EQ(o.result.error->identifier(), "EMLRT:runTime:Interrupted");
  EXPECT_EQ(o.result.error->message(), c.entry + ": interrupted by the user.");
  // No allocation at all: the break check ends the call before the output block is made.
  EXPECT_EQ(o.result.allocations, 0u);
  EXPECT_EQ(o.live_after, o.live_before);
}

TEST_P(Constraint, RunsItsUnloadHookOnceWhenTheHostUnloadsIt) {
  const ExpectedConstraint& c = GetParam();
  const StateVector home{};
  const Array in = column(home);
  const mxArray* inputs[] = {in.get()};
  const std::size_t before = host::live_allocations();
  {
    // Never called: nothing registered the hook.
    const host::Library idle = host::Library::open(c.deliverable(), BIPEDKIN_MEX_DIR);
    // Recording starts just before idle is destroyed, so the record shows only what its
    // destruction does, which must be nothing.
    emlrt::record_calls(true);
  }
  EXPECT_EQ(record_texts(), std::vector<std::string>{});
  {
    const host::Library lib = host::Library::open(c.deliverable(), BIPEDKIN_MEX_DIR);
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(lib.call(1, inputs).error);
    ASSERT_TRUE(lib.call(1, {}).error);  // a refused call registers it too
    // Recording starts just before lib is destroyed. After three accepted calls and a refused one,
    // the unload hook's calls must appear exactly once.
    emlrt::record_calls(true);
  }
  EXPECT_EQ(record_texts(), unload(c.entry));
  emlrt::record_calls(false);
  // Opening, calling and unloading together must leave the live count where it was.
  EXPECT_EQ(host::live_allocations(), before);
}

TEST_P(Constraint, ThousandsOfRefusedCallsKeepNothing) {
  const ExpectedConstraint& c = GetParam();
  const StateVector home{};
  // good is a 44x1 column and bad a 1x44 row of the same home state.
  const Array good = column(home);
  const Array bad = row(home);
  const mxArray* one[] = {good.get()};
  const mxArray* two[] = {good.get(), good.get()};
  const mxArray* wrong[] = {bad.get()};
  const host::Library& lib = library(c.deliverable());
  const std::size_t before = host::live_allocations();
  // A thousand rounds of four kinds of refusal: a leak of even one block per refusal would leave
  // the count at least a thousand above before.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(lib.call(1, two).error);
    ASSERT_TRUE(lib.call(2, one).error);
    ASSERT_TRUE(lib.call(1, wrong).error);
    ASSERT_TRUE(lib.call(1, one, interrupted).error);
  }
  EXPECT_EQ(host::live_allocations(), before);
}

TEST_P(Constraint, ExportsExactlyItsEntryPointsAndTheBuildProperties) {
  const ExpectedConstraint& c = GetParam();
  const std::string file = std::string(BIPEDKIN_MEX_DIR) + "/" + c.deliverable() + ".so";
  // nm lists the defined dynamic symbols of the built shared object, one per line.
  std::FILE* nm = popen(("nm -D --defined-only " + file).c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    char address[64], type[8], name[400];
    // Lines with fewer than three fields are skipped; the widths keep each field within its
    // buffer.
    if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) names.insert(name);
  }
  // pclose returns nm's exit status, so a failing nm fails the test rather than leaving names
  // empty.
  ASSERT_EQ(pclose(nm), 0) << "nm failed on " << file;
  const std::set<std::string> expected = {"mexFunction",
                                          "emlrtMexFcnProperties",
                                          c.entry,
                                          c.entry + "_initialize",
                                          c.entry + "_terminate",
                                          c.entry + "_atexit"};
  // Exactly these six names: no other defined symbol may be exported.
  EXPECT_EQ(names, expected);
}

// Each instance is named after the constraint's entry point.
INSTANTIATE_TEST_SUITE_P(AllConstraints, Constraint, ::testing::ValuesIn(expected_constraints()),
                         [](const auto& info) { return info.param.entry; });

// The exported entry point is the kernel: it writes every element of an
// uncleared block and never reads the state.
TEST(ConstraintEntryPoints, WriteEveryElementOfTheBlockWithoutReadingTheState) {
  for (const ExpectedConstraint& c : expected_constraints()) {
    SCOPED_TRACE(c.entry);
    using Kernel = void (*)(const double*, double*);
    // The entry point is taken straight from the library and called without the host or the run
    // time.
    const auto kernel = reinterpret_cast<Kernel>(library(c.deliverable()).symbol(c.entry.c_str()));
    ASSERT_NE(kernel, nullptr);
    // One element more than the matrix needs, all NaN. Every element the kernel should write must
    // change, and the extra one must not.
    std::vector<double> block(static_cast<std::size_t>(c.rows) * 22 + 1, nan);
    // A null state: any read of the state would fault.
    kernel(nullptr, block.data());
    EXPECT_TRUE(std::isnan(block.back())) << "wrote past the block";
    block.pop_back();
    // With the sentinel dropped, the block must equal the matrix, so every element was written.
    EXPECT_TRUE(identical(block, c.matrix()));
  }
}

// Every thread has its own root: calls on several threads at once each make
// the run-time calls the same call makes alone, and get their own result.
TEST(ConstraintThreads, CallsOnSeveralThreadsAtOnceEachRunTheirOwnSequence) {
  // Each deliverable's record of an accepted and of a refused call, alone.
  std::vector<std::string> alone[4][2];
  {
    // alone[d][0] and alone[d][1] hold the records of an accepted and a refused call of each of
    // the first four constraints, made with no other calls running.
    const StateVector home{};
    const Array good = column(home);
    const Array bad = row(home);
    for (std::size_t d = 0; d < 4; ++d) {
      for (const int refused : {0, 1}) {
        const mxArray* inputs[] = {refused ? bad.get() : good.get()};
        emlrt::record_calls(true);
        const host::CallResult r = library(expected_constraints()[d].deliverable()).call(1, inputs);
        alone[d][refused] = record_texts();
        emlrt::record_calls(false);
        ASSERT_EQ(r.error.has_value(), refused == 1);
      }
    }
  }
  const std::size_t before = host::live_allocations();
  std::vector<std::string> failures[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread uses its own inputs and writes only failures[t]; alone is only read.
    threads.emplace_back([t, &failures, &alone] {
      const StateVector home{};
      const Array good = column(home);
      const Array bad = row(home);
      for (int i = 0; i < 200; ++i) {
        // (t + i) % 4 staggers the threads, so threads running in step call different
        // deliverables.
        const auto d = static_cast<std::size_t>((t + i) % 4);
        const ExpectedConstraint& c = expected_constraints()[d];
        // Every third call, starting at i = 0, uses the 1x44 row and must be refused.
        const bool refused = i % 3 == 0;
        const mxArray* inputs[] = {refused ? bad.get() : good.get()};
        // To equal the lone record, each thread's record must hold only its own calls and start
        // afresh here.
        emlrt::record_calls(true);
        const host::CallResult r = library(c.deliverable()).call(1, inputs);
        const std::vector<std::string> record = record_texts();
        if (r.error.has_value() != refused) failures[t].push_back(c.entry + ": unexpected outcome");
        if (!refused && !r.error && host::values(r.outputs[0].get()) != c.matrix()) {
          failures[t].push_back(c.entry + ": wrong values");
        }
        // Each call's run-time record must match the lone call's, whatever the other threads are
        // doing.
        if (record != alone[d][refused ? 1 : 0]) failures[t].push_back(c.entry + ": run-time calls differ");
      }
      emlrt::record_calls(false);
    });
  }
  for (std::thread& th : threads) th.join();
  for (const auto& f : failures) EXPECT_EQ(f, std::vector<std::string>{});
  // All threads' inputs and outputs are gone by now, so the count must be back at before.
  EXPECT_EQ(host::live_allocations(), before);
}

}  // namespace
}  // namespace bipedkin::testing
