// The STATE argument of the command-line tool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/state.hpp"

namespace bipedkin::cli {

using StateValues = std::array<double, model::state_size>;

// A malformed argument: the tool reports it and exits with status 64.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The value of one number (a C decimal or hexadecimal floating-point
// literal, or nan or inf in any case, optionally signed), or the refusal
// that names it.
std::optional<std::string> read_number(const std::string& token, double& v);

// home | random:SEED | 44 comma-separated numbers | @FILE (a regular file
// of 44 numbers separated by whitespace or commas; a FIFO, a directory or a
// device is refused unread). Numbers are C decimal or hexadecimal
// floating-point literals; nan and inf (any case, optionally signed) are
// accepted as the IEEE values.
StateValues parse_state(const std::string& arg);

// count comma-separated numbers, as a state's are read; `what` names the
// argument in a refusal.
std::vector<double> parse_numbers(const std::string& arg, std::size_t count, const std::string& what);

// The items of a comma-separated list, empty ones included.
std::vector<std::string> split_list(const std::string& s);

// Numbers read from a file, kept in blocks of their own: a batch of any
// length grows without copying what it already holds, and moves into the
// array it is passed in block by block.
class Numbers {
 public:
  std::size_t size() const { return size_; }
  void push_back(double v);
  // Copies the numbers in order to out (room for size() of them), releasing
  // each block once it is copied, so that a batch is not held twice over.
  // Leaves this empty.
  void move_to(double* out);

 private:
  static constexpr std::size_t block_size = std::size_t{1} << 16;  // 512 KiB
  std::vector<std::unique_ptr<double[]>> blocks_;
  std::size_t size_ = 0;
};

// The states of a batch: @FILE holding 44 x N numbers, the states one after
// the other, separated by whitespace or commas (N >= 1); or, for a dynamics
// row whose input is longer than a state, `size` x N numbers.
Numbers parse_states(const std::string& arg, std::size_t size = model::state_size);

// One input of `size` doubles: a state (parse_state) for 44; for a longer
// one (a dynamics row's: [q; dq; ddq], 66, or [q; dq; ddq; u], 76), home
// (all zero), random:SEED (the state random:SEED names, then the rest
// uniform in [-1, 1) from SplitMix64 seeded with SEED + 1), `size`
// comma-separated numbers or @FILE of `size` numbers.
std::vector<double> parse_input(const std::string& arg, std::size_t size);

// The state random:SEED names: 44 values uniform in [-1, 1), from SplitMix64
// seeded with SEED.
StateValues random_state(std::uint64_t seed);

}  // namespace bipedkin::cli
