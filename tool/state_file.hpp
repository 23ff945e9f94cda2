// A file of numbers the tool reads (a state, a batch, a motion), opened
// only when it is a regular file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "state_arg.hpp"

namespace bipedkin::cli {

// The largest file of one state, and of a batch or a motion.
inline constexpr std::size_t max_file_bytes = std::size_t{1} << 20;
inline constexpr std::size_t max_batch_bytes = std::size_t{1} << 28;

inline const char* file_kind(mode_t mode) {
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

}  // namespace bipedkin::cli
