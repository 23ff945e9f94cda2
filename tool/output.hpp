// Writing what the tool prints, every write checked: output that cannot be
// written (a full disk, a closed descriptor) fails the run with the system's
// reason, instead of ending it with status 0 and less than was asked for.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bipedkin::cli {

// The tool reports it as "cannot write TARGET: REASON" and exits with status 1.
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes all of text to out; target names out in the message ("the output",
// or a file's name in quotes).
void write_all(std::FILE* out, std::string_view text, const std::string& target);

// Flushes and closes out: what stdio still held is written now, and a write
// that fails only here is reported like any other.
void close_output(std::FILE* out, const std::string& target);

}  // namespace bipedkin::cli
