/*
 * Runs the built tool for tests in two ways: through the shell with both output streams redirected
 * to scratch files, or forked and exec'd directly with standard output sent to a file the caller
 * chooses. Both name their scratch files from the process id and a running counter, read the
 * captured text back once the tool has ended, then delete the files. The direct route also reports
 * the child's peak resident memory from wait4. It arms a 60-second alarm, so a hung tool dies of
 * SIGALRM and is reported with status -1.
 */
#include "support/tool.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace bipedkin::testing {
namespace {

// Reads the whole file as text; a file that cannot be opened yields an empty string, not an error.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Bumped by every scratch() call, so two scratch files in one process never share a name; the pid
// keeps separate test processes apart.
int counter = 0;

std::filesystem::path scratch(const char* suffix) {
  // For pid 4242 on the third call, the stem is "bipedkin_tool_4242_2", and the suffix is added
  // after it.
  const std::string stem = "bipedkin_tool_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  return std::filesystem::temp_directory_path() / (stem + suffix);
}

}  // namespace

ToolRun run_tool(const std::string& args) {
  const auto out = scratch(".out");
  const auto err = scratch(".err");
  // BIPEDKIN_TOOL is a path fixed at build time; args is pasted in as shell words, so any quoting
  // in it is read by the shell.
  const std::string command = std::string(BIPEDKIN_TOOL) + " " + args + " >" + out.string() + " 2>" + err.string();
  const int raw = std::system(command.c_str());
  // std::system returns a wait status; a tool ended by a signal gives -1, the same convention
  // ToolProcess uses.
  ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

ToolProcess run_tool_to(const std::vector<std::string>& args, const std::string& output) {
  const auto err = scratch(".err");
  const std::string err_path = err.string();
  // Everything the child needs is made before the fork: between fork and
  // exec it only opens, duplicates and executes.
  std::vector<char*> argv;
  std::string tool = BIPEDKIN_TOOL;
  argv.push_back(tool.data());
  // A copy, because execv takes non-const char*; the pointers pushed into argv stay valid across
  // the fork until execv.
  std::vector<std::string> words(args);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 127 is the shell's status for a command it could not run, so a failed setup looks to the
    // test like a tool that did not start.
    if (in < 0 || out < 0 || errors < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(errors, 2) < 0) _exit(127);
    alarm(60);  // survives exec: the hang guard
    execv(argv[0], argv.data());
    _exit(127);
  }
  ToolProcess r{-1, "", -1};
  if (pid < 0) return r;
  int status = 0;
  rusage usage{};
  // The wait is retried while a signal interrupts it; the same call that reaps the child fills in
  // its rusage.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = slurp(err);
  // On Linux, ru_maxrss is counted in kibibytes, which the field's name follows.
  r.peak_rss_kib = usage.ru_maxrss;
  std::filesystem::remove(err);
  return r;
}

}  // namespace bipedkin::testing
