// The calling thread's last failure, for the library's units beside the
// evaluators' (lib/bipedkin.cpp keeps it): what bipedkin_last_error() gives.
#pragma once

#include <string_view>

#include "bipedkin.h"

namespace bipedkin::clib {

// Sets the last failure to message (cut at the buffer's 511 bytes) and
// returns status. Allocates nothing.
bipedkin_status refuse(bipedkin_status status, std::string_view message) noexcept;

// Clears the last failure and returns BIPEDKIN_OK.
bipedkin_status succeed() noexcept;

}  // namespace bipedkin::clib
