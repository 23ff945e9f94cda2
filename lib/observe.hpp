// What the library's own tests observe of its workings, through the static
// library: not part of the C interface, and not exported by the shared
// library (its symbols are hidden).
#pragma once

namespace bipedkin::clib {

// How many threads the calling thread's last batch ran on: itself and the
// workers it started.
unsigned last_batch_threads() noexcept;

}  // namespace bipedkin::clib
