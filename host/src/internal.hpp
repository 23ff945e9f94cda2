// Internals of the built-in host shared by libmx and libmex.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bipedkin/host.hpp"

// An array's dimensions, at least two.
using Dimensions = std::vector<mwSize>;

// The array record behind the opaque mxArray.
struct mxArray_tag {
  mxClassID class_id = mxDOUBLE_CLASS;
  bool complex = false;
  bool sparse = false;
  Dimensions dims;
  void* real = nullptr;  // numeric, logical and char data; sparse nonzeros
  void* imag = nullptr;
  mwIndex* ir = nullptr;  // sparse row indices (nzmax)
  mwIndex* jc = nullptr;  // sparse column starts (n + 1)
  mwSize nzmax = 0;
  std::vector<std::string> field_names;  // struct
  std::vector<mxArray*> elements;        // struct (numel x fields) or cell (numel)
  // Created during a call and not yet returned or placed in a container.
  bool temporary = false;
};

namespace bipedkin::host {

// A deliverable loaded by the host.
struct LoadedLibrary {
  std::string name;
  void* handle = nullptr;
  EntryPoint entry = nullptr;
  std::atomic<void (*)()> exit_function{nullptr};
};

namespace detail {

// The library whose entry point the calling thread is running, if any.
BIPEDKIN_HOST_API LoadedLibrary* current_library();

// What the host tracks while one call runs on this thread.
struct CallContext {
  std::optional<double> fill;
  unsigned char interrupt = 0;
  LoadedLibrary* library = nullptr;
  std::size_t allocations = 0;
  std::vector<mxArray*> arrays;  // temporaries: created, not returned, not in a container
  std::vector<void*> blocks;     // mxMalloc blocks not attached to an array
};

// The call the thread is running, or null (call.cpp).
extern thread_local CallContext* current;

// Counts arrays and blocks made (+1) and freed (-1) in this process (call.cpp).
void count_live(std::ptrdiff_t d);

// Removes p from a call's list of temporaries, the latest entry first.
void forget(std::vector<void*>& list, void* p);
void forget(std::vector<mxArray*>& list, mxArray* p);

// Frees an array with everything it holds, and a data block (mx.cpp).
void destroy(mxArray* a);
void block_free(void* p);

}  // namespace detail
}  // namespace bipedkin::host
