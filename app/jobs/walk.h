#pragma once
// The walk of a folder tree: every regular file under a root, depth first, each
// folder's entries in the order the file system lists them, a subfolder walked as
// soon as it is met. Symbolic links below the root are neither followed nor
// reported; the root itself is followed. What cannot be read is left out; only a lack
// of the system's resources that outlasts a wait ends the walk (WalkResult::failure).
// Paths longer than the system's limit and trees of any depth are walked; a root
// holding a NUL names nothing.

#include <atomic>
#include <optional>
#include <string>

#include "database/file_list.h"

namespace shelvora {

// Items whose name is not valid UTF-8 are left out (a folder with such a name
// together with its contents): the catalogue stores paths as text, and a replaced
// name would name no file at all.
FileList collect_files(const std::string& root);

struct WalkResult {
  FileList files;
  bool stopped = false;  // a stop request ended the walk early: files is incomplete
  // The walk could not go on: a folder could not be opened for want of the
  // system's resources, even after waiting. Files is incomplete; the text says why.
  std::optional<std::string> failure;
};

// The same walk, given up as soon as stop_requested is seen (it is read before
// each folder).
WalkResult collect_files(const std::string& root, const std::atomic<bool>& stop_requested);
// Each system's walk; stop_requested may be null.
WalkResult collect_files(const std::string& root, const std::atomic<bool>* stop_requested);

// The part of filename after its last dot, lower-cased; none when there is no dot or
// the only dot is the first character; empty when the name ends with a dot.
std::optional<std::string> extension_of(std::string_view filename);

}  // namespace shelvora
