#pragma once
// Changes to the scan, measured by shelvora-scan-phases as proposals. None of this is
// in the product. Each leaves the catalogue as the shipped step would; the benchmark
// checks that on a small tree before it measures.

#include <vector>

#include "database/connection.h"
#include "database/files.h"
#include "database/sweep.h"

namespace shelvora {

namespace bench {

// collect_files without its per-folder lists: each folder is read once with its
// handle kept open while a subfolder met in it is walked, entries go straight into
// the result, and a folder the listing marks as one is entered without a metadata
// lookup of its own. Gives the same entries in the same order.
std::vector<FileEntry> collect_files_direct(const std::string& root);

// The sweep looking each file up through a handle on its folder, opened once for a
// run of rows in the same folder (rows come in walk order), so the system resolves
// only the last component of each path. Flags what mark_missing_files_deleted flags.
Status sweep_by_folder_handle(CatalogueConnection& db);

// The sweep without a lookup for rows whose path this scan's walk has just listed
// (the walk took their metadata moments ago); every other row is looked up.
Status sweep_skipping_walked(CatalogueConnection& db, const std::vector<FileEntry>& walked);

// The indexing pass handing FileUpserter only new or changed entries: it reads path,
// size, time and the deleted flag of every row once and skips an entry whose row
// the upsert would leave unwritten. Runs inside the caller's transaction.
Status index_changed_only(CatalogueConnection& db, const std::vector<FileEntry>& entries);

}  // namespace bench

namespace bench {

// Builds a small tree under work, changes it (files removed, touched, resized,
// added, a folder removed) and compares each proposal with the shipped step on
// copies of the same catalogue. Returns what differed, or an empty text.
std::string check_proposals_agree(const std::string& work);

}  // namespace bench

}  // namespace shelvora
