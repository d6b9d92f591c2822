// The three commands that reach the desktop: the folder picker, opening a file and
// showing it in the file manager.

#include "app/commands/args.h"
#include "app/commands/handlers.h"

namespace shelvora {

void pick_folder_command(const Json&, const AppHandle& app, const Reply& reply) {
  app.desktop->pick_folder(
      [reply](std::optional<std::string> folder) { reply(folder ? Json(*folder) : Json(nullptr)); });
}

void open_in_explorer_command(const Json& args, const AppHandle& app, const Reply& reply) {
  auto path = require_string(args, "open_in_explorer", "path");
  if (!path) return reply(std::unexpected(path.error()));
  reply(null_or_error(app.desktop->open_path(*path)));
}

void show_in_folder_command(const Json& args, const AppHandle& app, const Reply& reply) {
  auto path = require_string(args, "show_in_folder", "path");
  if (!path) return reply(std::unexpected(path.error()));
  reply(null_or_error(app.desktop->show_in_folder(*path)));
}

}  // namespace shelvora
