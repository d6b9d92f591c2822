/*
 * Keeps the measured database at one path under APPDATA and lets the sections swap its content: a
 * saved file is copied in, opened and worked on, and can be copied out again as a template. Failed
 * copies and database calls end in die. Figures go to standard output, progress and errors to
 * standard error. The path is read from the environment at each call, so APPDATA must be set
 * before the first use.
 */
#include "bench/catalogue/bench_context.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "database/search_index/file_search_index_file.h"
#include "database/statement.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace bench {

// std::exit does not unwind the stack: destructors of the callers' local objects do not run.
void die(const std::string& text) {
  std::fprintf(stderr, "shelvora-catalogue-bench: %s\n", text.c_str());
  std::exit(1);
}

void check(const Status& status, const std::string& what) {
  if (!status) die(what + ": " + status.error().text);
}

void note(const std::string& text) {
  std::fprintf(stderr, "  .. %s\n", text.c_str());
  std::fflush(stderr);
}

fs::path catalogue_file() { return fs::path(std::getenv("APPDATA")) / "Shelvora" / "data" / "archive.db"; }

void remove_catalogue() {
  std::error_code ec;
  fs::remove(catalogue_file(), ec);
  // SQLite could take a journal left by the old file for a hot one and roll its pages back into
  // the new catalogue.
  fs::remove(catalogue_file().string() + "-journal", ec);
  remove_kept_index(kept_index_path(catalogue_file()));  // every catalogue put in place starts without one
}

namespace {
void sync_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}
}  // namespace

void place_catalogue(const fs::path& from) {
  remove_catalogue();
  std::error_code ec;
  fs::copy_file(from, catalogue_file(), fs::copy_options::overwrite_existing, ec);
  if (ec) die("cannot copy " + from.string() + ": " + ec.message());
  sync_file(catalogue_file());
}

void keep_catalogue_as(const fs::path& to) {
  std::error_code ec;
  fs::copy_file(catalogue_file(), to, fs::copy_options::overwrite_existing, ec);
  if (ec) die("cannot keep the catalogue as " + to.string() + ": " + ec.message());
}

CatalogueConnection open_catalogue() { return checked(open_database(), "open_database"); }

void execute(CatalogueConnection& db, std::string_view sql) { check(execute_statement(db, sql), std::string(sql)); }

// The query must yield a row whose first column is a number, since that column is read straight
// after one step.
std::int64_t count(CatalogueConnection& db, std::string_view sql) {
  auto stmt = checked(Statement::prepare(db, sql), std::string(sql));
  checked(stmt.step(), std::string(sql));
  return checked(stmt.read_int64(0), std::string(sql));
}

void Samples::start() {
  reset_peak_memory();
  base_mib = current_memory_mib();
}

// start leaves peak_mib alone, so over several runs the highest peak stays.
void Samples::add_peak() { peak_mib = std::max(peak_mib, peak_memory_mib()); }

std::string Samples::peak() const {
  return "peak " + fixed(peak_mib, 0) + " MiB (+" + fixed(std::max(0.0, peak_mib - base_mib), 1) + ")";
}

void heading(const std::string& text) { std::printf("\n== %s ==\n", text.c_str()); }

// With a median of 2 s, 1,000,000 rows and a floor of 0.5 s it prints 500,000 rows/s and 4.00x; a
// floor of 0 leaves the ratio out.
void rate_line(const std::string& label, const Samples& s, double rows, double floor_seconds,
               const std::string& extra) {
  const double m = median(s.seconds);
  std::printf("  %-58s %8.3f s %11s rows/s", label.c_str(), m, grouped(rows / m).c_str());
  if (floor_seconds > 0) std::printf("  %5.2fx floor", m / floor_seconds);
  if (!extra.empty()) std::printf("  %s", extra.c_str());
  std::printf("  runs %s\n", all_runs(s.seconds, 3).c_str());
}

}  // namespace bench

}  // namespace shelvora
