// The tool's side of its plug-in (library.hpp): which commands are the
// plug-in's, and opening it.
#include <dlfcn.h>

#include <stdexcept>

#include "library.hpp"

namespace bipedkin::cli {

// Must stay in step with the plug-in's run_command, which dispatches these same five names.
bool is_library_command(const std::string& command) {
  return command == "view" || command == "plot" || command == "coordinates" || command == "project" ||
         command == "stance-ik";
}

const LibraryCommands& library_commands() {
  // The plug-in is opened on the first call only. A throw leaves the static uninitialised, so a
  // later call tries again. The handle is never closed, which keeps the returned reference valid
  // for the life of the process.
  static const LibraryCommands* plugin = [] {
    const std::filesystem::path file = tool_dir() / library_plugin_file;
    // RTLD_NOW resolves every symbol at load, so a plug-in with unresolved symbols fails here
    // rather than in the middle of a command.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      throw std::runtime_error("this command needs the tool's plug-in " + file.string() + ", which could not be opened (" +
                               dlerror() + "): build the target bipedkin_commands, or run it as 'scripts/bipedkin ...'");
    }
    const auto* found = static_cast<const LibraryCommands*>(dlsym(handle, library_plugin_symbol));
    if (found == nullptr) throw std::runtime_error(file.string() + " is not the tool's plug-in");
    return found;
  }();
  return *plugin;
}

}  // namespace bipedkin::cli
