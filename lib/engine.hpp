// The C library's one engine: every call of the interface (one state, a
// batch, a set, a derivative) is a run of evaluators over states, checked by
// the interface (lib/bipedkin.cpp) and carried out here: one loop over the
// states in chunks of bounded work, full packs of states on the fast path
// and one padded tail, spread over threads, with the caller asked between
// chunks whether to go on.
#pragma once

#include <cstddef>

#include "bipedkin.h"
#include "registry/rows.hpp"

// The opaque handle of the interface: a row of the one list, its place in
// it, and for a row bound to inertial parameters (bipedkin_bind) the
// model::Inertias its kernels read.
struct bipedkin_evaluator {
  bipedkin::registry::Evaluator row;
  std::size_t index;
  const void* params = nullptr;
};

namespace bipedkin::clib {

// A run the interface has checked: k evaluators on the same n inputs x
// (`stride` doubles each: the longest input of the members, which each read
// from its start; or none where no member reads them), member i's values
// into outs[i] and its derivative with respect to its input into douts[i]
// (either may be null, not both; douts itself may be null), with the
// interface's flags and thread count. keep_going, where given, is asked on
// the calling thread between chunks.
struct Run {
  const bipedkin_evaluator* const* members;
  std::size_t k;
  const double* x;
  std::size_t n;
  double* const* outs;   // null: no member's values
  double* const* douts;  // null: no member's derivative
  unsigned flags;
  unsigned threads;
  int (*keep_going)(void* context);
  void* context;
  std::size_t stride = bipedkin::model::state_size;

  double* out(std::size_t i) const noexcept { return outs != nullptr ? outs[i] : nullptr; }
  double* dout(std::size_t i) const noexcept { return douts != nullptr ? douts[i] : nullptr; }
};

// Carries out a checked run: BIPEDKIN_OK, or BIPEDKIN_STOPPED where
// keep_going asked to stop (the chunks not yet started are left as they
// were). Allocates nothing but the threads of a batch large enough for
// them; a worker that cannot be started leaves its share to the others.
bipedkin_status execute(const Run& run) noexcept;

// The threads a run of n states goes on for a requested count, by the
// rules of bipedkin_eval_batch (0: BIPEDKIN_THREADS, else the library's
// choice; never more than the cores, nor than one per 256 states). A call
// whose unit of work costs what w states cost asks for n * w states.
std::size_t threads_for_states(std::size_t n, unsigned requested) noexcept;

// The path BIPEDKIN_FAST takes in this process, or "exact".
const char* fast_path() noexcept;

// How many threads the calling thread's last run went on: itself and the
// workers it started (lib/observe.hpp).
unsigned last_run_threads() noexcept;

}  // namespace bipedkin::clib
