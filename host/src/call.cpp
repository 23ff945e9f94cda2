// libmx of the built-in host, its call boundary: what a call allocates
// belongs to the call, and what it does not return is freed when it ends;
// the count of every live allocation in the process.

#include <algorithm>
#include <atomic>
#include <new>

#include "internal.hpp"

namespace bipedkin::host {
namespace detail {

thread_local CallContext* current = nullptr;

}  // namespace detail

using namespace detail;

namespace {

thread_local unsigned char idle_interrupt = 0;

// Arrays and blocks alive in the process.
std::atomic<std::ptrdiff_t> live_count{0};

}  // namespace

namespace detail {

void count_live(std::ptrdiff_t d) { live_count.fetch_add(d, std::memory_order_relaxed); }

void forget(std::vector<void*>& list, void* p) {
  const auto it = std::find(list.rbegin(), list.rend(), p);
  if (it != list.rend()) list.erase(std::next(it).base());
}
void forget(std::vector<mxArray*>& list, mxArray* p) {
  const auto it = std::find(list.rbegin(), list.rend(), p);
  if (it != list.rend()) list.erase(std::next(it).base());
}

}  // namespace detail

MexError::MexError(std::string identifier, std::string message)
    : std::runtime_error(identifier + ": " + message),
      identifier_(std::move(identifier)),
      message_(std::move(message)) {}
MexError::~MexError() = default;

std::size_t live_allocations() { return static_cast<std::size_t>(live_count.load(std::memory_order_relaxed)); }

unsigned char* interrupt_flag() { return current != nullptr ? &current->interrupt : &idle_interrupt; }

namespace detail {
LoadedLibrary* current_library() { return current != nullptr ? current->library : nullptr; }
}  // namespace detail

CallResult call_entry(EntryPoint entry, int nlhs, std::span<const mxArray* const> inputs,
                      const CallOptions& options, LoadedLibrary* library) {
  if (current != nullptr) throw std::logic_error("bipedkin host: nested MEX calls are not supported");
  CallContext context;
  context.fill = options.fill;
  context.interrupt = options.interrupt ? 1 : 0;
  context.library = library;

  const std::size_t slots = static_cast<std::size_t>(std::max(nlhs, 1));
  std::vector<mxArray*> output_slots(slots, nullptr);
  mxArray** plhs = output_slots.data();
  CallResult result;
  current = &context;
  try {
    const int given = static_cast<int>(inputs.size());
    const int nrhs = options.nrhs && *options.nrhs < given ? *options.nrhs : given;
    entry(nlhs, plhs, nrhs, const_cast<const mxArray**>(inputs.data()));
  } catch (const MexError& e) {
    result.error = e;
  } catch (const std::bad_alloc&) {
    result.error = MexError("MATLAB:nomem", "Out of memory.");
  }
  current = nullptr;

  // Outputs pass to the caller; on failure they go with everything else.
  result.outputs.resize(slots);
  if (!result.error) {
    for (std::size_t i = 0; i < slots; ++i) {
      mxArray* out = plhs[i];
      if (out == nullptr) continue;
      if (out->temporary) {
        out->temporary = false;
        forget(context.arrays, out);
      }
      result.outputs[i].reset(out);
    }
  }
  for (mxArray* a : context.arrays) {
    a->temporary = false;
    destroy(a);
  }
  for (void* b : context.blocks) block_free(b);
  result.allocations = context.allocations;
  return result;
}

}  // namespace bipedkin::host
