/*
 * Maps command names to their handlers and runs the one asked for. dispatch walks a constant table
 * from the top, and a name that is not in it is answered with a failure.
 */
#include <array>
#include <utility>

#include "app/commands/dispatch.h"
#include "app/commands/handlers.h"

namespace shelvora {

namespace {

using Handler = void (*)(const Json&, const AppHandle&, const Reply&);

// The size is written out, so a new row needs a higher count. A count above the rows would leave
// an entry with an empty name and a null handler, which an empty command name would match.
constexpr std::array<std::pair<std::string_view, Handler>, 12> kCommands{{
    {"get_folders", get_folders_command},
    {"remove_folder", remove_folder_command},
    {"scan_folder", scan_folder_command},
    {"stop_scan", stop_scan_command},
    {"search_files", search_files_command},
    {"search_archives", search_archives_command},
    {"generate_image_thumbnails", generate_image_thumbnails_command},
    {"stop_thumbnail_generation", stop_thumbnail_generation_command},
    {"reset_database", reset_database_command},
    {"pick_folder", pick_folder_command},
    {"open_in_explorer", open_in_explorer_command},
    {"show_in_folder", show_in_folder_command},
}};

}  // namespace

// Names match exactly, including case. Handlers get a reference to this reply, so one that answers
// after returning must keep a copy, as pick_folder_command does.
void dispatch(std::string_view name, const Json& args, const AppHandle& app, Reply reply) {
  for (const auto& [command, handler] : kCommands) {
    if (command == name) {
      handler(args, app, reply);
      return;
    }
  }
  reply(fail("Command " + std::string(name) + " not found"));
}

}  // namespace shelvora
