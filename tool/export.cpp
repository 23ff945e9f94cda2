/*
 * Implements the export command. It scans the arguments for one positional format and the
 * --inertias and -o options, and refuses a malformed command with UsageError. It then reads the
 * inertia file, renders it as MJCF or URDF text and writes that text to the output path. Reading
 * and rendering come before fopen, so a parameter file that is refused never creates or truncates
 * the output. A failed write closes the file before the error is rethrown.
 */
#include "export.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "inertias/export.hpp"
#include "inertias/inertias.hpp"
#include "output.hpp"
#include "registry/text.hpp"
#include "state_arg.hpp"

namespace bipedkin::cli {

int export_model(const std::vector<std::string>& args) {
  std::string format, inertias_file, output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and advances the loop index past it; an option
    // given last, with nothing after it, is a usage error.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--inertias") {
      inertias_file = value();
    } else if (a == "-o" || a == "--output") {
      output = value();
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option '" + registry::quoted(a) + "' (export takes --inertias FILE and -o PATH)");
    } else if (format.empty()) {
      format = a;
    } else {
      throw UsageError("export takes one format; got '" + registry::quoted(a) + "' too");
    }
  }
  // This test also catches a missing format, since format then stays empty.
  if (format != "mjcf" && format != "urdf") {
    throw UsageError(format.empty() ? "export needs a format, mjcf or urdf"
                                    : "export writes mjcf or urdf, not '" + registry::quoted(format) + "'");
  }
  if (inertias_file.empty()) throw UsageError("export needs --inertias FILE, the inertial parameters (docs/dynamics.md)");
  if (output.empty()) throw UsageError("export needs -o PATH");

  // The parameters are read, and refused, before the output is touched.
  const model::Inertias in = inertias::read_file(inertias_file);
  const std::string text = format == "mjcf" ? inertias::mjcf(in) : inertias::urdf(in);
  const std::string target = "'" + output + "'";
  // "wb" writes the text byte for byte and truncates any existing file at that path.
  std::FILE* f = std::fopen(output.c_str(), "wb");
  if (f == nullptr) throw OutputError("cannot write " + target + ": " + std::strerror(errno));
  try {
    write_all(f, text, target);
  } catch (const OutputError&) {
    std::fclose(f);
    throw;
  }
  close_output(f, target);
  return 0;
}

}  // namespace bipedkin::cli
