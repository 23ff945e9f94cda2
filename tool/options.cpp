/*
 * Reads the command line into Options and provides what the commands share: where the deliverables
 * are, writing to stdout, and mapping a command's outcome to an exit status. parse_options walks
 * the arguments once. Options that take a value consume the next argument, and anything else that
 * does not look like an option is kept as a positional argument. guarded runs a command and turns
 * a UsageError into status 64 and any other std::exception into status 1.
 */
#include "options.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "output.hpp"
#include "registry/text.hpp"
#include "state_arg.hpp"

namespace bipedkin::cli {
namespace {

int small_count(const std::string& option, const std::string& v) {
  // Only a single digit from 0 to 4 is accepted, so "04" and "5" are refused.
  if (v.size() != 1 || v[0] < '0' || v[0] > '4') throw UsageError(option + " takes a number from 0 to 4, got '" + registry::quoted(v) + "'");
  return v[0] - '0';
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances i past the value, so the value is never parsed as an option. With "--dir --row",
    // "--row" becomes the dir.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--row") {
      o.row = true;
    } else if (a == "--batch") {
      o.batch = true;
    } else if (a == "--fast") {
      o.fast = true;
    } else if (a == "--derivative") {
      o.derivative = true;
    } else if (a == "--nargin") {
      o.nargin = small_count(a, value());
    } else if (a == "--nargout") {
      o.nargout = small_count(a, value());
    } else if (a == "--format") {
      const std::string& f = value();
      if (f == "pretty") {
        o.format = Format::pretty;
      } else if (f == "raw") {
        o.format = Format::raw;
      } else if (f == "json") {
        o.format = Format::json;
      } else {
        throw UsageError("--format takes pretty, raw or json, got '" + registry::quoted(f) + "'");
      }
    } else if (a == "--dir") {
      o.dir = value();
    } else if (a == "-o" || a == "--output") {
      o.output = value();
    } else if (a == "--dt") {
      o.dt = value();
    } else if (a == "--title") {
      o.title = value();
    } else if (a == "--max-states") {
      o.max_states = value();
    } else if (a == "--inertias") {
      o.inertias = value();
    } else if (a.size() > 1 && a[0] == '-' && (a[1] == '-' || !std::isdigit(static_cast<unsigned char>(a[1])))) {
      throw UsageError("unknown option '" + registry::quoted(a) + "'");
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

std::filesystem::path tool_dir() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If /proc/self/exe cannot be read, the current directory is used instead.
  return ec ? std::filesystem::current_path() : self.parent_path();
}

std::filesystem::path deliverable_dir(const Options& o) {
  if (!o.dir.empty()) return o.dir;
  // An empty BIPEDKIN_MEX_DIR counts as unset.
  if (const char* env = std::getenv("BIPEDKIN_MEX_DIR"); env != nullptr && *env != '\0') return env;
  return tool_dir();
}

void print(const std::string& text) { write_all(stdout, text, "the output"); }

int guarded(const std::function<int()>& command, bool closes_output) {
  try {
    const int status = command();
    // Closing stdout is inside the try, so a failure there is reported through the same handlers
    // as a failure in the command.
    if (closes_output) close_output(stdout, "the output");
    return status;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "bipedkin: %s (see 'bipedkin help')\n", e.what());
    return 64;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bipedkin: %s\n", e.what());
    return 1;
  }
}

}  // namespace bipedkin::cli
