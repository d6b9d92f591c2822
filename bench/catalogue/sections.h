#pragma once
// The sections of the catalogue benchmark. Each prints its part of the report; the
// later ones start from the catalogue the first pass left (template_file).

#include <filesystem>
#include <vector>

#include "bench/catalogue/bench_context.h"
#include "bench/catalogue/catalogue_paths.h"

namespace shelvora {

namespace bench {

struct PassTimes {
  double seconds;         // BEGIN to the end of COMMIT
  double commit_seconds;  // COMMIT alone
};

// One indexing pass as the scan makes it: 64 MiB page cache, BEGIN DEFERRED, every
// entry upserted (FileUpserter, or upsert_file per row), COMMIT.
PassTimes indexing_pass(CatalogueConnection& db, const std::vector<FileEntry>& entries, bool prepared_once);

// Leaves the catalogue of its last FileUpserter pass in template_file.
void first_pass_section(const Options& o, const std::vector<FileEntry>& entries,
                        const std::filesystem::path& template_file);
void unchanged_pass_section(const Options& o, const std::vector<FileEntry>& entries,
                            const std::filesystem::path& template_file);
void sweep_section(const Options& o, const std::vector<FileEntry>& entries, const std::filesystem::path& template_file);
void search_section(const Options& o, const GeneratedCatalogue& catalogue, const std::filesystem::path& template_file);
// Catalogues of four shapes of o.rows rows each, written straight into the file.
void shapes_section(const Options& o);
// One of ten times o.rows rows.
void big_catalogue_section(const Options& o);

}  // namespace bench

}  // namespace shelvora
