// The one engine of the C library (lib/engine.hpp).
//
// What a chunk of states does. Per state, or per pack of states on the fast
// path, the sines and cosines of every angle the members need are taken once
// into a table, and each member's shared kernel reads them from it; its
// derivative kernel reads the same table (one state's lane of it on the fast
// path), so that a member's values and derivative are the same bits whether
// it is evaluated alone or in a set, once or in a batch. A member alone
// asking for its values only runs its whole kernel, which takes its own
// angles: the same bits, without the table's indirection. Members whose
// result does not depend on the state are written by their exact kernels,
// their derivatives zero.
//
// The fast path evaluates packs of `width` states. A last pack of fewer
// states is padded with copies of the last, never sent down another path,
// so that a state's result does not depend on where it falls.

#include "lib/engine.hpp"

#include <algorithm>
#include <atomic>
#include <array>
#include <cstdlib>
#include <thread>

#include "kernels/kernels.hpp"

namespace bipedkin::clib {
namespace {

using registry::Input;
constexpr std::size_t widest = 8;  // the widest pack's states
constexpr std::size_t longest = registry::largest_input;

std::size_t size_of(const registry::Evaluator& e) noexcept { return static_cast<std::size_t>(e.size()); }
// The doubles of a row's input, and the columns of its derivative.
std::size_t input_of(const registry::Evaluator& e) noexcept { return static_cast<std::size_t>(e.input_size); }

// ---------------------------------------------------------------------------
// Threads

// A run never goes on more threads than the machine has cores, nor than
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

// A count the caller asks for is met down to shares of this many states:
// starting and joining a thread costs some 10 to 20 microseconds, the work
// of about a hundred states; a smaller share cannot repay it.
constexpr std::size_t least_states_per_thread = 256;

// The threads a run of n states goes on, for a requested count (0: the
// environment variable BIPEDKIN_THREADS if set, else the library's choice).
std::size_t threads_for(std::size_t n, unsigned requested) noexcept {
  if (n < 2 * least_states_per_thread) return 1;  // whatever is asked
  if (requested == 0) {
    if (const char* env = std::getenv("BIPEDKIN_THREADS"); env != nullptr && *env != '\0') {
      char* end = nullptr;
      const unsigned long v = std::strtoul(env, &end, 10);
      if (*end == '\0' && v >= 1 && v <= most_threads) requested = static_cast<unsigned>(v);
    }
  }
  if (requested == 0) return std::clamp<std::size_t>(n / states_per_thread, 1, cores());
  return std::min<std::size_t>({requested, cores(), n / least_states_per_thread});
}

thread_local unsigned run_threads = 0;

// ---------------------------------------------------------------------------
// The work on a chunk

// Inputs first .. first + n of x (stride doubles each) into the `width`
// lanes of a pack at in, the lanes past n filled with copies of the last.
void pad_pack(const double* x, std::size_t first, std::size_t n, std::size_t width, double* in,
              std::size_t stride) noexcept {
  for (std::size_t lane = 0; lane < width; ++lane) {
    const std::size_t s = first + std::min(lane, n - 1);
    std::copy(x + s * stride, x + (s + 1) * stride, in + lane * stride);
  }
}

// One member's values and nothing else: its whole kernel, which takes its
// own angles, exactly or on the fast path's packs. The same bits as the
// shared form on a table, without the table's indirection: a single call
// pays for no set.
class Alone {
 public:
  explicit Alone(const Run& run) noexcept
      : e_(run.members[0]->row), exact_(kernels::exact[run.members[0]->index]), params_(run.members[0]->params),
        x_(run.x), out_(run.outs[0]), size_(size_of(e_)), stride_(e_.input == Input::state ? input_of(e_) : 0),
        zero_fill_((run.flags & BIPEDKIN_ZERO_FILL) != 0) {
    if ((run.flags & BIPEDKIN_FAST) != 0 && e_.reads_state) {
      if (const kernels::Path* path = kernels::chosen()) {
        fast_ = path->kernels[run.members[0]->index];
        width_ = static_cast<std::size_t>(path->width);
      }
    }
  }

  std::size_t width() const noexcept { return width_; }
  std::size_t cost_per_state() const noexcept { return 16 + size_; }

  void run(std::size_t first, std::size_t last) const noexcept {
    if (zero_fill_) std::fill(out_ + first * size_, out_ + last * size_, 0.0);
    if (fast_ == nullptr) {
      for (std::size_t s = first; s < last; ++s) {
        exact_(out_ + s * size_, x_ != nullptr ? x_ + s * stride_ : nullptr, params_);
      }
      return;
    }
    std::size_t s = first;
    for (; s + width_ <= last; s += width_) fast_(out_ + s * size_, x_ + s * stride_, params_);
    if (s < last) {
      // The kernel writes every lane: the caller's elements it leaves alone
      // are carried through a copy, and the copies' results dropped.
      const std::size_t n = last - s;
      alignas(64) double in[widest * longest];
      alignas(64) double result[widest * registry::largest_size];
      pad_pack(x_, s, n, width_, in, stride_);
      std::copy(out_ + s * size_, out_ + last * size_, result);
      fast_(result, in, params_);
      std::copy(result, result + n * size_, out_ + s * size_);
    }
  }

 private:
  const registry::Evaluator& e_;
  kernels::Kernel exact_;
  kernels::Kernel fast_ = nullptr;
  const void* params_;
  const double* x_;
  double* out_;
  std::size_t size_;
  std::size_t stride_;
  std::size_t width_ = 1;
  bool zero_fill_;
};

// Any run: members sharing the sines and cosines of their states, values
// and derivatives.
class Work {
 public:
  explicit Work(const Run& run) noexcept : r_(run), zero_fill_((run.flags & BIPEDKIN_ZERO_FILL) != 0) {
    bool reads_state = false;
    for (std::size_t i = 0; i < r_.k; ++i) {
      mask_ |= kernels::row_angles[index(i)];
      reads_state = reads_state || e(i).reads_state;
      gathers_ = gathers_ || e(i).derivative_of >= 0;
    }
    if ((r_.flags & BIPEDKIN_FAST) != 0 && reads_state) {
      if (const kernels::Path* path = kernels::chosen()) {
        path_ = path;
        width_ = static_cast<std::size_t>(path->width);
      }
    }
    // The exact derivative's kernels: the chosen path's where it has its
    // own (AVX-512: the same values, four times the lanes a pass), else the
    // baseline's; BIPEDKIN_SIMD=scalar asks for the baseline's.
    const kernels::Path* chosen = kernels::chosen();
    exact_derivative_ = chosen != nullptr ? chosen->derivative : kernels::derivative_exact;
  }

  std::size_t width() const noexcept { return width_; }

  // The work of one state, in elements written: what bounds a chunk.
  std::size_t cost_per_state() const noexcept {
    std::size_t cost = 0;
    for (std::size_t i = 0; i < r_.k; ++i) {
      cost += 16;  // a call, and its share of the table
      if (r_.out(i) != nullptr) cost += size_of(e(i));
      if (e(i).derivative_of >= 0) cost += static_cast<std::size_t>(registry::largest_derivative);
      if (r_.dout(i) != nullptr) cost += size_of(e(i)) * input_of(e(i));
    }
    return cost;
  }

  // States [first, last).
  void run(std::size_t first, std::size_t last) const noexcept {
    if (zero_fill_) {
      for (std::size_t i = 0; i < r_.k; ++i) {
        if (double* out = r_.out(i)) std::fill(out + first * size_of(e(i)), out + last * size_of(e(i)), 0.0);
      }
    }
    if (path_ == nullptr) {
      exact(first, last);
      return;
    }
    std::size_t s = first;
    for (; s + width_ <= last; s += width_) pack(s, width_, r_.x + s * r_.stride, nullptr);
    if (s < last) {
      alignas(64) double in[widest * longest];
      pad_pack(r_.x, s, last - s, width_, in, r_.stride);
      pack(s, last - s, in, in);
    }
  }

 private:
  std::size_t index(std::size_t i) const noexcept { return r_.members[i]->index; }
  const registry::Evaluator& e(std::size_t i) const noexcept { return r_.members[i]->row; }

  const void* params(std::size_t i) const noexcept { return r_.members[i]->params; }

  // Member i's input at state s, as a single call passes it: a scalar-input
  // member's is the input as given, never read.
  const double* input(std::size_t i, std::size_t s) const noexcept {
    if (r_.x == nullptr) return nullptr;
    return e(i).input == Input::state ? r_.x + s * r_.stride : r_.x;
  }

  // One state at a time, with the sines and cosines of the mathematics
  // library.
  void exact(std::size_t first, std::size_t last) const noexcept {
    alignas(64) double table[kernels::table_doubles];
    Source source;
    for (std::size_t s = first; s < last; ++s) {
      if (mask_ != 0) kernels::fill_exact(table, r_.x + s * r_.stride, mask_, 1);
      source.of = nullptr;
      for (std::size_t i = 0; i < r_.k; ++i) {
        const std::size_t size = size_of(e(i));
        if (e(i).derivative_of >= 0) {
          gather(i, source, exact_derivative_, r_.out(i) + s * size, input(i, s), table);
          continue;
        }
        if (double* out = r_.out(i)) {
          if (e(i).reads_state) {
            kernels::shared_exact[index(i)](out + s * size, input(i, s), table, params(i));
          } else {
            kernels::exact[index(i)](out + s * size, input(i, s), params(i));
          }
        }
        if (r_.dout(i) != nullptr) derivative(i, exact_derivative_, s, input(i, s), table);
      }
    }
  }

  // A pack of n states (n = width but for the last): the inputs at xs (the
  // batch's own, or a padded copy, `padded`), stride doubles apart, their
  // results at first.
  void pack(std::size_t first, std::size_t n, const double* xs, const double* padded) const noexcept {
    const std::size_t stride = r_.stride;
    alignas(64) double table[widest * kernels::table_doubles];
    path_->fill(table, xs, mask_, static_cast<int>(stride));
    // A member whose input is shorter than the run's reads its own from a
    // copy laid out as its vector kernel reads inputs, one after the other.
    alignas(64) double own[widest * longest];
    std::size_t own_stride = 0;
    const auto inputs_of = [&](std::size_t i) {
      const std::size_t size = input_of(e(i));
      if (size == stride) return xs;
      if (size != own_stride) {
        for (std::size_t lane = 0; lane < width_; ++lane) {
          std::copy(xs + lane * stride, xs + lane * stride + size, own + lane * size);
        }
        own_stride = size;
      }
      return static_cast<const double*>(own);
    };
    for (std::size_t i = 0; i < r_.k; ++i) {
      const std::size_t size = size_of(e(i));
      if (e(i).derivative_of >= 0) continue;  // below, a state at a time
      if (double* out = r_.out(i)) {
        if (!e(i).reads_state) {
          for (std::size_t s = first; s < first + n; ++s) {
            kernels::exact[index(i)](out + s * size, input(i, s), params(i));
          }
        } else if (padded == nullptr) {
          path_->shared[index(i)](out + first * size, inputs_of(i), table, params(i));
        } else {
          // The kernel writes every lane: the caller's elements it leaves
          // alone are carried through a copy, and the copies' results dropped.
          alignas(64) double result[widest * registry::largest_size];
          std::copy(out + first * size, out + (first + n) * size, result);
          path_->shared[index(i)](result, inputs_of(i), table, params(i));
          std::copy(result, result + n * size, out + first * size);
        }
      }
      if (r_.dout(i) != nullptr) {
        // One state's lane of the table at a time.
        alignas(64) double lane_table[kernels::table_doubles];
        for (std::size_t lane = 0; lane < n; ++lane) {
          for (std::size_t t = 0; t < kernels::table_doubles; ++t) lane_table[t] = table[t * width_ + lane];
          derivative(i, path_->derivative, first + lane, xs + lane * stride, lane_table);
        }
      }
    }
    if (!gathers_) return;
    // The gathered members, a state at a time from its lane of the table.
    alignas(64) double lane_table[kernels::table_doubles];
    Source source;
    for (std::size_t lane = 0; lane < n; ++lane) {
      for (std::size_t t = 0; t < kernels::table_doubles; ++t) lane_table[t] = table[t * width_ + lane];
      source.of = nullptr;
      for (std::size_t i = 0; i < r_.k; ++i) {
        if (e(i).derivative_of < 0) continue;
        gather(i, source, path_->derivative, r_.out(i) + (first + lane) * size_of(e(i)), xs + lane * stride, lane_table);
      }
    }
  }

  // The derivative of a gathered member's source row at one state, kept for
  // the other members gathered from it with the same parameters.
  struct Source {
    const registry::Evaluator* of = nullptr;
    const void* params = nullptr;
    alignas(64) double d[registry::largest_derivative];
  };

  // Member i's values at one state, gathered from its source row's
  // derivative (taken once a state for every member gathered from it).
  void gather(std::size_t i, Source& source, const kernels::Derivative* kernels, double* out, const double* input,
              const double* table) const noexcept {
    const auto of = static_cast<std::size_t>(e(i).derivative_of);
    const registry::Evaluator& row = registry::evaluators[of];
    if (source.of != &row || source.params != params(i)) {
      alignas(64) double values[registry::largest_size];
      kernels[of](values, source.d, input, table, params(i));
      source.of = &row;
      source.params = params(i);
    }
    for (std::size_t j = 0; j < size_of(e(i)); ++j) out[j] = source.d[e(i).gathered[j]];
  }

  // Member i's derivative at state s into its output, from the table of its
  // state's sines and cosines; the values the kernel computes on the way, the
  // same but perhaps for a NaN's sign, are dropped. A constant's is zero.
  void derivative(std::size_t i, const kernels::Derivative* kernels, std::size_t s, const double* state,
                  const double* table) const noexcept {
    const std::size_t size = size_of(e(i)) * input_of(e(i));
    double* d = r_.dout(i) + s * size;
    if (!e(i).reads_state) {
      std::fill(d, d + size, 0.0);
      return;
    }
    alignas(64) double values[registry::largest_size];
    kernels[index(i)](values, d, state, table, params(i));
  }

  const Run& r_;
  bool zero_fill_;
  bool gathers_ = false;
  unsigned mask_ = 0;
  const kernels::Path* path_ = nullptr;
  std::size_t width_ = 1;
  const kernels::Derivative* exact_derivative_ = nullptr;
};

// A chunk's work, in elements written: a few milliseconds at most, so that
// a caller's question between chunks is answered soon however many members
// a run has.
constexpr std::size_t chunk_work = std::size_t{1} << 20;

}  // namespace

namespace {

// The one loop over the states: chunks of whole packs and bounded work,
// taken in turn by the threads, the caller asked between them.
template <class W>
bipedkin_status chunks_of(const W& work, const Run& run) noexcept {
  const std::size_t width = work.width(), n = run.n;
  const std::size_t threads = threads_for(n, run.threads);
  const std::size_t cost = work.cost_per_state();
  if (threads == 1 && n <= chunk_work && n * cost <= chunk_work) {
    // One chunk: nothing to ask between.
    run_threads = 1;
    work.run(0, n);
    return BIPEDKIN_OK;
  }
  // Chunks: whole packs, of bounded work, and enough of them to share among
  // the threads.
  std::size_t chunk = std::max<std::size_t>(chunk_work / cost, 1);
  if (threads > 1) chunk = std::min(chunk, (n + 4 * threads - 1) / (4 * threads));
  chunk = std::max(chunk / width, std::size_t{1}) * width;
  const std::size_t chunks = (n + chunk - 1) / chunk;
  const auto run_chunk = [&](std::size_t c) { work.run(c * chunk, std::min(n, (c + 1) * chunk)); };

  if (threads == 1) {
    run_threads = 1;
    for (std::size_t c = 0; c < chunks; ++c) {
      if (c > 0 && run.keep_going != nullptr && run.keep_going(run.context) == 0) return BIPEDKIN_STOPPED;
      run_chunk(c);
    }
    return BIPEDKIN_OK;
  }

  // The threads take chunks in turn until none is left or the caller stops.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  const auto take = [&] {
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) return;
      const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
      if (c >= chunks) return;
      run_chunk(c);
    }
  };
  std::array<std::thread, most_threads> workers;
  unsigned started = 0;
  for (std::size_t w = 1; w < threads; ++w) {
    try {
      workers[w] = std::thread(take);
      ++started;
    } catch (...) {
      // No thread: the others take its chunks.
    }
  }
  // The calling thread takes its chunks and asks the caller between them.
  bool first = true;
  for (;;) {
    if (!first && run.keep_going != nullptr && run.keep_going(run.context) == 0) {
      stop.store(true, std::memory_order_relaxed);
      break;
    }
    first = false;
    const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
    if (c >= chunks) break;
    run_chunk(c);
  }
  for (std::size_t w = 1; w < threads; ++w) {
    if (workers[w].joinable()) workers[w].join();
  }
  run_threads = 1 + started;
  // Every chunk taken was run: a stop asked for after the last was taken
  // lost nothing.
  return stop.load(std::memory_order_relaxed) && next.load(std::memory_order_relaxed) < chunks ? BIPEDKIN_STOPPED
                                                                                                : BIPEDKIN_OK;
}

}  // namespace

bipedkin_status execute(const Run& run) noexcept {
  if (run.n == 0) {
    run_threads = 1;
    return BIPEDKIN_OK;
  }
  if (run.k == 1 && run.dout(0) == nullptr && run.members[0]->row.derivative_of < 0) return chunks_of(Alone(run), run);
  return chunks_of(Work(run), run);
}

unsigned last_run_threads() noexcept { return run_threads; }

std::size_t threads_for_states(std::size_t n, unsigned requested) noexcept { return threads_for(n, requested); }

const char* fast_path() noexcept {
  const kernels::Path* path = kernels::chosen();
  return path != nullptr ? path->name : "exact";
}

}  // namespace bipedkin::clib
