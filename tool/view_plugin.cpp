// The plug-in's one export (view_plugin.hpp).
#include "view_plugin.hpp"

#include "view.hpp"

extern "C" [[gnu::visibility("default")]] const bipedkin::cli::ViewPlugin bipedkin_view_plugin = {
    &bipedkin::cli::have_view_template, &bipedkin::cli::motion_page};
