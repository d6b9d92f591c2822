#pragma once
// The command handlers, grouped by the file that holds them. Each takes the decoded
// JSON arguments and the application handle, and answers through reply exactly once.

#include "app/commands/dispatch.h"

namespace shelvora {

// catalogue.cc
void get_folders_command(const Json& args, const AppHandle& app, const Reply& reply);
void remove_folder_command(const Json& args, const AppHandle& app, const Reply& reply);
void search_files_command(const Json& args, const AppHandle& app, const Reply& reply);
void search_archives_command(const Json& args, const AppHandle& app, const Reply& reply);

// jobs.cc
void scan_folder_command(const Json& args, const AppHandle& app, const Reply& reply);
void stop_scan_command(const Json& args, const AppHandle& app, const Reply& reply);
void generate_image_thumbnails_command(const Json& args, const AppHandle& app, const Reply& reply);
void stop_thumbnail_generation_command(const Json& args, const AppHandle& app, const Reply& reply);
void reset_database_command(const Json& args, const AppHandle& app, const Reply& reply);

// shell.cc
void pick_folder_command(const Json& args, const AppHandle& app, const Reply& reply);
void open_in_explorer_command(const Json& args, const AppHandle& app, const Reply& reply);
void show_in_folder_command(const Json& args, const AppHandle& app, const Reply& reply);

// A Result<void> becomes the JSON null of commands that return nothing.
inline Result<Json> null_or_error(const Status& status) {
  if (!status) return std::unexpected(status.error());
  return Json(nullptr);
}

}  // namespace shelvora
