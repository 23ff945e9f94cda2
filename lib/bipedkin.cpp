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
#include <string_view>
#include <thread>
#include <utility>

#include "kernels/kernels.hpp"
#include "lib/observe.hpp"
#include "registry/rows.hpp"
#include "registry/text.hpp"

// The opaque handle of the interface: a row of the one list.
struct bipedkin_evaluator {
  bipedkin::registry::Evaluator row;
};

namespace {

using bipedkin::registry::Input;
static_assert(BIPEDKIN_STATE_SIZE == bipedkin::model::state_size);
static_assert(BIPEDKIN_COORDINATES == bipedkin::model::num_coordinates);
static_assert(BIPEDKIN_INPUT_STATE == static_cast<int>(Input::state) &&
              BIPEDKIN_INPUT_SCALAR == static_cast<int>(Input::scalar));

constexpr std::size_t count = bipedkin::registry::count;

constexpr auto evaluators = []<std::size_t... i>(std::index_sequence<i...>) {
  return std::array<bipedkin_evaluator, count>{bipedkin_evaluator{bipedkin::registry::evaluators[i]}...};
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

// A batch never runs on more threads than the machine has cores, nor than
// this: the bound of its list of workers, which lives on the stack.
constexpr unsigned most_threads = 1024;

unsigned cores() noexcept {
  // Asked once: glibc reads the count of cores from /sys on every call.
  static const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, most_threads);
  return count;
}

// The library's own choice starts a thread only for this many states, where
// it clearly gains.
constexpr std::size_t states_per_thread = 4096;

// A count the caller asks for is met down to chunks of this many states:
// starting and joining a thread costs some 10 to 20 microseconds, the work
// of about a hundred states; a smaller chunk cannot repay it.
constexpr std::size_t least_states_per_thread = 256;

// The threads a batch of n states runs on, for a requested count (0: the
// environment variable BIPEDKIN_THREADS if set, else the library's choice).
std::size_t threads_for(std::size_t n, unsigned requested) noexcept {
  if (requested == 0) {
    if (const char* env = std::getenv("BIPEDKIN_THREADS"); env != nullptr && *env != '\0') {
      char* end = nullptr;
      const unsigned long v = std::strtoul(env, &end, 10);
      if (*end == '\0' && v >= 1 && v <= most_threads) requested = static_cast<unsigned>(v);
    }
  }
  if (requested == 0) return std::clamp<std::size_t>(n / states_per_thread, 1, cores());
  return std::min<std::size_t>({requested, cores(), std::max<std::size_t>(n / least_states_per_thread, 1)});
}

std::size_t size_of(const bipedkin::registry::Evaluator& e) noexcept { return static_cast<std::size_t>(e.size()); }

constexpr std::size_t state_size = bipedkin::model::state_size;

// States first .. first + n of x into the `width` lanes of a pack at in,
// the lanes past n filled with copies of the last: a batch's last pack, so
// that a state's result does not depend on where it falls.
void pad_pack(const double* x, std::size_t first, std::size_t n, std::size_t width, double* in) noexcept {
  for (std::size_t lane = 0; lane < width; ++lane) {
    const std::size_t s = first + std::min(lane, n - 1);
    std::copy(x + s * state_size, x + (s + 1) * state_size, in + lane * state_size);
  }
}

// What one call evaluates: an evaluator on states x into out, exactly or on
// packs of `width` states with a fast kernel.
struct Job {
  const bipedkin::registry::Evaluator& e;
  const double* x;
  double* out;
  bool zero_fill;
  bipedkin::kernels::Kernel exact;
  bipedkin::kernels::Kernel fast = nullptr;
  std::size_t width = 1;

  // States [first, last).
  void run(std::size_t first, std::size_t last) const noexcept {
    const std::size_t size = size_of(e);
    if (zero_fill) std::fill(out + first * size, out + last * size, 0.0);
    if (fast == nullptr) {
      const std::size_t stride = e.input == Input::state ? state_size : 0;
      for (std::size_t k = first; k < last; ++k) exact(out + k * size, x != nullptr ? x + k * stride : nullptr);
      return;
    }
    std::size_t k = first;
    for (; k + width <= last; k += width) fast(out + k * size, x + k * state_size);
    if (k < last) tail(k, last);
  }

  // Fewer states than a pack: padded into a full one with copies of the
  // last, never sent down another path, so that a state's result does not
  // depend on where it falls. The results are written back over the
  // caller's elements, which the kernel leaves as they were.
  void tail(std::size_t first, std::size_t last) const noexcept {
    constexpr std::size_t most = 8;  // the widest pack
    const std::size_t size = size_of(e), n = last - first;
    alignas(64) double in[most * state_size];
    alignas(64) double result[most * bipedkin::registry::largest_size];
    pad_pack(x, first, n, width, in);
    std::copy(out + first * size, out + last * size, result);
    fast(result, in);
    std::copy(result, result + n * size, out + first * size);
  }
};

// The fast kernel of a row on this processor, or null where the row does
// not read the state (its result is a constant) or the fast mode is the
// exact path.
Job make_job(const bipedkin_evaluator* evaluator, const double* x, double* out, unsigned flags) noexcept {
  const auto row = static_cast<std::size_t>(evaluator - evaluators.data());
  Job job{evaluator->row, x, out, (flags & BIPEDKIN_ZERO_FILL) != 0, bipedkin::kernels::exact[row]};
  if ((flags & BIPEDKIN_FAST) != 0 && evaluator->row.reads_state) {
    if (const bipedkin::kernels::Path* path = bipedkin::kernels::chosen()) {
      job.fast = path->kernels[row];
      job.width = static_cast<std::size_t>(path->width);
    }
  }
  return job;
}

// A set of evaluators on the same states (bipedkin_eval_many): per state,
// or per pack of states on the fast path, the sines and cosines of every
// angle any member needs are taken once into a table, and each member's
// shared kernel reads them from it. Members whose result does not depend on
// the state are written by their exact kernels, as in a single call.
struct SetJob {
  const bipedkin_evaluator* const* members;
  std::size_t k;
  const double* x;
  double* const* outs;
  bool zero_fill;
  unsigned mask;  // the angles of every member
  const bipedkin::kernels::Path* path = nullptr;
  std::size_t width = 1;

  std::size_t row(std::size_t i) const noexcept { return static_cast<std::size_t>(members[i] - evaluators.data()); }
  const bipedkin::registry::Evaluator& e(std::size_t i) const noexcept { return members[i]->row; }

  // The input of state s for member i, as a single call passes it.
  const double* input(std::size_t i, std::size_t s) const noexcept {
    if (x == nullptr) return nullptr;
    return e(i).input == Input::state ? x + s * state_size : x;
  }

  void run(std::size_t first, std::size_t last) const noexcept {
    if (zero_fill) {
      for (std::size_t i = 0; i < k; ++i) std::fill(outs[i] + first * size_of(e(i)), outs[i] + last * size_of(e(i)), 0.0);
    }
    if (path == nullptr) {
      alignas(64) double table[bipedkin::kernels::table_doubles];
      for (std::size_t s = first; s < last; ++s) {
        if (mask != 0) bipedkin::kernels::fill_exact(table, x + s * state_size, mask);
        for (std::size_t i = 0; i < k; ++i) {
          bipedkin::kernels::shared_exact[row(i)](outs[i] + s * size_of(e(i)), input(i, s), table);
        }
      }
      return;
    }
    alignas(64) double table[8 * bipedkin::kernels::table_doubles];  // the widest pack's
    std::size_t s = first;
    for (; s + width <= last; s += width) {
      path->fill(table, x + s * state_size, mask);
      for (std::size_t i = 0; i < k; ++i) {
        const std::size_t size = size_of(e(i));
        if (e(i).reads_state) {
          path->shared[row(i)](outs[i] + s * size, x + s * state_size, table);
        } else {
          for (std::size_t l = s; l < s + width; ++l) bipedkin::kernels::exact[row(i)](outs[i] + l * size, input(i, l));
        }
      }
    }
    if (s < last) tail(s, last, table);
  }

  // Fewer states than a pack, padded as a single call pads them (Job::tail),
  // the table filled once for every member.
  void tail(std::size_t first, std::size_t last, double* table) const noexcept {
    constexpr std::size_t most = 8;
    const std::size_t n = last - first;
    alignas(64) double in[most * state_size];
    alignas(64) double result[most * bipedkin::registry::largest_size];
    pad_pack(x, first, n, width, in);
    path->fill(table, in, mask);
    for (std::size_t i = 0; i < k; ++i) {
      const std::size_t size = size_of(e(i));
      double* out = outs[i];
      if (!e(i).reads_state) {
        for (std::size_t s = first; s < last; ++s) bipedkin::kernels::exact[row(i)](out + s * size, input(i, s));
        continue;
      }
      std::copy(out + first * size, out + last * size, result);
      path->shared[row(i)](result, in, table);
      std::copy(result, result + n * size, out + first * size);
    }
  }
};

// The derivative of an evaluator on states x (bipedkin_eval_derivative):
// values into out (or nowhere, where the caller wants none) and each
// state's (rows * cols) x 44 derivative into d. Per state, the sines and
// cosines of the row's angles are taken into a table, exactly (fill_exact)
// or, on the fast path, per pack of states by the path's fill, padded as
// Job pads the last pack. The values come from the row's own shared kernel
// on that table, so they are the batch's bit for bit, the sign of a NaN
// included; the row's derivative kernel then reads its state's lane.
struct DerivativeJob {
  const bipedkin::registry::Evaluator& e;
  const double* x;
  double* out;  // or null
  double* d;
  bool zero_fill;
  std::size_t row;
  unsigned mask;  // the row's angles
  const bipedkin::kernels::Path* path = nullptr;
  std::size_t width = 1;

  static constexpr std::size_t d_columns = state_size;

  void run(std::size_t first, std::size_t last) const noexcept {
    const std::size_t size = size_of(e);
    if (out != nullptr && zero_fill) std::fill(out + first * size, out + last * size, 0.0);
    if (!e.reads_state) {
      // A constant: its value from the exact kernel, its derivative zero.
      std::fill(d + first * size * d_columns, d + last * size * d_columns, 0.0);
      if (out != nullptr) {
        for (std::size_t k = first; k < last; ++k) bipedkin::kernels::exact[row](out + k * size, x + k * state_size);
      }
      return;
    }
    if (path == nullptr) {
      alignas(64) double table[bipedkin::kernels::table_doubles];
      const bipedkin::kernels::Derivative kernel = exact_kernel();
      for (std::size_t k = first; k < last; ++k) {
        const double* state = x + k * state_size;
        bipedkin::kernels::fill_exact(table, state, mask);
        if (out != nullptr) bipedkin::kernels::shared_exact[row](out + k * size, state, table);
        one(kernel, k, state, table);
      }
      return;
    }
    alignas(64) double packs[8 * bipedkin::kernels::table_doubles];  // the widest pack's
    std::size_t k = first;
    for (; k + width <= last; k += width) {
      path->fill(packs, x + k * state_size, mask);
      if (out != nullptr) path->shared[row](out + k * size, x + k * state_size, packs);
      lanes(k, width, packs, x + k * state_size);
    }
    if (k < last) {
      // Fewer states than a pack: padded with copies of the last, as the
      // batch pads them, so that a state's sines and cosines do not depend
      // on where it falls.
      constexpr std::size_t most = 8;
      const std::size_t n = last - k;
      alignas(64) double in[most * state_size];
      alignas(64) double result[most * bipedkin::registry::largest_size];
      pad_pack(x, k, n, width, in);
      if (out != nullptr) std::copy(out + k * size, out + last * size, result);
      path->fill(packs, in, mask);
      if (out != nullptr) {
        path->shared[row](result, in, packs);
        std::copy(result, result + n * size, out + k * size);
      }
      lanes(k, n, packs, in);
    }
  }

  // States first .. first + n of a pack whose sines and cosines are in
  // packs (a table of packs of `width` lanes), their states at xs.
  void lanes(std::size_t first, std::size_t n, const double* packs, const double* xs) const noexcept {
    alignas(64) double table[bipedkin::kernels::table_doubles];
    for (std::size_t lane = 0; lane < n; ++lane) {
      for (std::size_t i = 0; i < bipedkin::kernels::table_doubles; ++i) table[i] = packs[i * width + lane];
      one(path->derivative[row], first + lane, xs + lane * state_size, table);
    }
  }

  // The exact derivative's kernel: the fast mode's path's where it has one
  // of its own (AVX-512: the same bits, four times the lanes a pass), else
  // the baseline's. BIPEDKIN_SIMD=scalar asks for the baseline's.
  bipedkin::kernels::Derivative exact_kernel() const noexcept {
    const bipedkin::kernels::Path* p = bipedkin::kernels::chosen();
    return p != nullptr ? p->derivative[row] : bipedkin::kernels::derivative_exact[row];
  }

  // The derivative of state k; the values it computes on the way, the same
  // but perhaps for a NaN's sign, are dropped.
  void one(bipedkin::kernels::Derivative kernel, std::size_t k, const double* state, const double* table) const noexcept {
    const std::size_t size = size_of(e);
    alignas(64) double values[bipedkin::registry::largest_size];
    kernel(values, d + k * size * d_columns, state, table);
  }
};

bipedkin_status check(const bipedkin_evaluator* evaluator, const double* x, std::size_t n, const double* out) noexcept {
  if (evaluator == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, "no evaluator given");
  const bipedkin::registry::Evaluator& e = evaluator->row;
  if (n > 0 && out == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": no output given");
  if (n > 0 && x == nullptr && e.input == Input::state) return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": no state given");
  // One state always fits; the division is left to batches.
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  if (n > 1 && (n > most / (size_of(e) * sizeof(double)) || n > most / (BIPEDKIN_STATE_SIZE * sizeof(double)))) {
    return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": too many states");
  }
  // The kernels read a state while they write its result, which is zeroed
  // first with BIPEDKIN_ZERO_FILL: an output over the states would be read
  // half-written. A scalar-input evaluator reads no input.
  if (n > 0 && e.input == Input::state) {
    const auto in = reinterpret_cast<std::uintptr_t>(x), to = reinterpret_cast<std::uintptr_t>(out);
    if (in < to + n * size_of(e) * sizeof(double) && to < in + n * state_size * sizeof(double)) {
      return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": the output overlaps the input");
    }
  }
  return BIPEDKIN_OK;
}

// Two outputs of a set over each other would each be written over by the
// other: refused. The outputs' spans are sorted by where they start, on the
// stack, so that a set is checked in k log k (a set of more than 1024,
// which only repeats could make, pair by pair): nothing is allocated.
bipedkin_status check_outputs_apart(const bipedkin_evaluator* const* members, std::size_t k, std::size_t n,
                                    double* const* outs) noexcept {
  struct Span {
    std::uintptr_t first, last;
    std::size_t index;
  };
  const auto span = [&](std::size_t i) {
    const auto first = reinterpret_cast<std::uintptr_t>(outs[i]);
    return Span{first, first + n * size_of(members[i]->row) * sizeof(double), i};
  };
  const auto refuse = [&](std::size_t i, std::size_t j) {
    if (i > j) std::swap(i, j);
    return fail(BIPEDKIN_INVALID_ARGUMENT, "the outputs of ", members[i]->row.name, " (position ", i, ") and ",
                members[j]->row.name, " (position ", j, ") overlap");
  };
  constexpr std::size_t on_stack = 1024;
  std::array<Span, on_stack> spans;
  if (k > on_stack) {
    for (std::size_t i = 0; i < k; ++i) {
      const Span a = span(i);
      for (std::size_t j = i + 1; j < k; ++j) {
        const Span b = span(j);
        if (a.first < b.last && b.first < a.last) return refuse(i, j);
      }
    }
    return BIPEDKIN_OK;
  }
  for (std::size_t i = 0; i < k; ++i) spans[i] = span(i);
  std::sort(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(k),
            [](const Span& a, const Span& b) { return a.first < b.first; });
  // Sorted by start, a span overlaps an earlier one exactly when it starts
  // before the furthest end so far.
  std::size_t furthest = 0;
  for (std::size_t i = 1; i < k; ++i) {
    if (spans[i].first < spans[furthest].last) return refuse(spans[furthest].index, spans[i].index);
    if (spans[i].last > spans[furthest].last) furthest = i;
  }
  return BIPEDKIN_OK;
}

// The threads the calling thread's last batch ran on (lib/observe.hpp).
thread_local unsigned batch_threads = 0;

// Contiguous chunks, one per thread, each a whole number of packs but the
// last; the calling thread takes the first. A worker that cannot be started
// leaves its chunk to the calling thread. Starting a worker allocates its
// thread; nothing else here does.
template <class Work>
void run_batch(const Work& job, std::size_t n, std::size_t threads) noexcept {
  if (threads == 1) {
    job.run(0, n);
    batch_threads = 1;
    return;
  }
  const auto boundary = [&](std::size_t w) { return w == threads ? n : n * w / threads / job.width * job.width; };
  std::array<std::thread, most_threads> workers;  // [0] is the calling thread's place
  for (std::size_t w = 1; w < threads; ++w) {
    const std::size_t first = boundary(w), last = boundary(w + 1);
    if (first == last) continue;
    try {
      workers[w] = std::thread([&job, first, last] { job.run(first, last); });
    } catch (...) {
      // No thread: the chunk is left to the calling thread.
    }
  }
  job.run(0, boundary(1));
  unsigned ran_on = 1;
  for (std::size_t w = 1; w < threads; ++w) {
    if (workers[w].joinable()) {
      ++ran_on;
    } else {
      job.run(boundary(w), boundary(w + 1));
    }
  }
  for (std::size_t w = 1; w < threads; ++w) {
    if (workers[w].joinable()) workers[w].join();
  }
  batch_threads = ran_on;
}

}  // namespace

namespace bipedkin::clib {
unsigned last_batch_threads() noexcept { return batch_threads; }
}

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
  if (const bipedkin_status s = check(e, x, 1, out); s != BIPEDKIN_OK) return s;
  make_job(e, x, out, flags).run(0, 1);
  return ok();
}

bipedkin_status bipedkin_eval_batch(const bipedkin_evaluator* e, const double* x, size_t n, double* out,
                                    unsigned flags, unsigned threads) {
  if (const bipedkin_status s = check(e, x, n, out); s != BIPEDKIN_OK) return s;
  run_batch(make_job(e, x, out, flags), n, threads_for(n, threads));
  return ok();
}

bipedkin_status bipedkin_eval_many(const bipedkin_evaluator* const* members, size_t k, const double* x, size_t n,
                                   double* const* outs, unsigned flags, unsigned threads) {
  if (members == nullptr || k == 0) return fail(BIPEDKIN_INVALID_ARGUMENT, "no evaluators given");
  if (outs == nullptr && n > 0) return fail(BIPEDKIN_INVALID_ARGUMENT, "no outputs given");
  unsigned mask = 0;
  bool reads_state = false;
  for (std::size_t i = 0; i < k; ++i) {
    if (members[i] == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, "no evaluator given at position ", i);
    if (const bipedkin_status s = check(members[i], x, n, n > 0 ? outs[i] : nullptr); s != BIPEDKIN_OK) return s;
    const auto row = static_cast<std::size_t>(members[i] - evaluators.data());
    mask |= bipedkin::kernels::row_angles[row];
    reads_state = reads_state || members[i]->row.reads_state;
  }
  if (n > 0) {
    if (const bipedkin_status s = check_outputs_apart(members, k, n, outs); s != BIPEDKIN_OK) return s;
  }
  SetJob job{members, k, x, outs, (flags & BIPEDKIN_ZERO_FILL) != 0, mask};
  if ((flags & BIPEDKIN_FAST) != 0 && reads_state) {
    if (const bipedkin::kernels::Path* path = bipedkin::kernels::chosen()) {
      job.path = path;
      job.width = static_cast<std::size_t>(path->width);
    }
  }
  run_batch(job, n, threads_for(n, threads));
  return ok();
}

bipedkin_status bipedkin_eval_derivative(const bipedkin_evaluator* evaluator, const double* x, size_t n, double* out,
                                         double* dout, unsigned flags, unsigned threads) {
  if (evaluator == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, "no evaluator given");
  const bipedkin::registry::Evaluator& e = evaluator->row;
  if (e.input != Input::state) {
    return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, " takes a scalar, not a state: it has no derivative with respect to the state");
  }
  if (n > 0 && dout == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": no output for the derivative given");
  if (n > 0 && x == nullptr) return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": no state given");
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  const std::size_t d_bytes = size_of(e) * DerivativeJob::d_columns * sizeof(double);
  if (n > 1 && (n > most / d_bytes || n > most / (BIPEDKIN_STATE_SIZE * sizeof(double)))) {
    return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": too many states");
  }
  if (n > 0) {
    // The states, the values and the derivatives: no two over each other.
    const auto apart = [](const void* a, std::size_t a_bytes, const void* b, std::size_t b_bytes) {
      const auto p = reinterpret_cast<std::uintptr_t>(a), q = reinterpret_cast<std::uintptr_t>(b);
      return p + a_bytes <= q || q + b_bytes <= p;
    };
    const std::size_t x_bytes = n * state_size * sizeof(double), out_bytes = n * size_of(e) * sizeof(double);
    if (!apart(x, x_bytes, dout, n * d_bytes)) return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": the derivative's output overlaps the input");
    if (out != nullptr && !apart(x, x_bytes, out, out_bytes)) return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": the output overlaps the input");
    if (out != nullptr && !apart(out, out_bytes, dout, n * d_bytes)) {
      return fail(BIPEDKIN_INVALID_ARGUMENT, e.name, ": the output overlaps the derivative's output");
    }
  }
  const auto row = static_cast<std::size_t>(evaluator - evaluators.data());
  DerivativeJob job{e, x, out, dout, (flags & BIPEDKIN_ZERO_FILL) != 0, row, bipedkin::kernels::row_angles[row]};
  if ((flags & BIPEDKIN_FAST) != 0 && e.reads_state) {
    if (const bipedkin::kernels::Path* path = bipedkin::kernels::chosen()) {
      job.path = path;
      job.width = static_cast<std::size_t>(path->width);
    }
  }
  run_batch(job, n, threads_for(n, threads));
  return ok();
}

const char* bipedkin_fast_path(void) {
  const bipedkin::kernels::Path* path = bipedkin::kernels::chosen();
  return path != nullptr ? path->name : "exact";
}

const char* bipedkin_last_error(void) { return last_error; }

const char* bipedkin_version(void) { return BIPEDKIN_VERSION; }

}  // extern "C"
