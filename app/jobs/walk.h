#pragma once
// The walk of a folder tree: every regular file under a root, depth first, each
// folder's entries in the order the file system lists them, a subfolder walked as
// soon as it is met. Symbolic links below the root are neither followed nor
// reported; the root itself is followed. What cannot be read is left out; only a lack
// of descriptors or memory that outlasts a wait ends the walk (WalkResult::failure).
// Each folder is opened relative to an open ancestor, so paths longer than the
// system's limit are walked too; a root holding a NUL names nothing. Any depth is
// walked, with a bounded number of open descriptors. Folders are listed on
// every core (FolderTree); the result is in the order a walk on one thread gives.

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
  // The walk could not go on: a folder could not be opened for want of descriptors
  // or memory, even after waiting. Files is incomplete; the text says why.
  std::optional<std::string> failure;
};

// The same walk, given up as soon as stop_requested is seen (it is read before
// each folder).
WalkResult collect_files(const std::string& root, const std::atomic<bool>& stop_requested);

// The walk with a chosen number of threads listing folders beside the walking one
// (0: it lists every folder itself, one after another) and of folders held open at
// once (0: a share of the descriptor limit). collect_files takes one thread per
// further core, up to three. For tests and benchmarks.
WalkResult collect_files_with_helpers(const std::string& root, const std::atomic<bool>* stop_requested,
                                      unsigned helpers, std::size_t kept_folders = 0);

// The part of filename after its last dot, lower-cased; none when there is no dot or
// the only dot is the first character; empty when the name ends with a dot.
std::optional<std::string> extension_of(std::string_view filename);

}  // namespace shelvora
