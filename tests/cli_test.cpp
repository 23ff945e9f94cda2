// The command-line tool: listing, evaluating, and its refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "support/expected.hpp"
#include "support/harness.hpp"
#include "support/tool.hpp"

namespace bipedkin::testing {
namespace {

// Reads one number per line with strtod, as the raw format prints them. A line that is no number
// reads as 0, and "nan" or "inf" read as those values.
std::vector<double> parse_raw(const std::string& out) {
  std::vector<double> v;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) v.push_back(std::strtod(line.c_str(), nullptr));
  return v;
}

// Writes the state as comma-separated %.17g numbers, which reproduce every double exactly, so the
// tool gets the very bits eval used; NaN comes out as "nan".
std::string as_list(const StateVector& x) {
  std::string s;
  char buf[40];
  for (double v : x) {
    std::snprintf(buf, sizeof buf, "%.17g", v);
    if (!s.empty()) s += ',';
    s += buf;
  }
  return s;
}

TEST(Tool, ListsEveryDeliverableWithItsInputAndShape) {
  const ToolRun r = run_tool("list");
  ASSERT_EQ(r.status, 0) << r.err;
  // Each expected deliverable must have a line that begins with its name and a space and shows its
  // shape as ROWSxCOLS. That line must also show "x (44" for a state-input deliverable, or "var"
  // otherwise.
  for (const auto& d : expected_deliverables()) {
    const std::string shape = std::to_string(d.rows) + "x" + std::to_string(d.cols);
    const auto line_start = r.out.find(d.name + " ");
    ASSERT_NE(line_start, std::string::npos) << d.name;
    // The line runs from the name to the next newline.
    const std::string line = r.out.substr(line_start, r.out.find('\n', line_start) - line_start);
    EXPECT_NE(line.find(shape), std::string::npos) << line;
    EXPECT_NE(line.find(d.form == Form::state ? "x (44" : "var"), std::string::npos) << line;
  }
}

// The dynamics rows, with the inertial parameters of a file, through
// bipedkin_batch: a state's or a longer input, and the refusals.
TEST(Tool, EvaluatesTheDynamicsWithTheInertiasOfAFile) {
  // The leading space lets this be appended to any command.
  const std::string example = std::string(" --inertias ") + BIPEDKIN_SOURCE_DIR + "/data/inertias/example.json";
  const ToolRun m = run_tool("eval mass_matrix random:3 --format raw" + example);
  ASSERT_EQ(m.status, 0) << m.err;
  // Raw prints 17 significant digits, so the total mass 31.6 appears as 31.600000000000001.
  EXPECT_EQ(m.out.substr(0, m.out.find('\n')), "31.600000000000001");  // the total mass
  std::string zeros = "0";
  // 66 zeros, the length of the input list inverse_dynamics takes (a refusal below names that
  // count).
  for (int i = 1; i < 66; ++i) zeros += ",0";
  const ToolRun id = run_tool("eval inverse_dynamics " + zeros + " --format raw" + example);
  ASSERT_EQ(id.status, 0) << id.err;
  // At rest, gravity alone.
  std::istringstream tau(id.out), g(run_tool("eval gravity_forces home --format raw" + example).out);
  // Compared value by value, with exact equality, until either output runs out.
  for (double a = 0, b = 0; tau >> a && g >> b;) EXPECT_EQ(a, b);
  const ToolRun derivative = run_tool("eval dynamics_residual random:5 --derivative" + example);
  ASSERT_EQ(derivative.status, 0) << derivative.err;
  // One state's residual derivative: 22 rows against the 76 numbers of the longer input.
  EXPECT_NE(derivative.out.find("22x76"), std::string::npos) << derivative.out;
  const ToolRun bad = run_tool("eval mass_matrix --inertias /nonexistent.json");
  // An unreadable inertia file gives status 2 and a message naming the path.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("/nonexistent.json"), std::string::npos) << bad.err;
}

TEST(Tool, EvaluatesADeliverableAtHome) {
  const ToolRun pretty = run_tool("eval rot_knee_l");
  ASSERT_EQ(pretty.status, 0) << pretty.err;
  EXPECT_NE(pretty.out.find("rot_knee_l at home: 3x3 double"), std::string::npos) << pretty.out;
  // The pretty form prints the matrix row by row, in right-aligned columns.
  EXPECT_NE(pretty.out.find("   0   1   0\n   0   0  -1\n  -1   0   0\n"), std::string::npos) << pretty.out;

  const ToolRun raw = run_tool("eval rot_knee_l --format raw");
  ASSERT_EQ(raw.status, 0) << raw.err;
  // Raw is column-major: the rows [0 1 0; 0 0 -1; -1 0 0], read column by column, give 0,0,-1,
  // 1,0,0, 0,-1,0.
  EXPECT_EQ(parse_raw(raw.out), (std::vector<double>{0, 0, -1, 1, 0, 0, 0, -1, 0}));

  const ToolRun json = run_tool("eval rot_knee_l home --format json");
  ASSERT_EQ(json.status, 0) << json.err;
  // rfind at position 0 returns 0 only when the output begins with this prefix.
  EXPECT_EQ(json.out.rfind("{\"name\": \"rot_knee_l\", \"state\": \"home\", \"rows\": 3, \"cols\": 3, \"value\": [[", 0), 0u)
      << json.out;
}

TEST(Tool, PassesTheGivenStateInEveryForm) {
  std::mt19937_64 rng(21);
  // A NaN goes into the state, and both forms, list and file, must pass it on as eval does.
  StateVector x = random_state(rng);
  x[10] = NAN;
  // The reference values come from calling the deliverable directly.
  const auto expected = eval("rot_toe_sole_r", x);
  const auto file = std::filesystem::temp_directory_path() / "bipedkin_cli_state.txt";
  {
    std::ofstream out(file);
    // Whitespace of every kind between the numbers, and a comma or two.
    std::string list = as_list(x);
    // Turns the commas of the first half into spaces, then breaks the line at the first comma of
    // the second half with a newline and a tab, so the second line begins with that comma.
    std::replace(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() / 2), ',', ' ');
    const std::size_t cut = list.find(',', list.size() / 2);
    out << "  " << list.substr(0, cut) << "\n\t" << list.substr(cut) << "\n";
  }
  std::string at_file = "@";
  at_file += file.string();
  // Both the list and the @FILE forms, each with and without --row, must give the same 9 values.
  for (const std::string& state : {as_list(x), at_file}) {
    for (const char* row : {"", " --row"}) {
      const ToolRun r = run_tool("eval rot_toe_sole_r " + state + row + " --format raw");
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(parse_raw(r.out).size(), 9u);
      const auto got = parse_raw(r.out);
      for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(got[i], expected[i]);
    }
  }
  std::filesystem::remove(file);
  // random:42 gives the same state on each run, so the default and --row must print the same text.
  EXPECT_EQ(run_tool("eval rot_mount_l random:42 --format raw").out, run_tool("eval rot_mount_l random:42 --row --format raw").out);
}

TEST(Tool, ShowsTheDeliverablesRefusalAndExitsWithStatusTwo) {
  struct Case {
    const char* args;
    const char* err;
  };
  // The deliverable's own error text, identifier first, reaches stderr unchanged. The input count
  // is checked before the output count, as the second case shows.
  const Case cases[] = {
      {"eval rot_knee_l --nargin 2", "MATLAB:Tarnel:invalidNumInputs: One input(s) required (x).\n"},
      {"eval rot_knee_l --nargin 0 --nargout 2", "MATLAB:Tarnel:invalidNumInputs: One input(s) required (x).\n"},
      {"eval rot_knee_l --nargout 2", "MATLAB:Tarnel:maxlhs: Too many output arguments.\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run_tool(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // --nargout 0 calls it as a statement, which still prints the 9 values.
  const ToolRun statement = run_tool("eval rot_knee_l --nargout 0 --format raw");
  EXPECT_EQ(statement.status, 0);
  EXPECT_EQ(parse_raw(statement.out).size(), 9u);
}

TEST(Tool, RefusesMalformedCommandLinesWithStatus64) {
  struct Case {
    std::string args;
    const char* err;
  };
  // 43 copies of "0,"; one more token makes 44 numbers, the last of them malformed, and "0,0"
  // makes 45.
  std::string bad_number = "eval rot_knee_l ";
  for (int k = 1; k < 44; ++k) bad_number += "0,";
  // Dropping the last three characters ",0," leaves 42 zeros with no trailing comma, and ",0"
  // brings the count to 43.
  const std::string too_few = bad_number.substr(0, bad_number.size() - 3) + ",0";  // 43 numbers
  const auto huge = std::filesystem::temp_directory_path() / "bipedkin_huge_state.txt";
  {
    std::ofstream out(huge);
    // 300000 × 7 bytes is 2.1 MB, above the 1 MiB a state file may hold.
    for (int i = 0; i < 300000; ++i) out << "0.125, ";
  }
  const auto empty = std::filesystem::temp_directory_path() / "bipedkin_empty_state.txt";
  // Creates an empty file, which holds 0 numbers.
  std::ofstream(empty).close();
  const Case cases[] = {
      {"", "no command"},
      {"frobnicate", "unknown command"},
      {"eval", "needs a deliverable name"},
      {"eval rot_nose_l", "rot_knee_l"},
      {"eval rot_knee_l 1,2,3", "holds 3 numbers"},
      {bad_number + "1e", "not a number in state: '1e'"},
      {bad_number + "1e999", "out of range"},
      {bad_number + "0,0", "holds 45 numbers"},
      {too_few, "holds 43 numbers"},
      {"eval rot_knee_l @" + empty.string(), "holds 0 numbers"},
      {"eval rot_knee_l @" + huge.string(), "larger than 1 MiB"},
      {"eval rot_knee_l @" + std::filesystem::temp_directory_path().string(), "cannot read"},
      {"eval rot_knee_l --dir /nonexistent", "no built deliverable"},
      {"eval rot_knee_l -x", "unknown option"},
      {"eval rot_knee_l random:-1", "random:SEED"},
      {"eval rot_knee_l @/nonexistent/state", "cannot read"},
      {"eval rot_knee_l sideways", "unknown state"},
      {"eval rot_knee_l home home", "one state"},
      {"eval rot_knee_l --format xml", "--format"},
      {"eval rot_knee_l --nargin 5", "--nargin"},
      {"eval rot_knee_l --nargout", "needs a value"},
      {"eval rot_knee_l --verbose", "unknown option"},
      {"list extra", "no arguments"},
      {"eval mass_matrix", "mass_matrix needs inertial parameters: --inertias FILE"},
      {"eval inverse_dynamics home,1 --inertias x.json", "the input list takes 66 comma-separated numbers"},
      {"list --inertias x.json", "--inertias goes with eval"},
  };
  // Every refusal needs status 64, the expected text in stderr, and exactly one line of message.
  for (const Case& c : cases) {
    const ToolRun r = run_tool(c.args);
    EXPECT_EQ(r.status, 64) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line of message: " << r.err;
  }
  std::filesystem::remove(huge);
  std::filesystem::remove(empty);
  // IEEE values written out are values, not errors.
  std::string special = "eval rot_knee_l nan,-inf,INF,-NaN";
  for (int k = 4; k < 44; ++k) special += ",-0";
  EXPECT_EQ(run_tool(special).status, 0);
}

// Tags of a document, checked for nesting: the names of the elements in
// document order, or an empty list when the document is not well formed.
std::vector<std::string> element_names(const std::string& doc) {
  // A tag is the text between each '<' and the next '>', so a '>' inside an attribute value would
  // cut it short. Tags starting with '?' or '!' are skipped, and a tag ending in '/' closes
  // itself. "<svg><g/></svg>" gives {"svg", "g"}, while "<a><b></a>" gives an empty list, as does
  // a document with no element at all.
  std::vector<std::string> names, open;
  std::size_t i = 0;
  while ((i = doc.find('<', i)) != std::string::npos) {
    const std::size_t end = doc.find('>', i);
    if (end == std::string::npos) return {};
    std::string tag = doc.substr(i + 1, end - i - 1);
    i = end + 1;
    if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
    if (tag[0] == '/') {
      if (open.empty() || open.back() != tag.substr(1)) return {};
      open.pop_back();
      continue;
    }
    const bool closed = tag.back() == '/';
    // The name ends at the first space, slash or newline.
    const std::string name = tag.substr(0, tag.find_first_of(" /\n"));
    names.push_back(name);
    if (!closed) open.push_back(name);
  }
  return open.empty() ? names : std::vector<std::string>{};
}

// Returns the points attribute, in order of appearance, of each polyline whose class is exactly
// "leg " plus the side and whose points attribute follows the class directly.
std::vector<std::string> polylines(const std::string& svg, const std::string& leg) {
  std::vector<std::string> out;
  const std::string marker = "<polyline class=\"leg " + leg + "\" points=\"";
  for (std::size_t i = svg.find(marker); i != std::string::npos; i = svg.find(marker, i + 1)) {
    const std::size_t start = i + marker.size();
    out.push_back(svg.substr(start, svg.find('"', start) - start));
  }
  return out;
}

TEST(Tool, PlotsBothLegsInTwoViews) {
  const auto file = std::filesystem::temp_directory_path() / "bipedkin_pose.svg";
  // Both the home state and a random one.
  for (const char* state : {"home", "random:3"}) {
    SCOPED_TRACE(state);
    std::filesystem::remove(file);
    const ToolRun r = run_tool(std::string("plot ") + state + " -o " + file.string());
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(file);
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto names = element_names(svg);
    ASSERT_FALSE(names.empty()) << "not well formed";
    EXPECT_EQ(names.front(), "svg");
    EXPECT_NE(svg.find(std::string("state: ") + state), std::string::npos);
    EXPECT_NE(svg.find("[model length unit]"), std::string::npos);
    for (const char* leg : {"left", "right"}) {
      const auto lines = polylines(svg, leg);
      ASSERT_EQ(lines.size(), 2u) << leg << ": one per view";
      // One comma per x,y pair, so counting commas counts points.
      for (const auto& points : lines) {
        // The base origin and the nine sites from the mount to the toe sole.
        EXPECT_EQ(std::count(points.begin(), points.end(), ',') , 10) << points;
      }
    }
  }
  std::filesystem::remove(file);
  // Without -o, or with -o in a missing directory, plot refuses.
  EXPECT_EQ(run_tool("plot home").status, 64);
  EXPECT_EQ(run_tool("plot home -o /nonexistent/dir/pose.svg").status, 64);
}

// view: a page from a file's states, and every refusal a usage error that
// writes nothing.
TEST(Tool, ViewWritesAPageOrRefusesWithStatus64) {
  const auto states = std::filesystem::temp_directory_path() / "bipedkin_view_states.txt";
  const auto short_file = std::filesystem::temp_directory_path() / "bipedkin_view_43.txt";
  const auto page = std::filesystem::temp_directory_path() / "bipedkin_view.html";
  {
    std::ofstream out(states);
    // StateVector{} is all zeros, so the file holds three states of 44 zeros, one per line.
    for (int k = 0; k < 3; ++k) out << as_list(StateVector{}) << "\n";
    // short_file holds just three numbers.
    std::ofstream(short_file) << "0 0 0\n";
  }
  // ok is a complete, valid command, and most cases append one faulty option to it.
  const std::string ok = "view @" + states.string() + " -o " + page.string();
  struct Case {
    std::string args;
    const char* err;
  };
  const Case cases[] = {
      {"view", "view takes one @FILE"},
      {"view @" + states.string(), "view needs -o FILE.html"},
      {"view " + states.string() + " -o " + page.string(), "reads its states from @FILE"},
      {ok + " @" + states.string(), "view takes one @FILE"},
      {ok + " --batch", "takes no --batch"},
      {ok + " --dt", "--dt needs a value"},
      {ok + " --dt 0", "--dt takes the seconds between two states, a positive finite number; got '0'"},
      {ok + " --dt -0.01", "got '-0.01'"},
      {ok + " --dt nan", "got 'nan'"},
      {ok + " --dt inf", "got 'inf'"},
      {ok + " --dt 1e999", "got '1e999'"},
      {ok + " --dt 0.01s", "got '0.01s'"},
      {"eval rot_knee_l --dt 0.01", "--dt goes with view"},
      {ok + " --max-states 0", "--max-states takes the most states a page keeps, a whole number from 1; got '0'"},
      {ok + " --max-states -3", "got '-3'"},
      {ok + " --max-states 3x", "got '3x'"},
      {ok + " --max-states 99999999999999999999999", "got '99999999999999999999999'"},
      {"plot home -o " + page.string() + " --max-states 3", "--max-states goes with view"},
      {"eval rot_knee_l --title x", "--title goes with view and plot"},
      {"plot home -o " + page.string() + " --title x", "--dt and --title go with a plot of a motion file"},
      {"view @" + short_file.string() + " -o " + page.string(), "holds 3 numbers"},
      {"view @/nonexistent/states -o " + page.string(), "cannot read"},
      {"view @" + states.string() + " -o /nonexistent/dir/view.html", "cannot write '/nonexistent/dir/view.html'"},
  };
  for (const Case& c : cases) {
    // Removed first, so a page found afterwards could only come from this case.
    std::filesystem::remove(page);
    const ToolRun r = run_tool(c.args);
    EXPECT_EQ(r.status, 64) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line of message: " << r.err;
    EXPECT_FALSE(std::filesystem::exists(page)) << c.args;
  }

  // A build without three.js refuses, naming the package; otherwise the page
  // is complete, every place of the template filled.
  const ToolRun r = run_tool(ok + " --dt 0.5");
  // Status 1 naming libjs-three means this build has no viewer template, and the rest is skipped.
  if (r.status == 1 && r.err.find("libjs-three") != std::string::npos) {
    GTEST_SKIP() << "this build has no viewer page: " << r.err;
  }
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(page);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // Every @BIPEDKIN_ placeholder of the template must be filled.
  EXPECT_EQ(html.find("@BIPEDKIN_"), std::string::npos);
  // The page's meta data records dt and the three states.
  EXPECT_NE(html.find("\"dt\":0.5,\"states\":3,"), std::string::npos);
  std::filesystem::remove(page);
  std::filesystem::remove(states);
  std::filesystem::remove(short_file);
}

TEST(Tool, EvaluatesAScalarInputDeliverable) {
  // With no input, the table deliverable gives 80 values.
  const ToolRun plain = run_tool("eval dyn_sparsity_9 --format raw");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(parse_raw(plain.out).size(), 80u);
  // Any scalar, even NaN or infinity, yields the same output as none.
  for (const char* value : {"-5", "nan", "inf", "1e300"}) {
    EXPECT_EQ(run_tool(std::string("eval dyn_sparsity_9 ") + value + " --format raw").out, plain.out) << value;
  }
  EXPECT_EQ(run_tool("eval dyn_sparsity_9 --nargin 0").err, "MATLAB:Tarnel:invalidNumInputs: One input(s) required (var).\n");
  // A state name is no scalar, and it is refused with 64.
  EXPECT_EQ(run_tool("eval dyn_sparsity_9 home").status, 64);
}

// A list of names: each one's output in turn, the bits of its own call,
// on one state and, state by state, on a file's; the list's own refusals.
TEST(Tool, EvaluatesAListOfNamesInOnePass) {
  std::mt19937_64 rng(25);
  const StateVector x = random_state(rng, 3.0);
  // pos_toe_sole_l appears twice, so a repeated name is evaluated again. dyn_sparsity_8 takes no
  // state on its own but sits in a list that is given one.
  const char* names[] = {"pos_toe_sole_l", "rot_knee_r", "dyn_sparsity_8", "pos_toe_sole_l"};
  std::string list;
  std::vector<double> expected;
  for (const char* name : names) {
    list += list.empty() ? name : std::string(",") + name;
    // Each name alone: the scalar-input table without a state, the others with x.
    const auto one = parse_raw(run_tool(std::string("eval ") + name + (std::string(name) == "dyn_sparsity_8" ? "" : " " + as_list(x)) + " --format raw").out);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  const ToolRun r = run_tool("eval " + list + " " + as_list(x) + " --format raw");
  ASSERT_EQ(r.status, 0) << r.err;
  // The list prints each output in the list's order, as the single calls concatenated.
  EXPECT_EQ(parse_raw(r.out), expected);

  const auto file = std::filesystem::temp_directory_path() / "bipedkin_list_states.txt";
  std::ofstream(file) << as_list(x) << "\n" << as_list(x) << "\n";
  // Two copies of x are in the file, so the batch output is the list's output twice, state by
  // state.
  const ToolRun batch = run_tool("eval " + list + " @" + file.string() + " --batch --format raw");
  ASSERT_EQ(batch.status, 0) << batch.err;
  std::vector<double> twice = expected;
  twice.insert(twice.end(), expected.begin(), expected.end());
  EXPECT_EQ(parse_raw(batch.out), twice);
  std::filesystem::remove(file);

  // Refused: an empty name, an unknown name, a trailing comma followed by a separate argument, and
  // --row with a list.
  for (const char* bad : {"eval pos_toe_sole_l,,rot_knee_r", "eval pos_toe_sole_l,pos_tow_l", "eval pos_toe_sole_l, home",
                          "eval pos_toe_sole_l,rot_knee_r home --row"}) {
    EXPECT_EQ(run_tool(bad).status, 64) << bad;
  }
}

// --derivative: the bits of bipedkin_batch(NAME, X, 'derivative')'s D, on
// one state and state by state on a file's, exact and fast; and its
// refusals.
TEST(Tool, PrintsTheDerivativeOfBipedkinBatch) {
  std::mt19937_64 rng(26);
  const StateVector x = random_state(rng, 3.0), y = random_state(rng, 3.0);
  // Calls bipedkin_batch through the host library with the states as columns of a 44×N matrix and
  // the word 'derivative' (and 'fast' when asked). It requests two outputs and returns the values
  // of the second, D.
  const auto batch_d = [](const std::vector<StateVector>& states, bool fast) {
    std::vector<double> v;
    // States concatenated one after another, which fills the 44-row matrix column by column.
    for (const StateVector& s : states) v.insert(v.end(), s.begin(), s.end());
    const host::Array xs = host::make_double({44, states.size()}, v);
    const host::Array name(mxCreateString("accbias_toe_sole_l")), derivative(mxCreateString("derivative")),
        fast_word(mxCreateString("fast"));
    std::vector<const mxArray*> inputs = {name.get(), xs.get(), derivative.get()};
    if (fast) inputs.push_back(fast_word.get());
    const host::CallResult r = library("bipedkin_batch").call(2, inputs);
    EXPECT_FALSE(r.error);
    return host::values(r.outputs.at(1).get());
  };
  const ToolRun one = run_tool("eval accbias_toe_sole_l " + as_list(x) + " --derivative --format raw");
  ASSERT_EQ(one.status, 0) << one.err;
  // The raw output must match D bit for bit.
  EXPECT_EQ(parse_raw(one.out), batch_d({x}, false));
  const ToolRun pretty = run_tool("eval accbias_toe_sole_l " + as_list(x) + " --derivative");
  EXPECT_NE(pretty.out.find("d accbias_toe_sole_l / dx at "), std::string::npos) << pretty.out;
  // For one state, D is 3×44.
  EXPECT_NE(pretty.out.find(": 3x44 double"), std::string::npos) << pretty.out;

  const auto file = std::filesystem::temp_directory_path() / "bipedkin_derivative_states.txt";
  std::ofstream(file) << as_list(x) << "\n" << as_list(y) << "\n";
  // Exact and fast, each on two states from a file: the output must equal bipedkin_batch's D for
  // both.
  for (const bool fast : {false, true}) {
    const ToolRun r = run_tool("eval accbias_toe_sole_l @" + file.string() + " --batch --derivative --format raw" +
                               (fast ? " --fast" : ""));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parse_raw(r.out), batch_d({x, y}, fast)) << (fast ? "fast" : "exact");
  }
  std::filesystem::remove(file);

  // --derivative is refused with 64 for a list of names, with --row, and for list. A table
  // deliverable has no derivative, and bipedkin_batch's own error gives status 2.
  EXPECT_EQ(run_tool("eval pos_knee_l,pos_knee_r home --derivative").status, 64);
  EXPECT_EQ(run_tool("eval pos_knee_l home --derivative --row").status, 64);
  EXPECT_EQ(run_tool("list --derivative").status, 64);
  const ToolRun table = run_tool("eval dyn_sparsity_8 --derivative");
  EXPECT_EQ(table.status, 2);
  EXPECT_NE(table.err.find("bipedkin:batch:noDerivative"), std::string::npos) << table.err;
}

TEST(Tool, EvaluatesTheStatesOfAFileInOneBatch) {
  std::mt19937_64 rng(24);
  const auto file = std::filesystem::temp_directory_path() / "bipedkin_batch_states.txt";
  std::vector<StateVector> states;
  {
    std::ofstream out(file);
    for (int k = 0; k < 5; ++k) {
      states.push_back(random_state(rng, 3.0));
      out << as_list(states.back()) << "\n";
    }
  }
  // Five states in one batch call, and the output is each state's values in turn.
  const ToolRun r = run_tool("eval jac_hip_abduction_r @" + file.string() + " --batch --format raw");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<double> expected;
  for (const StateVector& x : states) {
    const auto one = eval("jac_hip_abduction_r", x);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  const auto got = parse_raw(r.out);
  ASSERT_EQ(got.size(), expected.size());
  // Exact equality with eval on each state alone.
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i;
  // --batch needs @FILE, and /dev/null is refused as a state file.
  EXPECT_EQ(run_tool("eval jac_hip_abduction_r home --batch").status, 64);
  EXPECT_EQ(run_tool("eval jac_hip_abduction_r @/dev/null --batch").status, 64);

  // --fast: the fast mode, within its bound of the exact values.
  const ToolRun fast = run_tool("eval jac_hip_abduction_r @" + file.string() + " --batch --fast --format raw");
  ASSERT_EQ(fast.status, 0) << fast.err;
  const auto fast_values = parse_raw(fast.out);
  ASSERT_EQ(fast_values.size(), expected.size());
  // Fast values must stay within 4e-15 of the exact ones, an absolute bound.
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(fast_values[i], expected[i], 4e-15) << i;
  // --fast without --batch, and on list, is refused.
  EXPECT_EQ(run_tool("eval jac_hip_abduction_r home --fast").status, 64);
  EXPECT_EQ(run_tool("list --fast").status, 64);
  std::filesystem::remove(file);
}

// The process id in the name keeps concurrent test runs from sharing a file.
std::filesystem::path scratch_file(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("bipedkin_" + std::to_string(getpid()) + "_" + name);
}

// The argument @FILE.
std::string file_arg(const std::filesystem::path& file) { return std::string("@").append(file.string()); }

// Joins the arguments with blanks, for failure messages.
std::string words(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Output that cannot be written fails the run with the system's reason,
// whether a write fails on the way (the list and this batch print more than
// stdio holds back) or only at the final flush.
TEST(Tool, FailsWithStatusOneWhenItsOutputCannotBeWritten) {
  const auto file = scratch_file("full_states.txt");
  {
    std::mt19937_64 rng(5);
    std::ofstream out(file);
    // Twenty states, so the batch prints more than stdio holds back.
    for (int k = 0; k < 20; ++k) out << as_list(random_state(rng)) << "\n";
  }
  const std::vector<std::vector<std::string>> cases = {
      {"eval", "pos_knee_l", "home"},
      {"eval", "rot_knee_l", "random:3", "--format", "json"},
      {"eval", "jac_hip_abduction_r", file_arg(file), "--batch", "--format", "raw"},
      {"list"},
      {"help"},
  };
  for (const auto& args : cases) {
    // On /dev/full each write fails with ENOSPC, and every command must exit 1 with the system's
    // reason as its only message.
    const ToolProcess r = run_tool_to(args, "/dev/full");
    EXPECT_EQ(r.status, 1) << words(args);
    EXPECT_EQ(r.err, "bipedkin: cannot write the output: No space left on device\n") << words(args);
  }
  // For plot the failing file is the -o path, so the message names it, while stdout goes to
  // /dev/null.
  const ToolProcess plot = run_tool_to({"plot", "random:3", "-o", "/dev/full"}, "/dev/null");
  EXPECT_EQ(plot.status, 1);
  EXPECT_EQ(plot.err, "bipedkin: cannot write '/dev/full': No space left on device\n");
  std::filesystem::remove(file);
}

// A FIFO with no writer would block the read forever, and a device need not
// end: the tool refuses them (and a directory) as a mistaken @FILE, unread.
TEST(Tool, RefusesAStateFileThatIsNotARegularFile) {
  const auto fifo = scratch_file("state_fifo");
  // A FIFO with no writer; mkfifo returns 0 on success.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string svg = scratch_file("fifo_pose.svg").string();
  struct Case {
    std::vector<std::string> args;
    std::string path;
    const char* kind;
  };
  // The FIFO in each command that reads @FILE, plus two character devices and a directory: all
  // must be refused with 64, and the message must name the kind.
  const Case cases[] = {
      {{"eval", "pos_knee_l", file_arg(fifo)}, fifo.string(), "a FIFO"},
      {{"eval", "pos_knee_l", file_arg(fifo), "--batch"}, fifo.string(), "a FIFO"},
      {{"plot", file_arg(fifo), "-o", svg}, fifo.string(), "a FIFO"},
      {{"eval", "pos_knee_l", "@/dev/null"}, "/dev/null", "a character device"},
      {{"eval", "pos_knee_l", "@/dev/zero", "--batch"}, "/dev/zero", "a character device"},
      {{"eval", "pos_knee_l", file_arg(dir)}, dir, "a directory"},
  };
  for (const Case& c : cases) {
    const ToolProcess r = run_tool_to(c.args, "/dev/null");
    EXPECT_EQ(r.status, 64) << words(c.args);
    EXPECT_EQ(r.err, "bipedkin: cannot read state file '" + c.path + "': " + c.kind +
                         ", not a regular file (see 'bipedkin help')\n");
  }
  // The refused plot wrote no svg.
  EXPECT_FALSE(std::filesystem::exists(svg));
  std::filesystem::remove(fifo);
}

// The columns of a motion file (docs/viewer.md): q and dq of the 22
// coordinates by name, the ten actuators' inputs, each foot's force and
// moment.
std::vector<std::string> q_columns() {
  // Six base coordinates, then eight joints per side: 22 names.
  std::vector<std::string> q = {"base_x", "base_y", "base_z", "base_rx", "base_ry", "base_rz"};
  for (const char* side : {"_l", "_r"}) {
    for (const char* joint : {"mount", "hip_abduction", "hip_rotation", "hip_flexion", "knee", "shin", "ankle", "toe"}) {
      q.push_back(joint + std::string(side));
    }
  }
  return q;
}
// The 22 coordinates, then their rates with the prefix dq_: 44 columns.
std::vector<std::string> state_columns() {
  std::vector<std::string> x = q_columns();
  for (const std::string& name : q_columns()) x.push_back("dq_" + name);
  return x;
}
const std::vector<std::string> input_columns = {"u_hip_abduction_l", "u_hip_rotation_l", "u_hip_flexion_l", "u_knee_l",
                                                "u_toe_l",           "u_hip_abduction_r", "u_hip_rotation_r",
                                                "u_hip_flexion_r",   "u_knee_r",          "u_toe_r"};
// The actuation matrix's factors, in the inputs' order.
constexpr double input_factors[] = {25, 25, 16, 16, 50, 25, 25, 16, 16, 50};
// Six columns per side: force_<side>_x to z, then moment_<side>_x to z.
std::vector<std::string> wrench_columns(char side) {
  std::vector<std::string> w;
  for (const char* quantity : {"force_", "moment_"}) {
    for (const char axis : {'x', 'y', 'z'}) w.push_back(quantity + std::string(1, side) + "_" + axis);
  }
  return w;
}

// A motion file: the columns named on its first line, then a line per row.
void write_motion(const std::filesystem::path& file, const std::vector<std::string>& columns,
                  const std::vector<std::vector<double>>& rows) {
  // Header names joined by bare commas; values joined by ", " in %.17g, each row ending in CRLF,
  // so the reader must accept both line ends. Rows are written as given, and their length is not
  // checked against the columns.
  std::ofstream out(file);
  for (std::size_t c = 0; c < columns.size(); ++c) out << (c ? "," : "") << columns[c];
  out << "\n";
  char buf[40];
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::snprintf(buf, sizeof buf, "%.17g", row[c]);
      out << (c ? ", " : "") << buf;
    }
    out << "\r\n";
  }
}

// The whole file as text.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of a page's script element with this id.
std::string page_element(const std::string& html, const std::string& id) {
  // Finds the element's id attribute, then the first '>' after it, and returns the text up to the
  // next </script>.
  const std::size_t start = html.find('>', html.find("id=\"" + id + "\"")) + 1;
  return html.substr(start, html.find("</script>", start) - start);
}

// Decodes base64: each digit gives 6 bits, and every 4 digits make 3 bytes. '=' and characters
// outside the alphabet, such as newlines, are skipped. The bytes are then read as floats in the
// machine's byte order, and a final partial float is dropped.
std::vector<float> decode_floats(const std::string& base64) {
  std::vector<unsigned char> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : base64) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = std::strchr(digits, c);
    if (c == '=' || at == nullptr) continue;
    bits = bits << 6 | static_cast<std::uint32_t>(at - digits);
    if (++count == 4) {
      for (int b = 2; b >= 0; --b) bytes.push_back(static_cast<unsigned char>(bits >> (8 * b)));
      bits = 0;
      count = 0;
    }
  }
  // Three leftover digits hold 18 bits, whose top 16 are two bytes.
  if (count == 3) bytes.insert(bytes.end(), {static_cast<unsigned char>(bits >> 10), static_cast<unsigned char>(bits >> 2)});
  // Two leftover digits hold 12 bits, whose top 8 are one byte.
  if (count == 2) bytes.push_back(static_cast<unsigned char>(bits >> 4));
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

// A motion with times, inputs and the left foot's wrench, its columns in an
// order of the writer's own (the time last): the page holds each kept
// state's q and dq, the joint torques B u, the wrench; past --max-states it
// keeps one state in k, from the first, and says so on stderr.
TEST(Tool, ViewReadsAMotionFileWithNamedColumns) {
  const auto file = scratch_file("motion.csv");
  const auto page = scratch_file("motion.html");
  std::vector<std::string> columns = state_columns();
  columns.insert(columns.end(), input_columns.begin(), input_columns.end());
  for (const std::string& w : wrench_columns('l')) columns.push_back(w);
  // Reversed, so the file's order is not the reader's, and the time goes last.
  std::reverse(columns.begin(), columns.end());
  columns.push_back("t");
  const std::size_t states = 7;
  // The value of column c at state k; the time 0.25 k + 0.0625 k^2 (exact in binary).
  auto value = [](std::size_t c, std::size_t k) { return 0.01 * static_cast<double>(c + 1) - 0.3 * static_cast<double>(k); };
  // k = 1 gives 0.25 + 0.0625 = 0.3125, k = 3 gives 0.75 + 0.5625 = 1.3125, and k = 6 gives 1.5 +
  // 2.25 = 3.75, the times the page must list.
  auto time = [](std::size_t k) { return 0.25 * static_cast<double>(k) + 0.0625 * static_cast<double>(k * k); };
  std::vector<std::vector<double>> rows(states);
  for (std::size_t k = 0; k < states; ++k) {
    // Every column but the last one, the time, gets value(c, k).
    for (std::size_t c = 0; c + 1 < columns.size(); ++c) rows[k].push_back(value(c, k));
    rows[k].push_back(time(k));
  }
  write_motion(file, columns, rows);
  // A name's position in the file's column order.
  auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
  };

  // every = 1 keeps all seven states; --max-states 3 gives every = 3, which keeps states 0, 3 and
  // 6.
  for (const std::size_t every : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(every);
    const std::string limit = every == 1 ? "" : " --max-states 3";
    const ToolRun r = run_tool("view " + file_arg(file) + " -o " + page.string() + " --title 'a <motion>'" + limit);
    if (r.status == 1 && r.err.find("libjs-three") != std::string::npos) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    // A warning must appear exactly when states are dropped.
    EXPECT_EQ(r.err.find("warning") != std::string::npos, every > 1) << r.err;
    if (every > 1) {
      EXPECT_NE(r.err.find("keeps one state in 3, 3 states"), std::string::npos) << r.err;
    }
    const std::string html = read_text(page);
    const std::string meta = page_element(html, "bipedkin-meta");
    const std::size_t kept = every == 1 ? states : 3;
    // The meta data records how many states are kept, out of how many, and the step.
    EXPECT_NE(meta.find("\"states\":" + std::to_string(kept) + ","), std::string::npos) << meta;
    EXPECT_NE(meta.find("\"of\":7,\"every\":" + std::to_string(every) + ","), std::string::npos) << meta;
    EXPECT_NE(meta.find(every == 1 ? "\"times\":[0,0.3125,0.75,1.3125,2,2.8125,3.75]" : "\"times\":[0,1.3125,3.75]"),
              std::string::npos) << meta;
    EXPECT_NE(meta.find("\"torques\":[\"hip_abduction_l\",\"hip_rotation_l\",\"hip_flexion_l\",\"knee_l\",\"toe_l\","
                        "\"hip_abduction_r\",\"hip_rotation_r\",\"hip_flexion_r\",\"knee_r\",\"toe_r\"],"
                        "\"wrenches\":[\"l\"]"), std::string::npos) << meta;
    EXPECT_NE(meta.find("\"title\":\"a \\u003cmotion>\""), std::string::npos) << meta;
    EXPECT_NE(meta.find("\"names\":[\"base_x\",\"base_y\",\"base_z\",\"base_rx\""), std::string::npos) << meta;

    // Per state: q, both legs (9 sites and 8 frames each), dq, the torques, the wrench.
    const std::vector<float> data = decode_floats(page_element(html, "bipedkin-data"));
    // Each state holds the 22 q, then per leg 9 sites × 3 and 8 frames × 4 numbers (59 each, so
    // legs = 140), then 22 dq, 10 torques and 6 wrench values: a stride of 178 floats.
    const std::size_t legs = 22 + 2 * (9 * 3 + 8 * 4), stride = legs + 22 + 10 + 6;
    ASSERT_EQ(data.size(), kept * stride);
    for (std::size_t j = 0; j < kept; ++j) {
      // Kept state j is the file's state j × every.
      const std::size_t k = j * every;
      const float* row = data.data() + j * stride;
      for (std::size_t i = 0; i < 22; ++i) {
        // q sits at the row's start and dq right after the legs, each compared after rounding to
        // float.
        EXPECT_EQ(row[i], static_cast<float>(value(column(q_columns()[i]), k))) << j << " q" << i;
        EXPECT_EQ(row[legs + i], static_cast<float>(value(column("dq_" + q_columns()[i]), k))) << j << " dq" << i;
      }
      for (std::size_t a = 0; a < 10; ++a) {
        // Torque a is the input times its actuation factor.
        EXPECT_EQ(row[legs + 22 + a], static_cast<float>(input_factors[a] * value(column(input_columns[a]), k))) << j;
      }
      for (std::size_t c = 0; c < 6; ++c) {
        // The left foot's six wrench values close the row.
        EXPECT_EQ(row[legs + 32 + c], static_cast<float>(value(column(wrench_columns('l')[c]), k))) << j;
      }
    }
  }
  // The file has its times: --dt would contradict them.
  const ToolRun r = run_tool("view " + file_arg(file) + " -o " + page.string() + " --dt 0.1");
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("--dt goes with a motion without times"), std::string::npos) << r.err;
  std::filesystem::remove(file);
  std::filesystem::remove(page);
}

// A malformed motion file is refused with the line and column of what is
// wrong, and no page is written.
TEST(Tool, RefusesAMalformedMotionFileNamingTheLineAndColumn) {
  const auto file = scratch_file("bad_motion.csv");
  const auto page = scratch_file("bad_motion.html");
  auto joined = [](const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
    return out + "\n";
  };
  std::vector<std::string> good = state_columns();
  // t first, then the 44 state columns: 45 in all.
  good.insert(good.begin(), "t");
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> c = good;
    c.insert(c.end(), extra.begin(), extra.end());
    return joined(c);
  };
  auto without = [&](const std::string& name) {
    std::vector<std::string> c = good;
    c.erase(std::find(c.begin(), c.end(), name));
    return joined(c);
  };
  // A state at time t, every other value 0.
  auto line = [](const std::string& t) {
    std::string text = t;
    for (int i = 0; i < 44; ++i) text += ", 0";
    return text + "\n";
  };
  std::vector<std::string> partial_inputs = input_columns;
  // Nine of the ten inputs.
  partial_inputs.pop_back();
  // A valid header, then two states at times 0 and 1.
  const std::string head = joined(good), body = line("0") + line("1");
  // Columns count from 1: knee_x after t and the 44 state columns is column 46, and base_z is
  // column 4 after t, base_x and base_y. In the 0x case, line("") with its first ", 0" cut leaves
  // 43 zeros, so "1, 0x" plus these make 45 fields and 0x lands in base_x.
  const std::pair<std::string, std::string> cases[] = {
      {with({"knee_x"}) + body, "line 1, column 46: unknown column 'knee_x' (the closest are knee_l"},
      {with({"base_z"}) + body, "line 1, column 46: base_z again (first in column 4)"},
      {without("dq_toe_r") + body, "line 1: no column 'dq_toe_r' (dq: every rate is required)"},
      {without("base_x") + body, "line 1: no column 'base_x' (q: every coordinate is required)"},
      {with(partial_inputs) + body, "line 1: no column 'u_toe_r' (the inputs come all ten or none)"},
      {with({"force_r_x", "force_r_y", "force_r_z"}) + body, "line 1: no column 'moment_r_x' (a foot's force and moment"},
      {"t,base_x,,base_y\n" + body, "line 1, column 3: an empty column name"},
      {head + line("0") + "1, 2\n", "line 3 has 2 fields; the header names 45 columns"},
      {head + line("0") + "1, 0x" + line("").substr(3), "line 3, column 2 (base_x): not a number in state: '0x'"},
      {head + line("0") + line("0.5") + line("0.5"), "line 4, column 1 (t): the time 0.5 is not after the line before's"},
      {head + line("0") + line("nan"), "line 3, column 1 (t): a time must be finite"},
      {head + "\n", "no state after the header line"},
  };
  for (const auto& [text, err] : cases) {
    // Each case overwrites the file.
    std::ofstream(file) << text;
    const ToolRun r = run_tool("view " + file_arg(file) + " -o " + page.string());
    EXPECT_EQ(r.status, 64) << err;
    // The message names the file first, then the fault.
    EXPECT_NE(r.err.find("motion file '" + file.string() + "': " + err), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(page)) << err;
  }
  // Blank lines, a byte-order mark and fields padded with blanks are no fault.
  std::ofstream(file) << "\xEF\xBB\xBF" + head + line("0") + "\n" + line(" 1 ") + "\n";
  EXPECT_EQ(run_tool("view " + file_arg(file) + " -o " + page.string()).status, 0);
  std::filesystem::remove(file);
  std::filesystem::remove(page);
}

// The path -o names is checked before the input is read: an unwritable one
// is refused for itself whatever the input, and a file that was there keeps
// its content when the input turns out wrong.
TEST(Tool, RefusesAnUnwritableOutputBeforeReadingItsInput) {
  const auto kept = scratch_file("kept.html");
  const auto malformed = scratch_file("malformed.txt");
  std::ofstream(malformed) << "0 0 0\n";
  const std::string dir = std::filesystem::temp_directory_path().string();
  // In the first case both input and output are bad, and it is the output's fault that is named,
  // so -o is checked first.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"view", "@/nonexistent/states", "-o", "/nonexistent/dir/m.html"},
       "cannot write '/nonexistent/dir/m.html': No such file or directory"},
      {{"view", file_arg(malformed), "-o", dir}, "cannot write '" + dir + "': Is a directory"},
      {{"plot", file_arg(malformed), "-o", "/nonexistent/dir/f.svg"},
       "cannot write '/nonexistent/dir/f.svg': No such file or directory"},
  };
  for (const auto& [args, err] : cases) {
    const ToolProcess r = run_tool_to(args, "/dev/null");
    EXPECT_EQ(r.status, 64) << words(args);
    EXPECT_EQ(r.err, "bipedkin: " + err + " (see 'bipedkin help')\n") << words(args);
  }
  // A file already sits at -o, and malformed input must leave it as it was for both commands.
  std::ofstream(kept) << "what was there";
  for (const char* command : {"view", "plot"}) {
    const ToolProcess r = run_tool_to({command, file_arg(malformed), "-o", kept.string()}, "/dev/null");
    EXPECT_EQ(r.status, 64) << command;
    EXPECT_NE(r.err.find("holds 3 numbers"), std::string::npos) << r.err;
    EXPECT_EQ(read_text(kept), "what was there") << command;
  }
  std::filesystem::remove(kept);
  std::filesystem::remove(malformed);
}

// plot @MOTION: a panel of the joint torques B u and one of the feet's
// forces against time, each with its axes, units and a legend entry per
// line; a motion with neither is refused.
TEST(Tool, PlotsAMotionsJointTorquesAndFootForcesAgainstTime) {
  const auto file = scratch_file("plotted.csv");
  const auto svg_file = scratch_file("plotted.svg");
  std::vector<std::string> columns = state_columns();
  columns.insert(columns.end(), input_columns.begin(), input_columns.end());
  for (const char side : {'l', 'r'}) {
    for (const std::string& w : wrench_columns(side)) columns.push_back(w);
  }
  std::vector<std::vector<double>> rows;
  // Fifty rows: the state columns stay 0, and the inputs and both feet's wrenches follow sine
  // curves, each column shifted by its index.
  for (int k = 0; k < 50; ++k) {
    rows.emplace_back(columns.size(), 0.0);
    for (std::size_t c = 44; c < columns.size(); ++c) rows.back()[c] = std::sin(0.1 * k + static_cast<double>(c));
  }
  // Column 44 is the first input, so u_hip_abduction_l has a NaN at row 20.
  rows[20][44] = NAN;  // breaks a line
  write_motion(file, columns, rows);
  ToolRun r = run_tool("plot " + file_arg(file) + " -o " + svg_file.string() + " --dt 0.02");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string svg = read_text(svg_file);
  ASSERT_FALSE(element_names(svg).empty()) << "not well formed";
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<g id=\"torques\">"), 1u);
  EXPECT_EQ(count("<g id=\"forces\">"), 1u);
  // Sixteen series, ten torques and six forces (x, y and z of each foot), each with one legend
  // entry.
  EXPECT_EQ(count("<path class=\"series\""), 16u);
  EXPECT_EQ(count("<g class=\"entry\">"), 16u);
  // Each panel's time axis carries its label.
  EXPECT_EQ(count(">t [s]<"), 2u);
  EXPECT_EQ(count(">joint torque [N m]<"), 1u);
  EXPECT_EQ(count(">force [N]<"), 1u);
  for (const char* name : {"data-name=\"hip_abduction_l\"", "data-name=\"toe_r\"", "data-name=\"force_r_z\""}) {
    EXPECT_EQ(count(name), 1u) << name;
  }
  // The broken line starts again after its gap; the time axis reaches 0.98 s.
  EXPECT_EQ(count(" M"), 1u);
  // 50 rows 0.02 s apart end at 0.98 s, so a tick at 0.8 appears.
  EXPECT_NE(svg.find(">0.8<"), std::string::npos);

  // Neither inputs nor forces: nothing to plot.
  write_motion(file, state_columns(), {std::vector<double>(44, 0.0)});
  r = run_tool("plot " + file_arg(file) + " -o " + svg_file.string());
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("neither actuator inputs nor foot forces"), std::string::npos) << r.err;
  std::filesystem::remove(file);
  std::filesystem::remove(svg_file);
}

// NaN matches NaN; otherwise equality is exact, and -0 equals 0.
bool same_value(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; }

// A batch file long enough to be read in many pieces, its numbers written
// in every form the syntax allows and separated every way, reads as the
// states it holds; a malformed number far into it is named, after the count.
TEST(Tool, ReadsEveryNumberOfALongBatchFile) {
  std::mt19937_64 rng(77);
  std::vector<StateVector> states;
  std::string text;
  const char* const separators[] = {",", " ", "\t", "\r\n", " , ", "\n\n"};
  for (int k = 0; k < 300; ++k) {
    StateVector x = random_state(rng);
    for (std::size_t i = 0; i < x.size(); ++i) {
      char buf[64];
      // (k + i) % 5 picks the number's form: %.17g, hex float %a, %.17e, an explicit sign, or a
      // special word.
      switch ((k + static_cast<int>(i)) % 5) {
        case 0: std::snprintf(buf, sizeof buf, "%.17g", x[i]); break;
        case 1: std::snprintf(buf, sizeof buf, "%a", x[i]); break;
        case 2: std::snprintf(buf, sizeof buf, "%.17e", x[i]); break;
        case 3: std::snprintf(buf, sizeof buf, "%+.17g", x[i]); break;
        default: {
          const char* const specials[] = {"nan", "inf", "-inf", "-0", "1e-320"};
          // The special word depends only on k, and x[i] becomes what strtod reads from it, so the
          // expected state holds that very value; 1e-320 is subnormal.
          const char* special = specials[static_cast<std::size_t>(k) % 5];
          x[i] = std::strtod(special, nullptr);
          std::snprintf(buf, sizeof buf, "%s", special);
        }
      }
      text += buf;
      // Separator (7k + i) % 6, so each kind appears between many numbers.
      text += separators[(static_cast<std::size_t>(k) * 7 + i) % std::size(separators)];
    }
    states.push_back(x);
  }
  const auto file = scratch_file("long_batch.txt");
  // Written in binary mode, so the CRLF separators reach the file byte for byte.
  auto write = [&](const std::string& content) { std::ofstream(file, std::ios::binary) << content; };
  write(text);
  const ToolRun r = run_tool("eval jacdot_toe_sole_l @" + file.string() + " --batch --format raw");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto got = parse_raw(r.out);
  // jacdot_toe_sole_l gives 66 values per state.
  ASSERT_EQ(got.size(), 66u * states.size());
  for (std::size_t k = 0; k < states.size(); ++k) {
    const auto expected = eval("jacdot_toe_sole_l", states[k]);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_TRUE(same_value(got[66 * k + i], expected[i])) << "state " << k << ", element " << i;
    }
  }

  // One more state, its first number replaced.
  auto plus_state = [&](const std::string& first) {
    std::string content = text + first;
    for (int i = 1; i < 44; ++i) content += " 0";
    return content;
  };
  struct Case {
    std::string content;
    std::string err;
  };
  const Case cases[] = {
      {plus_state("1.5x"), "not a number in state: '1.5x'"},
      {plus_state(std::string(100, '7') + "z"), "not a number in state: '" + std::string(61, '7') + "...'"},
      {plus_state("1e999"), "number out of range in state: '1e999'"},
      {text + "1.5x", "holds 13201 numbers; a batch holds 44 per state"},
  };
  for (const Case& c : cases) {
    write(c.content);
    const ToolRun bad = run_tool("eval jacdot_toe_sole_l @" + file.string() + " --batch");
    // Each malformed file must be refused with 64 and the expected message.
    EXPECT_EQ(bad.status, 64) << c.err;
    EXPECT_NE(bad.err.find(c.err), std::string::npos) << bad.err;
  }
  std::filesystem::remove(file);
}

// A batch file is read number by number: what the tool holds of it grows by
// a number's value (8 bytes), not by its text. Measured as the tool's peak
// resident memory over that of a one-state batch, per number of an 8 MiB
// file of 17-digit numbers: about 9 bytes; keeping each number's text as a
// string took about 70.
TEST(Tool, ReadsALargeBatchFileInMemoryProportionalToItsNumbers) {
  std::mt19937_64 rng(8);
  const std::string state = as_list(random_state(rng)) + "\n";
  const auto small = scratch_file("one_state.txt");
  const auto large = scratch_file("many_states.txt");
  std::ofstream(small) << state;
  std::size_t numbers = 0;
  {
    std::ofstream out(large);
    // Repeats the same line until about 8 MiB, counting 44 numbers per line.
    for (std::size_t bytes = 0; bytes < (std::size_t{8} << 20); bytes += state.size()) {
      out << state;
      numbers += 44;
    }
  }
  // Peak resident memory, in KiB, of a batch run whose output is thrown away.
  auto peak_kib = [&](const std::filesystem::path& file) {
    const ToolProcess r = run_tool_to({"eval", "pos_knee_l", file_arg(file), "--batch", "--format", "raw"}, "/dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    return r.peak_rss_kib;
  };
  const long one = peak_kib(small);
  const long many = peak_kib(large);
  // The difference between the two peaks, in bytes, over the numbers added.
  const double bytes_per_number = static_cast<double>(many - one) * 1024.0 / static_cast<double>(numbers);
  // 8 bytes a number and the blocks it is read in; kept as strings, the
  // numbers took about 70. AddressSanitizer's quarantine holds freed blocks
  // back, and its red zones pad them: there, the bound is looser.
#if defined(__SANITIZE_ADDRESS__)
  constexpr double bound = 48.0;
#else
  // 8 bytes per value plus the reading blocks stay below 24.
  constexpr double bound = 24.0;
#endif
  EXPECT_LT(bytes_per_number, bound) << numbers << " numbers: " << one << " KiB for one state, " << many << " KiB for all";
  std::filesystem::remove(small);
  std::filesystem::remove(large);
}

// A deliverable that raises no error and returns no output has failed: the
// tool says so (status 1) instead of printing nothing as a success. A call
// as a statement (--nargout 0) asks for nothing and is content with nothing.
TEST(Tool, FailsWhenADeliverableReturnsNoOutput) {
  // A directory of deliverables that return no output.
  const std::string dir = std::string(" --dir ") + BIPEDKIN_NO_OUTPUT_DIR;
  const auto file = scratch_file("no_output_state.txt");
  const auto svg = scratch_file("no_output_pose.svg");
  std::ofstream(file) << as_list(StateVector{}) << "\n";
  struct Case {
    std::string args;
    const char* err;
  };
  const Case cases[] = {
      {"eval rot_knee_l" + dir, "bipedkin: rot_knee_l returned no output\n"},
      {"eval rot_knee_l random:4 --nargout 2 --format json" + dir, "bipedkin: rot_knee_l returned no output\n"},
      {"eval rot_knee_l @" + file.string() + " --batch" + dir, "bipedkin: bipedkin_batch returned no output\n"},
      {"plot home -o " + svg.string() + dir, "bipedkin: pos_mount_l returned no output\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run_tool(c.args);
    // Each case must exit 1 with its one-line message and print nothing on stdout.
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // With --nargout 0 nothing is asked for, so no output is success: status 0, and no text on
  // either stream.
  const ToolRun statement = run_tool("eval rot_knee_l --nargout 0" + dir);
  EXPECT_EQ(statement.status, 0) << statement.err;
  EXPECT_EQ(statement.out, "");
  EXPECT_EQ(statement.err, "");
  std::filesystem::remove(file);
  std::filesystem::remove(svg);
}

}  // namespace
}  // namespace bipedkin::testing
