#include "output.hpp"

#include <cerrno>
#include <cstring>

namespace bipedkin::cli {
namespace {

[[noreturn]] void fail(const std::string& target, int error) {
  throw OutputError("cannot write " + target + ": " + std::strerror(error));
}

}  // namespace

void write_all(std::FILE* out, std::string_view text, const std::string& target) {
  if (text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) fail(target, errno != 0 ? errno : EIO);
}

void close_output(std::FILE* out, const std::string& target) {
  errno = 0;
  if (std::fflush(out) != 0 || std::ferror(out)) fail(target, errno != 0 ? errno : EIO);
  // With nothing left to write, a descriptor the caller closed (EBADF) has
  // lost nothing.
  if (std::fclose(out) != 0 && errno != EBADF) fail(target, errno);
}

}  // namespace bipedkin::cli
