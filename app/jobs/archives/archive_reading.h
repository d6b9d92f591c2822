#pragma once
// The scan's last step: lists the archives among the walked files whose row the
// scan wrote (new, changed or revived), and those whose listing an earlier scan did
// not finish. Runs on the scan's thread.

#include <atomic>
#include <vector>

#include "app/core/events.h"
#include "database/file_list.h"
#include "database/sqlite_handle.h"

namespace shelvora {

// rewritten: the indexes into walked of the entries the scan wrote, ascending.
// Reads each such archive in the walk's order, saying "Reading archives i / n"
// before the i-th; without any, it reads and says nothing. The entries are written
// in batches, each archive's old entries replaced in the commit that writes its new
// ones. A stop request is seen before each archive and inside a long one; what was
// listed is kept. Gives whether a stop request ended it; a failure to write ends it
// with the catalogue's text. A bad archive is no failure: it gets the entries read
// before the fault.
Result<bool> read_unlisted_archives(CatalogueConnection& db, EventSink& sink, const std::atomic<bool>& stop_requested,
                                    const FileList& walked, const std::vector<std::size_t>& rewritten);

}  // namespace shelvora
