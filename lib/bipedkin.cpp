// The C library: every evaluator of the one list behind a small C interface,
// for callers outside MATLAB and Octave. The run-time-built constraint
// Jacobians are plain evaluators here.

#include "bipedkin.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "inertias/inertias.hpp"
#include "lib/engine.hpp"
#include "lib/observe.hpp"
#include "lib/report.hpp"
#include "registry/rows.hpp"
#include "registry/text.hpp"

namespace {

using bipedkin::registry::Input;
static_assert(BIPEDKIN_STATE_SIZE == bipedkin::model::state_size);
static_assert(BIPEDKIN_COORDINATES == bipedkin::model::num_coordinates);
static_assert(BIPEDKIN_INPUT_STATE == static_cast<int>(Input::state) &&
              BIPEDKIN_INPUT_SCALAR == static_cast<int>(Input::scalar));

constexpr std::size_t count = bipedkin::registry::count;

constexpr auto evaluators = []<std::size_t... i>(std::index_sequence<i...>) {
  return std::array<bipedkin_evaluator, count>{bipedkin_evaluator{bipedkin::registry::evaluators[i], i}...};
}(std::make_index_sequence<count>{});

// Their names, for the closest to an unknown one.
constexpr auto names = [] {
  std::array<std::string_view, count> all{};
  for (std::size_t i = 0; i < count; ++i) all[i] = evaluators[i].row.name;
  return all;
}();
static_assert(count >= 3, "an unknown name's refusal names the three closest");

// The calling thread's last failure. A plain buffer, with no constructor or
// destructor to run on first use, keeps a successful call's bookkeeping to
// one store.
thread_local char last_error[512];

// A message written into last_error piece by piece and cut at its end:
// a refusal allocates nothing and cannot throw.
class Message {
 public:
  Message() noexcept { last_error[0] = '\0'; }

  Message& operator<<(std::string_view text) noexcept {
    const std::size_t n = std::min(text.size(), sizeof last_error - 1 - used_);
    std::memcpy(last_error + used_, text.data(), n);
    used_ += n;
    last_error[used_] = '\0';
    return *this;
  }

  Message& operator<<(std::size_t value) noexcept {
    char digits[std::numeric_limits<std::size_t>::digits10 + 1];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }

 private:
  std::size_t used_ = 0;
};

// A caller's text, a line's worth at most (registry/text.hpp).
struct Quoted {
  std::string_view text;
};

Message& operator<<(Message& m, Quoted q) noexcept {
  const std::string_view shown = bipedkin::registry::shown_part(q.text);
  m << shown;
  if (shown.size() < q.text.size()) m << "...";
  return m;
}

template <class... Parts>
bipedkin_status fail(bipedkin_status status, const Parts&... parts) noexcept {
  Message m;
  (m << ... << parts);
  return status;
}

bipedkin_status ok() noexcept {
  last_error[0] = '\0';
  return BIPEDKIN_OK;
}

std::size_t size_of(const bipedkin::registry::Evaluator& e) noexcept { return static_cast<std::size_t>(e.size()); }

constexpr std::size_t state_size = bipedkin::model::state_size;
constexpr unsigned known_flags = BIPEDKIN_ZERO_FILL | BIPEDKIN_FAST;

// Which call of the interface a run comes from: its refusals name what
// that call was given.
enum class Call { single, set, derivative };

// The byte spans a run writes and reads, for the check that none lies over
// another.
struct Span {
  std::uintptr_t first, last;
  std::size_t member;
  bool derivative;  // the member's derivative, not its values
};

Span span_of(const void* p, std::size_t bytes, std::size_t member, bool derivative) noexcept {
  const auto first = reinterpret_cast<std::uintptr_t>(p);
  return {first, first + bytes, member, derivative};
}

bool over(const Span& a, const Span& b) noexcept { return a.first < b.last && b.first < a.last; }

// The refusal of two of a run's outputs over each other.
bipedkin_status refuse_pair(const bipedkin::clib::Run& r, Span a, Span b) noexcept {
  if (a.member > b.member || (a.member == b.member && a.derivative)) std::swap(a, b);
  const char* first = r.members[a.member]->row.name;
  const char* second = r.members[b.member]->row.name;
  if (a.member == b.member) return fail(BIPEDKIN_INVALID_ARGUMENT, first, ": the output overlaps the derivative's output");
  const auto what = [](const Span& s) { return s.derivative ? "the derivative of " : "the outputs of "; };
  if (!a.derivative && !b.derivative) {
    return fail(BIPEDKIN_INVALID_ARGUMENT, "the outputs of ", first, " (position ", a.member, ") and ", second,
                " (position ", b.member, ") overlap");
  }
  return fail(BIPEDKIN_INVALID_ARGUMENT, what(a), first, " (position ", a.member, ") and ", what(b), second,
              " (position ", b.member, ") overlap");
}

// No two outputs of a run over each other: their spans sorted by where they
// start, so that a run of k members is checked in k log k. The spans of up
// to 256 outputs sit on the stack; a larger run's list is the one thing a
// check allocates (and a run it cannot allocate for is refused).
bipedkin_status check_outputs_apart(const bipedkin::clib::Run& r, std::size_t outputs) noexcept {
  constexpr std::size_t on_stack = 256;
  std::array<Span, on_stack> local;
  std::unique_ptr<Span[]> allocated;
  Span* spans = local.data();
  if (outputs > on_stack) {
    allocated.reset(new (std::nothrow) Span[outputs]);
    if (!allocated) return fail(BIPEDKIN_INVALID_ARGUMENT, "no memory to check the outputs of ", r.k, " evaluators apart");
    spans = allocated.get();
  }
  std::size_t m = 0;
  for (std::size_t i = 0; i < r.k; ++i) {
    const std::size_t size = size_of(r.members[i]->row);
    if (const double* out = r.out(i)) spans[m++] = span_of(out, r.n * size * sizeof(double), i, false);
    const std::size_t columns = static_cast<std::size_t>(r.members[i]->row.input_size);
    if (const double* d = r.dout(i)) spans[m++] = span_of(d, r.n * size * columns * sizeof(double), i, true);
  }
  std::sort(spans, spans + m, [](const Span& a, const Span& b) {
    return a.first != b.first ? a.first < b.first : a.member != b.member ? a.member < b.member : a.derivative < b.derivative;
  });
  // Sorted by start, a span overlaps an earlier one exactly when it starts
  // before the furthest end so far.
  std::size_t furthest = 0;
  for (std::size_t i = 1; i < m; ++i) {
    if (over(spans[furthest], spans[i])) return refuse_pair(r, spans[furthest], spans[i]);
    if (spans[i].last > spans[furthest].last) furthest = i;
  }
  return BIPEDKIN_OK;
}

// Every refusal of a run, before anything is written: the flags, the
// members, their outputs and states, sizes that do not fit in memory, and
// outputs over the states or over each other. The kernels read a state while
// they write its results, which are zeroed first with BIPEDKIN_ZERO_FILL: an
// output over the states would be read half-written, and in a set a member
// that reads no input would write over the states its neighbours read.
// What a dynamics row's input holds after the state (evaluators/kernel.hpp):
// the accelerations (66, 76) or the actuator inputs (54). Members of a run
// share their inputs, each reading from the start: their inputs must agree
// where they overlap.
const char* beyond_the_state(int input_size) noexcept {
  return input_size == 66 || input_size == 76 ? "[q; dq; ddq...]" : input_size == 54 ? "[q; dq; u]" : nullptr;
}

bipedkin_status check(bipedkin::clib::Run& r, Call call) noexcept {
  if ((r.flags & ~known_flags) != 0) {
    return fail(BIPEDKIN_INVALID_ARGUMENT, "unknown flags ", std::size_t{r.flags & ~known_flags},
                " (the flags are BIPEDKIN_ZERO_FILL = 1 and BIPEDKIN_FAST = 2)");
  }
  if (r.members == nullptr || r.k == 0) return fail(BIPEDKIN_INVALID_ARGUMENT, "no evaluators given");
  if (r.n > 0 && r.outs == nullptr && r.douts == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, "no outputs given");
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  bool reads_input = false;
  std::size_t outputs = 0;
  const bipedkin::registry::Evaluator* longest = nullptr;  // the member with the longest input
  for (std::size_t i = 0; i < r.k; ++i) {
    if (r.members[i] == nullptr) {
      if (call != Call::set) return fail(BIPEDKIN_INVALID_ARGUMENT, "no evaluator given");
      return fail(BIPEDKIN_INVALID_ARGUMENT, "no evaluator given at position ", i);
    }
    const bipedkin::registry::Evaluator& e = r.members[i]->row;
    const bool state_input = e.input == Input::state;
    if (r.dout(i) != nullptr && !state_input) {
      return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, " takes a scalar, not a state: it has no derivative with respect to the state");
    }
    if (r.dout(i) != nullptr && e.derivative_of >= 0) {
      return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, " has no derivative of its own: its values are entries of ",
                  bipedkin::registry::evaluators[static_cast<std::size_t>(e.derivative_of)].name, "'s derivative");
    }
    if (e.reads_inertias && r.members[i]->params == nullptr) {
      return fail(BIPEDKIN_INVALID_ARGUMENT, e.name,
                  " needs inertial parameters: bind it to a set of them first (bipedkin_bind)");
    }
    if (state_input) {
      if (longest != nullptr && beyond_the_state(e.input_size) != nullptr &&
          beyond_the_state(longest->input_size) != nullptr &&
          beyond_the_state(e.input_size) != beyond_the_state(longest->input_size)) {
        return fail(BIPEDKIN_INVALID_ARGUMENT, "the inputs of ", longest->name, " (", beyond_the_state(longest->input_size),
                    ") and ", e.name, " (", beyond_the_state(e.input_size),
                    ") hold different things after the state: they cannot share their inputs");
      }
      if (longest == nullptr || e.input_size > longest->input_size) longest = &e;
    }
  }
  // The members' inputs, one after the other: the longest's.
  r.stride = longest != nullptr ? static_cast<std::size_t>(longest->input_size) : state_size;
  for (std::size_t i = 0; i < r.k; ++i) {
    const bipedkin::registry::Evaluator& e = r.members[i]->row;
    const bool state_input = e.input == Input::state;
    if (r.n == 0) continue;
    if (r.out(i) == nullptr && r.dout(i) == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": no output given");
    if (r.x == nullptr && state_input) return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": no state given");
    // One state always fits; the division is left to batches.
    const std::size_t bytes =
        size_of(e) * sizeof(double) * (r.dout(i) != nullptr ? static_cast<std::size_t>(e.input_size) : 1);
    if (r.n > 1 && (r.n > most / bytes || r.n > most / (r.stride * sizeof(double)))) {
      return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": too many states");
    }
    reads_input = reads_input || state_input;
    outputs += (r.out(i) != nullptr) + (r.dout(i) != nullptr);
  }
  if (r.n == 0) return BIPEDKIN_OK;
  if (reads_input) {
    const Span states = span_of(r.x, r.n * r.stride * sizeof(double), 0, false);
    for (std::size_t i = 0; i < r.k; ++i) {
      const bipedkin::registry::Evaluator& e = r.members[i]->row;
      const std::size_t bytes = r.n * size_of(e) * sizeof(double);
      const std::size_t columns = static_cast<std::size_t>(e.input_size);
      if (r.dout(i) != nullptr && over(states, span_of(r.dout(i), bytes * columns, i, true))) {
        return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": the derivative's output overlaps the input");
      }
      if (r.out(i) != nullptr && over(states, span_of(r.out(i), bytes, i, false))) {
        return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": the output overlaps the input");
      }
    }
  }
  return outputs > 1 ? check_outputs_apart(r, outputs) : BIPEDKIN_OK;
}

// A checked run carried out by the engine.
bipedkin_status run(bipedkin::clib::Run r, Call call) noexcept {
  if (const bipedkin_status s = check(r, call); s != BIPEDKIN_OK) return s;
  if (bipedkin::clib::execute(r) == BIPEDKIN_STOPPED) {
    return fail(BIPEDKIN_STOPPED, "stopped by the caller before the last states were evaluated");
  }
  return ok();
}

}  // namespace

namespace bipedkin::clib {
unsigned last_batch_threads() noexcept { return last_run_threads(); }
bipedkin_status refuse(bipedkin_status status, std::string_view message) noexcept { return fail(status, message); }
bipedkin_status succeed() noexcept { return ok(); }
}

// A set of inertial parameters, immutable once made, and every row of the
// list bound to it: the handles bipedkin_bind gives, which live as long as
// the set.
struct bipedkin_inertias {
  bipedkin::model::Inertias parameters;
  std::array<bipedkin_evaluator, count> bound;
};

namespace {

// The set made from read() (inertias/inertias.hpp), whose refusal is the
// call's; nothing is kept from a refused one.
template <class Read>
bipedkin_status make_inertias(bipedkin_inertias** out, const Read& read) noexcept {
  if (out == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, "nowhere to put the inertial parameters");
  *out = nullptr;
  try {
    auto* p = new bipedkin_inertias{read(), {}};
    for (std::size_t i = 0; i < count; ++i) p->bound[i] = {evaluators[i].row, i, &p->parameters};
    *out = p;
    return ok();
  } catch (const std::bad_alloc&) {
    return fail(BIPEDKIN_INVALID_ARGUMENT, "no memory for the inertial parameters");
  } catch (const std::exception& e) {
    return fail(BIPEDKIN_INVALID_ARGUMENT, std::string_view(e.what()));
  }
}

}  // namespace

extern "C" {

size_t bipedkin_count(void) { return count; }

const bipedkin_evaluator* bipedkin_at(size_t index) {
  if (index >= count) {
    fail(BIPEDKIN_INVALID_ARGUMENT, "no evaluator at position ", std::size_t{index});
    return nullptr;
  }
  return &evaluators[index];
}

bipedkin_status bipedkin_find(const char* name, const bipedkin_evaluator** evaluator) {
  if (evaluator == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, "nowhere to put the evaluator");
  *evaluator = nullptr;
  if (name == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, "no name given");
  const std::string_view wanted(name);
  for (const bipedkin_evaluator& e : evaluators) {
    if (wanted == e.row.name) {
      *evaluator = &e;
      return ok();
    }
  }
  const auto near = bipedkin::registry::closest_names<3>(wanted, names);
  return fail(BIPEDKIN_UNKNOWN_NAME, "no evaluator named '", Quoted{wanted}, "' (the closest are ", near[0], ", ",
              near[1], ", ", near[2], ")");
}

const char* bipedkin_name(const bipedkin_evaluator* e) { return e != nullptr ? e->row.name : ""; }
bipedkin_input bipedkin_input_form(const bipedkin_evaluator* e) {
  return e != nullptr ? static_cast<bipedkin_input>(e->row.input) : BIPEDKIN_INPUT_STATE;
}
size_t bipedkin_rows(const bipedkin_evaluator* e) { return e != nullptr ? static_cast<std::size_t>(e->row.rows) : 0; }
size_t bipedkin_cols(const bipedkin_evaluator* e) { return e != nullptr ? static_cast<std::size_t>(e->row.cols) : 0; }

bipedkin_status bipedkin_eval(const bipedkin_evaluator* e, const double* x, double* out, unsigned flags) {
  return run({&e, 1, x, 1, &out, nullptr, flags, 1, nullptr, nullptr}, Call::single);
}

bipedkin_status bipedkin_eval_batch(const bipedkin_evaluator* e, const double* x, size_t n, double* out,
                                    unsigned flags, unsigned threads) {
  return run({&e, 1, x, n, &out, nullptr, flags, threads, nullptr, nullptr}, Call::single);
}

bipedkin_status bipedkin_eval_many(const bipedkin_evaluator* const* members, size_t k, const double* x, size_t n,
                                   double* const* outs, unsigned flags, unsigned threads) {
  return run({members, k, x, n, outs, nullptr, flags, threads, nullptr, nullptr}, Call::set);
}

bipedkin_status bipedkin_eval_derivative(const bipedkin_evaluator* e, const double* x, size_t n, double* out,
                                         double* dout, unsigned flags, unsigned threads) {
  if (e == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, "no evaluator given");
  if (e->row.input != Input::state) {
    return fail(BIPEDKIN_INVALID_ARGUMENT, e->row.name,
                " takes a scalar, not a state: it has no derivative with respect to the state");
  }
  if (n > 0 && dout == nullptr) {
    return fail(BIPEDKIN_INVALID_ARGUMENT, e->row.name, ": no output for the derivative given");
  }
  return run({&e, 1, x, n, &out, &dout, flags, threads, nullptr, nullptr}, Call::derivative);
}

bipedkin_status bipedkin_run(const bipedkin_evaluator* const* members, size_t k, const double* x, size_t n,
                             double* const* outs, double* const* douts, const bipedkin_options* options) {
  const bipedkin_options none{};
  const bipedkin_options& o = options != nullptr ? *options : none;
  return run({members, k, x, n, outs, douts, o.flags, o.threads, o.keep_going, o.context}, Call::set);
}

size_t bipedkin_input_size(const bipedkin_evaluator* e) {
  return e != nullptr ? static_cast<std::size_t>(e->row.input_size) : 0;
}

int bipedkin_needs_inertias(const bipedkin_evaluator* e) {
  return e != nullptr && e->row.reads_inertias && e->params == nullptr ? 1 : 0;
}

bipedkin_status bipedkin_inertias_load(const char* path, bipedkin_inertias** out) {
  if (path == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, "no file of inertial parameters given");
  return make_inertias(out, [&] { return bipedkin::inertias::read_file(path); });
}

bipedkin_status bipedkin_inertias_parse(const char* json, size_t length, bipedkin_inertias** out) {
  if (json == nullptr && length > 0) return fail(BIPEDKIN_INVALID_ARGUMENT, "no text of inertial parameters given");
  return make_inertias(out, [&] { return bipedkin::inertias::parse(std::string_view(json != nullptr ? json : "", length)); });
}

void bipedkin_inertias_free(bipedkin_inertias* p) { delete p; }

bipedkin_status bipedkin_bind(const bipedkin_evaluator* e, const bipedkin_inertias* p, const bipedkin_evaluator** bound) {
  if (bound == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, "nowhere to put the bound evaluator");
  *bound = nullptr;
  if (e == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, "no evaluator given");
  if (p == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, e->row.name, ": no inertial parameters given");
  // A row that reads no parameters is its own binding, so that a set can
  // mix both; one already bound is bound again to these.
  *bound = e->row.reads_inertias ? &p->bound[e->index] : e;
  return ok();
}

const char* bipedkin_fast_path(void) { return bipedkin::clib::fast_path(); }

const char* bipedkin_last_error(void) { return last_error; }

const char* bipedkin_version(void) { return BIPEDKIN_VERSION; }

}  // extern "C"
