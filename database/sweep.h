#pragma once
// The sweep: flags catalogued files that are gone.

#include <optional>
#include <string_view>

#include "database/files.h"
#include "database/sqlite_handle.h"

namespace shelvora {

// Flags every present row whose file can no longer be found (metadata lookup that
// follows links fails), but for the files the scan's walk has just listed, which
// are taken as found. Given a folder, only the rows under it are judged (the rule of
// folder_rule.h): a scan judges its own folder, and the files of another folder on a
// drive that is away stay as they are. Given the pass's candidates (made for the same
// folder), it reads only those rows while no other connection has written since the
// pass. Flags are committed in batches, so a failure part way keeps what was flagged
// before it. Call with no transaction open.
Status mark_missing_files_deleted(CatalogueConnection& db, const FileList& walked = {},
                                  const std::optional<SweepCandidates>& candidates = std::nullopt,
                                  std::optional<std::string_view> folder = std::nullopt);

}  // namespace shelvora
