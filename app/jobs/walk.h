#pragma once
// The walk of a folder tree: every regular file under a root, depth first, each
// folder's entries in the order the file system lists them, a subfolder walked as
// soon as it is met. Symbolic links below the root are neither followed nor
// reported; the root itself is followed. Never fails: what cannot be read is left out.
// Each folder is opened relative to its parent, so paths longer than the system's
// limit are walked too; a root holding a NUL names nothing.

#include <atomic>
#include <string>
#include <vector>

#include "database/files.h"

namespace shelvora {

// Items whose name is not valid UTF-8 are left out (a folder with such a name
// together with its contents): the catalogue stores paths as text, and a replaced
// name would name no file at all.
std::vector<FileEntry> collect_files(const std::string& root);

struct WalkResult {
  std::vector<FileEntry> files;
  bool stopped = false;  // a stop request ended the walk early: files is incomplete
};

// The same walk, given up as soon as stop_requested is seen (it is read before
// each folder).
WalkResult collect_files(const std::string& root, const std::atomic<bool>& stop_requested);

// The part of filename after its last dot, lower-cased; none when there is no dot or
// the only dot is the first character; empty when the name ends with a dot.
std::optional<std::string> extension_of(std::string_view filename);

}  // namespace shelvora
