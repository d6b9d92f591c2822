#pragma once
// What every section of the catalogue benchmark shares: its options, failing loudly,
// the catalogue file it measures on, and the report lines.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/catalogue/measure.h"
#include "database/connection.h"

namespace shelvora {

namespace bench {

struct Options {
  std::size_t rows = 1'000'000;
  int runs = 5;
  std::string tree = "/dev/shm/shelvora-bench-catalogue";
  std::string work = "/tmp/shelvora-bench-catalogue-work";
  std::int64_t reference_sample = 1'000;
  std::uint64_t seed = 20240611;
  bool remove_tree = false;
  std::string bridge;          // shelvora-bridge; empty: the searches through it are left out
  std::set<std::string> only;  // empty: every section
};

// A benchmark has no user to hand a failure to: it names it and exits.
[[noreturn]] void die(const std::string& text);
void check(const Status& status, const std::string& what);
template <class T>
T checked(Result<T> result, const std::string& what) {
  if (!result) die(what + ": " + result.error().text);
  return std::move(*result);
}
// A progress line on standard error, so the report on standard output stays clean.
void note(const std::string& text);

// The catalogue open_database opens: $APPDATA/Shelvora/data/archive.db.
std::filesystem::path catalogue_file();
void remove_catalogue();
// Puts a copy of a saved catalogue in place, flushed to disk first so that the
// measured commits do not pay for writing the copy back.
void place_catalogue(const std::filesystem::path& from);
void keep_catalogue_as(const std::filesystem::path& to);
CatalogueConnection open_catalogue();
void execute(CatalogueConnection& db, std::string_view sql);
std::int64_t count(CatalogueConnection& db, std::string_view sql);

// The runs of one figure, and the peak memory of its phase.
struct Samples {
  std::vector<double> seconds;
  std::vector<double> extra;  // a second figure per run where one is kept (commit time, sample time)
  double peak_mib = 0;
  double base_mib = 0;  // resident size when the phase began (the generated rows are part of it)
  // Call right before the measured work, add_peak right after.
  void start();
  void add_peak();
  std::string peak() const;  // "peak 620 MiB (+64.2)"
};

void heading(const std::string& text);
// label, median seconds, rows per second, the ratio to floor_seconds when it is
// given, the extra text, and every run.
void rate_line(const std::string& label, const Samples& s, double rows, double floor_seconds, const std::string& extra);

}  // namespace bench

}  // namespace shelvora
