#include "state_arg.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "registry/text.hpp"

namespace bipedkin::cli {
namespace {

constexpr std::size_t max_file_bytes = std::size_t{1} << 20;
constexpr std::size_t max_batch_bytes = std::size_t{1} << 28;

double parse_number(const std::string& token) {
  if (token.empty()) throw UsageError("empty number in state");
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  if (end != token.c_str() + token.size()) throw UsageError("not a number in state: '" + registry::quoted(token) + "'");
  if (errno == ERANGE && (v == HUGE_VAL || v == -HUGE_VAL)) throw UsageError("number out of range in state: '" + registry::quoted(token) + "'");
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

std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> tokens;
  std::string token;
  std::istringstream in(s);
  while (std::getline(in, token, ',')) tokens.push_back(token);
  if (!s.empty() && s.back() == ',') tokens.emplace_back();
  return tokens;
}

const char* file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// A state file open for reading, refused unless it is a regular file: a FIFO
// without a writer would block the tool, and a device need never end. It is
// looked at before it is opened, so that nothing else is opened at all, and
// opened without blocking, then looked at again, in case the name came to
// mean something else in between.
class StateFile {
 public:
  StateFile(const std::string& path, std::size_t max_bytes) : path_(path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) refuse(std::string(file_kind(st.st_mode)) + ", not a regular file");
    fd_.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_.fd < 0) refuse(std::strerror(errno));
    if (::fstat(fd_.fd, &st) != 0) refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) refuse(std::string(file_kind(st.st_mode)) + ", not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) too_large(max_bytes);
  }

  // Up to size bytes into buf; 0 at the end of the file.
  std::size_t read(char* buf, std::size_t size) const {
    for (;;) {
      const ssize_t n = ::read(fd_.fd, buf, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) refuse(std::strerror(errno));
    }
  }

  [[noreturn]] void too_large(std::size_t max_bytes) const {
    throw UsageError("state file '" + path_ + "' is larger than " + std::to_string(max_bytes >> 20) + " MiB");
  }

 private:
  [[noreturn]] void refuse(const std::string& reason) const {
    throw UsageError("cannot read state file '" + path_ + "': " + reason);
  }

  struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  };

  std::string path_;
  Descriptor fd_;
};

// The numbers of a file, separated by whitespace or commas.
std::vector<std::string> file_tokens(const std::string& path, std::size_t max_bytes) {
  StateFile file(path, max_bytes);
  std::vector<std::string> tokens;
  std::string token;
  std::size_t bytes = 0;
  char buf[4096];
  while (const std::size_t n = file.read(buf, sizeof buf)) {
    // The file may have grown since it was looked at.
    bytes += n;
    if (bytes > max_bytes) file.too_large(max_bytes);
    for (std::size_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (!token.empty()) tokens.push_back(token);
        token.clear();
      } else {
        token += c;
      }
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

StateValues from_file(const std::string& path) {
  return from_tokens(file_tokens(path, max_file_bytes), "state file '" + path + "'");
}

}  // namespace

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

std::vector<double> parse_states(const std::string& arg) {
  if (arg.empty() || arg[0] != '@') throw UsageError("--batch reads its states from @FILE, got '" + registry::quoted(arg) + "'");
  const std::string path = arg.substr(1);
  const std::vector<std::string> tokens = file_tokens(path, max_batch_bytes);
  if (tokens.empty() || tokens.size() % model::state_size != 0) {
    throw UsageError("state file '" + path + "' holds " + std::to_string(tokens.size()) +
                     " numbers; a batch holds 44 per state");
  }
  std::vector<double> x(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) x[i] = parse_number(tokens[i]);
  return x;
}

StateValues parse_state(const std::string& arg) {
  if (arg == "home") return StateValues{};
  if (arg.rfind("random:", 0) == 0) {
    const std::string seed = arg.substr(7);
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(seed.c_str(), &end, 10);
    if (seed.empty() || seed[0] == '-' || end != seed.c_str() + seed.size() || errno == ERANGE) {
      throw UsageError("random:SEED needs a whole number from 0 to 2^64-1, got '" + registry::quoted(seed) + "'");
    }
    return random_state(v);
  }
  if (!arg.empty() && arg[0] == '@') return from_file(arg.substr(1));
  if (arg.find(',') != std::string::npos) return from_tokens(split_list(arg), "the state list");
  throw UsageError("unknown state '" + registry::quoted(arg) + "': use home, random:SEED, 44 comma-separated numbers or @FILE");
}

}  // namespace bipedkin::cli
