#include "viewer/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace bipedkin::viewer {
namespace {

std::string message(const std::string& path, int error) {
  return "cannot write '" + path + "': " + std::strerror(error);
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  // Not blocking on open: a FIFO without a reader is refused (ENXIO) rather
  // than waited for. O_EXCL first, to know whether the file is ours to
  // remove should nothing be written.
  constexpr int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
  fd_ = ::open(path_.c_str(), flags | O_CREAT | O_EXCL, 0666);
  created_ = fd_ >= 0;
  if (fd_ < 0 && errno == EEXIST) fd_ = ::open(path_.c_str(), flags);
  if (fd_ < 0) {
    const int error = errno;
    throw Refused(message(path_, error), error);
  }
  const int status = ::fcntl(fd_, F_GETFL);
  if (status == -1 || ::fcntl(fd_, F_SETFL, status & ~O_NONBLOCK) == -1) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (created_) ::unlink(path_.c_str());
    throw Refused(message(path_, error), error);
  }
}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  if (created_) ::unlink(path_.c_str());
}

void OutputFile::fail(int error) {
  ::close(fd_);
  fd_ = -1;
  if (created_) ::unlink(path_.c_str());
  throw Failed(message(path_, error));
}

void OutputFile::write(std::string_view text) {
  if (fd_ < 0) throw Failed(message(path_, EBADF));
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail(errno);
  // A regular file is emptied first; a device or a pipe takes the text as
  // it comes.
  if (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) fail(errno);
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) fail(EIO);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) {
    const int error = errno;
    if (created_) ::unlink(path_.c_str());
    throw Failed(message(path_, error));
  }
}

}  // namespace bipedkin::viewer
