/*
 * Turns command-line state and input arguments into numbers. Every literal goes through
 * read_number, whose refusal text becomes the UsageError message. Lists split on commas. Files
 * stream through file_numbers, which counts every token but keeps values only up to the first
 * malformed one, so callers can refuse a wrong count before naming a bad number. Batches collect
 * into Numbers, whose fixed-size blocks are released as they are copied out. random:SEED states
 * come from random_state and depend only on the seed.
 */
#include "state_arg.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include "registry/text.hpp"
#include "state_file.hpp"

namespace bipedkin::cli {

// strtod must consume the whole token, so trailing text such as "1.5x" is refused. Overflow to
// ±HUGE_VAL is refused. Underflow also sets ERANGE but returns a tiny value, and it is accepted.
std::optional<std::string> read_number(const std::string& token, double& v) {
  if (token.empty()) return "empty number in state";
  // errno is cleared first, so that a stale ERANGE is not taken for this token's.
  errno = 0;
  char* end = nullptr;
  v = std::strtod(token.c_str(), &end);
  if (end != token.c_str() + token.size()) return "not a number in state: '" + registry::quoted(token) + "'";
  if (errno == ERANGE && (v == HUGE_VAL || v == -HUGE_VAL)) return "number out of range in state: '" + registry::quoted(token) + "'";
  return std::nullopt;
}

namespace {

double parse_number(const std::string& token) {
  double v = 0;
  if (auto refusal = read_number(token, v)) throw UsageError(*refusal);
  return v;
}

StateValues from_tokens(const std::vector<std::string>& tokens, const std::string& where) {
  if (tokens.size() != model::state_size) {
    throw UsageError(where + " holds " + std::to_string(tokens.size()) + " numbers; a state has 44");
  }
  StateValues x{};
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = parse_number(tokens[i]);
  return x;
}

// The numbers of a file, separated by whitespace or commas, each parsed as it
// is read: only the values are kept. Like a list, a file holding the wrong
// count is refused for its count before a malformed number in it is named.
struct FileNumbers {
  Numbers values;
  std::size_t count = 0;
  std::optional<std::string> refusal;  // of the first malformed number
};

// A token may straddle two reads, so it accumulates across buffers and ends only at a separator or
// at the end of the file.
FileNumbers file_numbers(const std::string& path, std::size_t max_bytes) {
  StateFile file(path, max_bytes);
  FileNumbers numbers;
  std::string token;
  auto end_token = [&] {
    // Runs of separators yield empty tokens, which are skipped, so "1,,2" in a file counts two
    // numbers. On the command line, split_list keeps the empty item and it is refused.
    if (token.empty()) return;
    ++numbers.count;
    // Past a malformed number, the rest are only counted.
    double v = 0;
    // The assignment inside the condition records the first refusal. A value is kept only while
    // there is none, and after that read_number is no longer called.
    if (!numbers.refusal && !(numbers.refusal = read_number(token, v))) numbers.values.push_back(v);
    token.clear();
  };
  // Only comma, space, tab, newline and carriage return separate numbers; any other byte becomes
  // part of a token.
  auto separator = [](char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::vector<char> buf(std::size_t{1} << 16);
  std::size_t bytes = 0;
  while (const std::size_t n = file.read(buf.data(), buf.size())) {
    // The file may have grown since it was looked at.
    bytes += n;
    if (bytes > max_bytes) file.too_large(max_bytes);
    const char* p = buf.data();
    const char* const end = p + n;
    while (p < end) {
      const char* const stop = std::find_if(p, end, separator);
      token.append(p, stop);
      if (stop == end) break;
      end_token();
      p = stop + 1;
    }
  }
  // The last token may end at the end of the file with no separator after it.
  end_token();
  return numbers;
}

StateValues from_file(const std::string& path) {
  FileNumbers numbers = file_numbers(path, max_file_bytes);
  if (numbers.count != model::state_size) {
    throw UsageError("state file '" + path + "' holds " + std::to_string(numbers.count) + " numbers; a state has 44");
  }
  if (numbers.refusal) throw UsageError(*numbers.refusal);
  StateValues x{};
  numbers.values.move_to(x.data());
  return x;
}

}  // namespace

std::vector<double> parse_numbers(const std::string& arg, std::size_t count, const std::string& what) {
  const std::vector<std::string> tokens = split_list(arg);
  if (tokens.size() != count) {
    throw UsageError(what + " takes " + std::to_string(count) + " comma-separated numbers, got " +
                     std::to_string(tokens.size()) + " in '" + registry::quoted(arg) + "'");
  }
  std::vector<double> values;
  for (const std::string& token : tokens) values.push_back(parse_number(token));
  return values;
}

// getline drops the empty item after a trailing comma, so it is added back: "1,2," gives three
// items, the last one empty. An empty string gives no items.
std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> tokens;
  std::string token;
  std::istringstream in(s);
  while (std::getline(in, token, ',')) tokens.push_back(token);
  if (!s.empty() && s.back() == ',') tokens.emplace_back();
  return tokens;
}

// A block is allocated whenever size_ is a multiple of block_size, that is on the first push and
// on every 65536th after it. Its slots stay uninitialised until written.
void Numbers::push_back(double v) {
  const std::size_t at = size_ % block_size;
  if (at == 0) blocks_.push_back(std::make_unique_for_overwrite<double[]>(block_size));
  blocks_.back()[at] = v;
  ++size_;
}

// Every block except the last is full, and min(size_, block_size) gives the last one its
// remainder: 70000 values copy 65536, then 4464.
void Numbers::move_to(double* out) {
  for (auto& block : blocks_) {
    const std::size_t n = std::min(size_, block_size);
    out = std::copy_n(block.get(), n, out);
    size_ -= n;
    block.reset();
  }
  blocks_.clear();
}

// Each element advances s and mixes it. z >> 11 keeps the top 53 bits, and scaling by 2^-53 gives
// [0, 1), which is doubled and shifted to [-1, 1): a z >> 11 of 0 gives -1.
StateValues random_state(std::uint64_t seed) {
  StateValues x{};
  std::uint64_t s = seed;
  for (double& v : x) {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    v = static_cast<double>(z >> 11) * 0x1.0p-53 * 2.0 - 1.0;
  }
  return x;
}

Numbers parse_states(const std::string& arg, std::size_t size) {
  if (arg.empty() || arg[0] != '@') throw UsageError("--batch reads its states from @FILE, got '" + registry::quoted(arg) + "'");
  const std::string path = arg.substr(1);
  FileNumbers numbers = file_numbers(path, max_batch_bytes);
  // No numbers, or a count that is not a multiple of size, is refused before any malformed number
  // is named.
  if (numbers.count == 0 || numbers.count % size != 0) {
    throw UsageError("state file '" + path + "' holds " + std::to_string(numbers.count) + " numbers; a batch holds " +
                     std::to_string(size) + (size == model::state_size ? " per state" : " per input"));
  }
  if (numbers.refusal) throw UsageError(*numbers.refusal);
  return std::move(numbers.values);
}

StateValues parse_state(const std::string& arg) {
  // home is the all-zero state.
  if (arg == "home") return StateValues{};
  if (arg.rfind("random:", 0) == 0) {
    const std::string seed = arg.substr(7);
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(seed.c_str(), &end, 10);
    // strtoull would accept a leading minus and negate it, so the minus is refused here. ERANGE
    // catches seeds above 2^64-1.
    if (seed.empty() || seed[0] == '-' || end != seed.c_str() + seed.size() || errno == ERANGE) {
      throw UsageError("random:SEED needs a whole number from 0 to 2^64-1, got '" + registry::quoted(seed) + "'");
    }
    return random_state(v);
  }
  // @FILE is checked before the comma test. Any other argument holding a comma is a list, and one
  // without a comma is unknown, so a lone number such as 0.5 is refused.
  if (!arg.empty() && arg[0] == '@') return from_file(arg.substr(1));
  if (arg.find(',') != std::string::npos) return from_tokens(split_list(arg), "the state list");
  throw UsageError("unknown state '" + registry::quoted(arg) + "': use home, random:SEED, 44 comma-separated numbers or @FILE");
}

std::vector<double> parse_input(const std::string& arg, std::size_t size) {
  if (size == model::state_size) {
    const StateValues x = parse_state(arg);
    return {x.begin(), x.end()};
  }
  std::vector<double> input(size, 0.0);
  if (arg == "home") return input;
  if (arg.rfind("random:", 0) == 0) {
    const StateValues x = parse_state(arg);
    std::copy(x.begin(), x.end(), input.begin());
    // The seed was already checked by parse_state above, so reading it again needs no checks. SEED
    // + 1 wraps to 0 when SEED is 2^64-1.
    const StateValues more = random_state(std::strtoull(arg.c_str() + 7, nullptr, 10) + 1);
    std::copy_n(more.begin(), size - model::state_size, input.begin() + model::state_size);
    return input;
  }
  if (!arg.empty() && arg[0] == '@') {
    // parse_states accepts any whole multiple of size, so this second check requires exactly one
    // input.
    Numbers numbers = parse_states(arg, size);
    if (numbers.size() != size) {
      throw UsageError("input file '" + arg.substr(1) + "' holds " + std::to_string(numbers.size()) +
                       " numbers; the input has " + std::to_string(size));
    }
    numbers.move_to(input.data());
    return input;
  }
  if (arg.find(',') != std::string::npos) return parse_numbers(arg, size, "the input list");
  throw UsageError("unknown input '" + registry::quoted(arg) + "': use home, random:SEED, " + std::to_string(size) +
                   " comma-separated numbers or @FILE");
}

}  // namespace bipedkin::cli
