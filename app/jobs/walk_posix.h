#pragma once
// The Linux walk's own settings, for its tests and the scan bench. Folders are
// listed on several threads (FolderTree) and taken in the order a walk on one
// thread gives, with a bounded number of open descriptors whatever the tree's
// depth; each folder is opened relative to an open ancestor, so paths longer than
// the system's limit are walked too. Only a lack of descriptors or memory that
// outlasts a wait ends the walk with WalkResult::failure.

#include <atomic>
#include <cstddef>
#include <string>

#include "app/jobs/walk.h"

namespace shelvora {

// The walk with a chosen number of threads listing folders beside the walking one
// (0: it lists every folder itself, one after another) and of folders held open at
// once (0: a share of the descriptor limit). collect_files takes one thread per
// further core, up to three.
WalkResult collect_files_with_helpers(const std::string& root, const std::atomic<bool>* stop_requested,
                                      unsigned helpers, std::size_t kept_folders = 0);

}  // namespace shelvora
