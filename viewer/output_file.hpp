// The file a page or a picture goes to, opened before anything is computed:
// a path that cannot be written (a missing folder, no permission, a
// directory) is refused at once, not after a long motion has been
// evaluated. Its content changes only when the result is written: a
// computation that fails leaves an existing file as it was, and removes a
// file that opening created.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace bipedkin::viewer {

class OutputFile {
 public:
  // The path cannot be opened for writing: "cannot write 'PATH': REASON",
  // with the system's error number.
  struct Refused : std::runtime_error {
    Refused(const std::string& message, int error) : std::runtime_error(message), error(error) {}
    int error;
  };
  // The text could not be written once the file was open (a full disk):
  // "cannot write 'PATH': REASON".
  struct Failed : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // Opens path for writing (creating it if it does not exist), without
  // changing what it holds. Throws Refused.
  explicit OutputFile(std::string path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes the file; one this object created and never wrote is removed.
  ~OutputFile();

  // Makes text the file's whole content and closes it. Throws Failed.
  void write(std::string_view text);

  const std::string& path() const { return path_; }

 private:
  [[noreturn]] void fail(int error);

  std::string path_;
  int fd_ = -1;
  bool created_ = false;
};

}  // namespace bipedkin::viewer
