// bipedkin: the built-in host as a command-line tool. Lists the deliverables,
// evaluates one at a state, and prints its result.

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bipedkin/host.hpp"
#include "export.hpp"
#include "format.hpp"
#include "registry/rows.hpp"
#include "registry/text.hpp"
#include "open.hpp"
#include "output.hpp"
#include "library.hpp"
#include "options.hpp"
#include "props.hpp"
#include "state_arg.hpp"

namespace bipedkin::cli {
namespace {

// A raw string literal, so its line breaks and alignment print exactly as laid out here; the help
// command prints it unchanged.
constexpr const char* usage_text = R"(usage: bipedkin <command> [arguments] [options]

commands:
  list                      every deliverable, its input and its output shape
  eval NAME [STATE]         call deliverable NAME with STATE and print its output
  eval NAME [VALUE]         the same for a deliverable whose input is a scalar
                            (its value, default 0, is never read)
  eval NAME,NAME,... [STATE]
                            several deliverables at STATE in one pass of
                            bipedkin_batch (each sine and cosine taken once),
                            each output printed in turn
  eval NAME [INPUT] --inertias FILE
                            a dynamics row (mass_matrix, bias_forces,
                            inverse_dynamics, dynamics_residual, com, ...:
                            'bipedkin list') with the inertial parameters of
                            FILE (JSON; docs/dynamics.md), through
                            bipedkin_batch; its INPUT is a STATE, or longer
                            (inverse_dynamics [q; dq; ddq], 66 numbers;
                            dynamics_residual [q; dq; ddq; u], 76): home,
                            random:SEED, the numbers comma separated, or @FILE
  plot [STATE] -o FILE.svg  draw both legs at STATE (front and side views),
                            from the positions the pos_ deliverables return
  plot @MOTION -o FILE.svg [--dt SECONDS] [--title TEXT]
                            the joint torques and foot forces of a motion file
                            with named columns against time
  view @FILE -o FILE.html [--dt SECONDS] [--title TEXT] [--max-states N]
                            a page that plays a motion in 3D in a web browser:
                            FILE's states (as eval --batch reads them) dt
                            seconds apart (default 0.01), or a motion file with
                            named columns (times, inputs, foot forces); a
                            motion of more than N states (default 50000) keeps
                            one state in k, and says so; docs/viewer.md
  props NAME                the build properties of a constraint deliverable
  coordinates [NAME...]     the state's 44 elements: index into x (0-based),
                            the host's x(k), name and meaning; or those named
  project [STATE]           STATE onto the model's constraints: mount and shin
                            at 0, each ankle at minus its knee (q and dq);
                            project @FILE --batch: each state of FILE
  stance-ik BASE LEFT RIGHT [SEED]
                            the 22 coordinates that put each toe sole at its
                            target, sole flat: BASE x,y,z,rx,ry,rz; LEFT and
                            RIGHT x,y,z in the world, or - to leave that leg
                            at SEED's coordinates (a STATE) or home; exit
                            status 3 where a target is out of reach (the
                            least-squares pose is printed); docs/placement.md
  export mjcf|urdf --inertias FILE -o PATH
                            the model with the inertial parameters of FILE
                            (JSON) as MJCF or URDF; docs/dynamics.md
  help                      this text

STATE (default home):
  home                      all 44 elements zero: the home configuration
  random:SEED               44 values uniform in [-1, 1) from SplitMix64(SEED)
  V1,V2,...,V44             the 44 elements [q; dq], comma separated
  @FILE                     44 numbers from FILE, separated by whitespace or commas
  Numbers may be nan, inf or -inf.

options:
  --batch                   eval NAME @FILE --batch: FILE holds N states (44 x N
                            numbers), evaluated in one call of bipedkin_batch;
                            prints each state's result in turn (json: one
                            object per line); NAME may be a list NAME,NAME,...
  --fast                    with --batch, a list or --derivative: evaluate on packs
                            of states with vector instructions (bipedkin_batch(NAME, X, 'fast'))
  --derivative              eval NAME STATE --derivative: print NAME's derivative
                            with respect to the state instead of its value, (rows*cols)
                            x 44, column k the derivative by x(k) (bipedkin_batch(NAME,
                            X, 'derivative')); with --batch, each state's in turn
  --row                     pass the state as a 1x44 row instead of a 44x1 column
  --nargin N                pass the input N times (0 to 4), as f(x, x) would
  --nargout N               ask for N outputs (0 to 4); 0 is a call as a statement
  --format pretty|raw|json  raw: every element column-major, one per line, %.17g
  --inertias FILE           eval: the inertial parameters the dynamics rows read
  -o FILE                   where plot writes its picture, view its page; a
                            path that cannot be written is refused before
                            anything is read or computed
  --dir DIR                 where the deliverables are (default: next to this
                            tool, or $BIPEDKIN_MEX_DIR)

exit status: 0 success, 2 the deliverable refused the call (its identifier and
message on stderr), 3 stance-ik could not place a toe sole, 64 a usage error,
1 anything else.
)";

// One line of the list, printf-formatted.
std::string line(const char* format, const char* a, const char* b, const std::string& c) {
  // The first snprintf, given a null buffer and size 0, only measures the formatted length; the
  // string is then sized to that many characters.
  std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, a, b, c.c_str())), '\0');
  // Passing size plus one lets snprintf write its terminating null into the byte std::string keeps
  // past its end, so no character is cut off.
  std::snprintf(text.data(), text.size() + 1, format, a, b, c.c_str());
  return text;
}

using registry::Evaluator;
using registry::Input;
// The 44 elements of [q; dq]. This is the input length to fall back on; dynamics rows may take a
// longer one.
constexpr std::size_t state_size = model::state_size;

// Looks the name up in the registry. On a miss it gathers every registered name, so the error
// message can suggest the closest ones.
const Evaluator& known(const std::string& name) {
  if (const Evaluator* e = registry::find(name)) return *e;
  std::vector<std::string_view> names;
  for (const Evaluator& e : registry::evaluators) names.push_back(e.name);
  throw UsageError("unknown deliverable '" + registry::quoted(name) + "' (the closest are " +
                   registry::closest(name, names) + "; 'bipedkin list' shows them all)");
}

// The sizes 66, 76 and 54 are tested before the fallback, so a state-input row with a longer input
// gets its own label; for example, input_size 66 prints "[q; dq; ddq] (66)".
const char* input_word(const Evaluator& e) {
  if (e.input == Input::scalar) return "var (real scalar)";
  if (e.input_size == 66) return "[q; dq; ddq] (66)";
  if (e.input_size == 76) return "z = [q; dq; ddq; u] (76)";
  if (e.input_size == 54) return "[q; dq; u] (54)";
  return e.kind == registry::Kind::runtime ? "x (44x1 state)" : "x (44-element state)";
}

// The doubles of one input of the names: the longest of theirs, each
// reading its own from its start (a state's 44, or more for a dynamics row).
std::size_t input_size_of(const std::vector<const Evaluator*>& entries) {
  // Never below 44, so a list of scalar-input names still gets a full state. A list that mixes a
  // 44-element name with a 66-element one gives 66, and each name reads its own leading part.
  std::size_t size = state_size;
  for (const Evaluator* e : entries) {
    if (e->input == Input::state) size = std::max(size, static_cast<std::size_t>(e->input_size));
  }
  return size;
}

// A dynamics row reads inertial parameters: the file --inertias names.
void need_inertias(const Options& o, const std::vector<const Evaluator*>& entries) {
  // Checked before any input is parsed or any library is opened; the first name in the list that
  // reads inertias decides the message.
  for (const Evaluator* e : entries) {
    if (e->reads_inertias && !o.inertias) {
      throw UsageError(std::string(e->name) + " needs inertial parameters: --inertias FILE, their JSON file "
                       "(docs/dynamics.md)");
    }
  }
}

// Every line uses the same printf widths, so the header, each row and the bipedkin_batch lines
// stay aligned; the text is printed in one piece.
int list() {
  std::string text = line("%-30s %-22s %s\n", "deliverable", "input", "output");
  for (const Evaluator& e : registry::evaluators) {
    text += line("%-30s %-22s %s double\n", e.name, input_word(e), std::to_string(e.rows) + "x" + std::to_string(e.cols));
  }
  // bipedkin_batch is not one of the registry's evaluators, so its two usage lines are appended by
  // hand.
  text += line("%-30s %-22s %s\n", "bipedkin_batch", "NAME, X[, 'fast']",
               "NAME's rows x cols x N (rows x N for a column), X 44xN");
  text += line("%-30s %-22s %s\n", "", "..., 'derivative'", "and D = d Y / dx, rows x cols x 44 x N");
  print(text);
  return 0;
}

// Declared ahead because eval, defined before them, dispatches to both.
int eval_derivative(const Options& o, const Evaluator& entry, const host::Array& states, std::size_t n,
                    const std::string& label, bool numbered);
int eval_with_batch(const Options& o, const std::vector<const Evaluator*>& entries, const host::Array& states,
                    std::size_t n, const std::string& label, bool numbered);

// Chooses between two routes. Derivatives and library-kind entries go through bipedkin_batch with
// a fixed call of one input and one output. Every other entry is loaded as its own deliverable and
// called in the --row, --nargin and --nargout shape the user asked for.
int eval(const Options& o) {
  if (o.positional.empty()) throw UsageError("eval needs a deliverable name");
  if (o.positional.size() > 2) throw UsageError("eval takes a name and one state; got '" + registry::quoted(o.positional[2]) + "' too");
  const Evaluator& entry = known(o.positional[0]);
  // The default input is "home" for a state and "0" for a scalar, matching the usage text.
  const std::string state_name = o.positional.size() > 1 ? o.positional[1] : (entry.input == Input::state ? "home" : "0");
  need_inertias(o, {&entry});
  if (o.derivative || entry.kind == registry::Kind::library) {
    // bipedkin_batch has a fixed call shape, and these options only change how a single
    // deliverable is called, so they are refused rather than ignored.
    if (o.row || o.nargin != 1 || o.nargout != 1) {
      throw UsageError(std::string(o.derivative ? "--derivative" : entry.name) +
                       " is evaluated by bipedkin_batch: --row, --nargin and --nargout go without it");
    }
    const std::size_t size = static_cast<std::size_t>(entry.input_size);
    const std::vector<double> x = entry.input == Input::state ? parse_input(state_name, size) : std::vector<double>(1);
    // For a scalar-input entry, this route passes a 44x1 column of zeros; the value typed on the
    // command line is not parsed here.
    const host::Array input = host::make_double({entry.input == Input::state ? size : state_size, 1},
                                                entry.input == Input::state ? x : std::vector<double>(state_size));
    if (o.derivative) return eval_derivative(o, entry, input, 1, state_name, false);
    return eval_with_batch(o, {&entry}, input, 1, state_name, false);
  }

  host::Array input;
  if (entry.input == Input::state) {
    const StateValues x = parse_state(state_name);
    // --row changes only the array's shape, 1x44 instead of 44x1; the values are the same.
    input = host::make_double(o.row ? std::vector<std::size_t>{1, state_size} : std::vector<std::size_t>{state_size, 1}, x);
  } else {
    char* end = nullptr;
    errno = 0;
    // Anything strtod reads in full is accepted, so "nan", "inf" and "1e-3" pass, while "1x" and
    // an empty string are refused.
    const double v = std::strtod(state_name.c_str(), &end);
    if (state_name.empty() || end != state_name.c_str() + state_name.size()) {
      throw UsageError("the input of " + std::string(entry.name) + " is one number, got '" + registry::quoted(state_name) + "'");
    }
    input = host::make_double({1, 1}, std::vector<double>{v});
  }

  const host::Library library = open_deliverable(entry.name, deliverable_dir(o));
  // The same array is passed nargin times, as f(x, x) would be; nargin 0 passes nothing.
  const std::vector<const mxArray*> inputs(static_cast<std::size_t>(o.nargin), input.get());
  // A failure of the deliverable comes back in r.error rather than as an exception, and it becomes
  // exit status 2, with the identifier and message on stderr.
  const host::CallResult r = library.call(o.nargout, inputs);
  if (r.error) {
    std::fprintf(stderr, "%s: %s\n", r.error->identifier().c_str(), r.error->message().c_str());
    return 2;
  }
  // A call as a statement need not return anything.
  if (o.nargout == 0 && r.outputs.at(0) == nullptr) return 0;
  const mxArray* out = first_output(r, entry.name);
  // The printed shape is the one the deliverable returned, not the rows and cols in the registry.
  print(formatted(o.format, entry.name, state_name, Matrix{mxGetM(out), mxGetN(out), host::values(out)}));
  return 0;
}

// The evaluators of NAME or NAME,NAME,...: a list names a set, evaluated in
// one pass.
std::vector<const Evaluator*> known_names(const std::string& names) {
  std::vector<const Evaluator*> entries;
  for (const std::string& name : split_list(names)) {
    // An empty piece of the list, as split_list returns it, is refused, and the message quotes the
    // whole list.
    if (name.empty()) throw UsageError("an empty name in the list '" + registry::quoted(names) + "'");
    entries.push_back(&known(name));
  }
  return entries;
}

// One comma is enough to send an argument down the list route, even "NAME," with only one real
// name in it.
bool is_list(const std::string& names) { return names.find(',') != std::string::npos; }

// The options after X of a call of bipedkin_batch: 'fast', and 'inertias'
// FILE for the dynamics rows.
class BatchOptions {
 public:
  // Each mxArray is created only when its option is set; the others stay null, and add_to skips
  // them.
  explicit BatchOptions(const Options& o)
      : fast_(o.fast ? mxCreateString("fast") : nullptr), inertias_(o.inertias ? mxCreateString("inertias") : nullptr),
        file_(o.inertias ? mxCreateString(o.inertias->c_str()) : nullptr) {}
  // Appends after NAME and X (and 'derivative', where given): first 'fast', then 'inertias' and
  // FILE. The arrays must outlive the call, since inputs holds only raw pointers to them.
  void add_to(std::vector<const mxArray*>& inputs) const {
    if (fast_) inputs.push_back(fast_.get());
    if (inertias_) {
      inputs.push_back(inertias_.get());
      inputs.push_back(file_.get());
    }
  }

 private:
  host::Array fast_, inertias_, file_;
};

// The names on the states (44 x n), in one call of the batch deliverable:
// with a list, a cell array of names, one pass that takes each sine and
// cosine they need once per state. Prints, state by state, each name's
// result in turn; label names the states.
int eval_with_batch(const Options& o, const std::vector<const Evaluator*>& entries, const host::Array& states,
                    std::size_t n, const std::string& label, bool numbered) {
  // The list form follows the raw argument rather than the count of entries, so "NAME," sends a
  // one-cell array and expects a cell array back.
  const bool list = is_list(o.positional[0]);
  host::Array names;
  if (list) {
    const mwSize dims[] = {1, static_cast<mwSize>(entries.size())};
    names = host::Array(mxCreateCellArray(2, dims));
    for (std::size_t i = 0; i < entries.size(); ++i) mxSetCell(names.get(), i, mxCreateString(entries[i]->name));
  } else {
    names = host::Array(mxCreateString(entries[0]->name));
  }
  const BatchOptions options(o);
  const host::Library library = open_deliverable("bipedkin_batch", deliverable_dir(o));
  std::vector<const mxArray*> inputs = {names.get(), states.get()};
  options.add_to(inputs);
  const host::CallResult r = library.call(1, inputs);
  if (r.error) {
    std::fprintf(stderr, "%s: %s\n", r.error->identifier().c_str(), r.error->message().c_str());
    return 2;
  }
  const mxArray* out = first_output(r, "bipedkin_batch");
  std::vector<const double*> all;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Evaluator& entry = *entries[i];
    // With a list, cell i holds the i-th name's result. If the output is not a cell array or has
    // too few cells, the whole output is checked against that name, and the size test below then
    // applies to it.
    const mxArray* result = list && mxIsCell(out) && i < mxGetNumberOfElements(out) ? mxGetCell(out, i) : out;
    // Each result must hold rows * cols * n doubles; for example, a 3x1 name over 10 states needs
    // 30.
    const std::size_t size = static_cast<std::size_t>(entry.rows * entry.cols);
    if (result == nullptr || !mxIsDouble(result) || mxIsComplex(result) || mxIsSparse(result) ||
        mxGetNumberOfElements(result) != size * n) {
      throw std::runtime_error("bipedkin_batch returned something other than " + std::string(entry.name) + " at " +
                               std::to_string(n) + " states (" + std::to_string(size * n) + " doubles)");
    }
    // Read in place: the results of a long batch are not copied whole.
    all.push_back(mxGetPr(result));
  }
  // States form the outer loop, so all of one state's results print together, in the order the
  // names were given.
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Evaluator& entry = *entries[i];
      const std::size_t size = static_cast<std::size_t>(entry.rows * entry.cols);
      // One name's results are stored state after state, so state k starts at size * k; for a 3x1
      // result, the second state (k = 1) starts at element 3.
      const double* page = all[i] + size * k;
      // States read from a file are labelled with the file and a state number that starts at 1.
      print(formatted(o.format, entry.name, numbered ? label + ", state " + std::to_string(k + 1) : label,
                      Matrix{static_cast<std::size_t>(entry.rows), static_cast<std::size_t>(entry.cols),
                             std::vector<double>(page, page + size)}));
    }
  }
  return 0;
}

// The derivative of NAME on the states (44 x n) with respect to the state,
// in one call of the batch deliverable ([Y, D] = bipedkin_batch(NAME, X,
// 'derivative')): each state's (rows * cols) x 44 in turn.
int eval_derivative(const Options& o, const Evaluator& entry, const host::Array& states, std::size_t n,
                    const std::string& label, bool numbered) {
  const host::Array name(mxCreateString(entry.name));
  const host::Array derivative(mxCreateString("derivative"));
  const BatchOptions options(o);
  const host::Library library = open_deliverable("bipedkin_batch", deliverable_dir(o));
  std::vector<const mxArray*> inputs = {name.get(), states.get(), derivative.get()};
  options.add_to(inputs);
  // Two outputs are requested: Y, which is not read here, and D, the derivative.
  const host::CallResult r = library.call(2, inputs);
  if (r.error) {
    std::fprintf(stderr, "%s: %s\n", r.error->identifier().c_str(), r.error->message().c_str());
    return 2;
  }
  const std::size_t size = static_cast<std::size_t>(entry.rows * entry.cols);
  // The derivative has one column per input element: 44 for a state, and more for a dynamics row
  // with a longer input.
  const std::size_t columns = static_cast<std::size_t>(entry.input_size);
  const mxArray* d = r.outputs.size() > 1 ? r.outputs[1].get() : nullptr;
  if (d == nullptr || !mxIsDouble(d) || mxIsComplex(d) || mxIsSparse(d) ||
      mxGetNumberOfElements(d) != size * columns * n) {
    throw std::runtime_error("bipedkin_batch returned no derivative of " + std::string(entry.name) + " at " +
                             std::to_string(n) + " states (" + std::to_string(size * columns * n) + " doubles)");
  }
  // The title reads "d NAME / dx" for a 44-element input and "d NAME / d input" otherwise.
  const std::string shown = "d " + std::string(entry.name) + (columns == state_size ? " / dx" : " / d input");
  for (std::size_t k = 0; k < n; ++k) {
    // Each state's block is (rows * cols) x columns, stored column-major, and state k starts at
    // size * columns * k; a 3x1 name on a 44-element state takes 132 doubles per state.
    const double* page = mxGetPr(d) + size * columns * k;
    print(formatted(o.format, shown, numbered ? label + ", state " + std::to_string(k + 1) : label,
                    Matrix{size, columns, std::vector<double>(page, page + size * columns)}));
  }
  return 0;
}

// NAME,NAME,... on one state.
int eval_list(const Options& o) {
  if (o.positional.size() > 2) throw UsageError("eval takes names and one state; got '" + registry::quoted(o.positional[2]) + "' too");
  if (o.row || o.nargin != 1 || o.nargout != 1) {
    throw UsageError("a list of names is evaluated by bipedkin_batch: --row, --nargin and --nargout go with one name");
  }
  const std::vector<const Evaluator*> entries = known_names(o.positional[0]);
  need_inertias(o, entries);
  const std::string state_name = o.positional.size() > 1 ? o.positional[1] : "home";
  // The longest input among the names is parsed once and shared by all of them (see
  // input_size_of).
  const std::size_t size = input_size_of(entries);
  const host::Array states = host::make_double({size, 1}, parse_input(state_name, size));
  return eval_with_batch(o, entries, states, 1, state_name, false);
}

// NAME, or NAME,NAME,..., on the N states of a file, in one call of the
// batch deliverable.
int eval_batch(const Options& o) {
  // Exactly the names and the file; with --batch, the states come only from the file.
  if (o.positional.size() != 2) throw UsageError("eval --batch takes a name (or names) and @FILE");
  const std::vector<const Evaluator*> entries = known_names(o.positional[0]);
  need_inertias(o, entries);
  const std::string& file = o.positional[1];
  const std::size_t size = input_size_of(entries);
  host::Array states;
  std::size_t n = 0;
  {
    // The numbers move into the array as it fills: a long batch is never
    // held twice over.
    Numbers x = parse_states(file, size);
    // Each state takes size doubles, so 440 numbers with size 44 give n = 10.
    n = x.size() / size;
    states = host::make_double({size, n});
    // The numbers move straight into the new array's storage, and x is released at the end of this
    // block.
    x.move_to(mxGetPr(states.get()));
  }
  // With --batch, --derivative is checked for a single name here; without --batch, run has already
  // refused a list.
  if (o.derivative) {
    if (entries.size() != 1) throw UsageError("--derivative takes one name, not a list");
    return eval_derivative(o, *entries[0], states, n, file, true);
  }
  return eval_with_batch(o, entries, states, n, file, true);
}

int props(const Options& o) {
  if (o.positional.size() != 1) throw UsageError("props takes one deliverable name");
  const Evaluator& entry = known(o.positional[0]);
  const host::Library library = open_deliverable(entry.name, deliverable_dir(o));
  // A failed properties call is reported the same way as a failed evaluation, with exit status 2.
  const host::CallResult r = build_properties(library);
  if (r.error) {
    std::fprintf(stderr, "%s: %s\n", r.error->identifier().c_str(), r.error->message().c_str());
    return 2;
  }
  print(properties_text(entry.name, r.outputs.at(0).get()));
  return 0;
}

// Checks each option against the command before dispatching, so a misplaced option is a usage
// error even for a command that would ignore it.
int run(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("no command given");
  const std::string& command = args[0];
  // export parses its own arguments and skips parse_options, so general options such as --fast are
  // neither accepted nor checked for it.
  if (command == "export") return export_model({args.begin() + 1, args.end()});
  const Options o = parse_options({args.begin() + 1, args.end()});
  // --fast is allowed only where bipedkin_batch is called with 'fast': eval with --batch, with
  // --derivative, or with a list of names.
  if (o.fast && !(command == "eval" && (o.batch || o.derivative || (!o.positional.empty() && is_list(o.positional[0]))))) {
    throw UsageError("--fast goes with eval --batch, --derivative or a list of names");
  }
  if (o.derivative && command != "eval") throw UsageError("--derivative goes with eval");
  if (o.derivative && !o.batch && !o.positional.empty() && is_list(o.positional[0])) {
    throw UsageError("--derivative takes one name, not a list");
  }
  if (o.dt && command != "view" && command != "plot") throw UsageError("--dt goes with view and plot");
  if (o.title && command != "view" && command != "plot") throw UsageError("--title goes with view and plot");
  if (o.max_states && command != "view") throw UsageError("--max-states goes with view");
  if (o.inertias && command != "eval") throw UsageError("--inertias goes with eval");
  // help comes after the option checks, so "help --dt 1" is still refused as a usage error.
  if (command == "help" || command == "--help" || command == "-h") {
    print(usage_text);
    return 0;
  }
  if (command == "list") {
    if (!o.positional.empty()) throw UsageError("list takes no arguments");
    return list();
  }
  if (command == "eval") {
    // --batch takes precedence; otherwise a comma in the first argument picks the list route over
    // a single name.
    if (o.batch) return eval_batch(o);
    return !o.positional.empty() && is_list(o.positional[0]) ? eval_list(o) : eval(o);
  }
  if (command == "props") return props(o);
  // The plug-in is opened only here, so every other command runs without it.
  if (is_library_command(command)) return library_commands().run(command, o);
  throw UsageError("unknown command '" + registry::quoted(command) + "'");
}

}  // namespace
}  // namespace bipedkin::cli

int main(int argc, char** argv) {
  using namespace bipedkin::cli;
  // argv[0] is dropped; guarded receives run's result or its exception, prints any failure and
  // returns the status.
  return guarded([&] { return run(std::vector<std::string>(argv + 1, argv + argc)); });
}
