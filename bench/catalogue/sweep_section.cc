// The sweep with 0 %, 10 % and 100 % of the files gone: the shipped, batched
// mark_missing_files_deleted ("after"), also limited to the folder that holds every row
// as a scan's sweep is, beside the old autocommit sweep ("before").

#include "bench/catalogue/reference_sweep.h"
#include "bench/catalogue/sections.h"
#include "database/files.h"
#include "database/sweep.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace bench {
namespace {

// A copy of the catalogue in which every tenth row (or every row) names a file that
// is not there: the same folder, the name with ".gone" appended. The lookup then
// fails on the last component, as it does for a deleted file.
fs::path make_gone_template(const Options& o, const fs::path& template_file, int percent) {
  if (percent == 0) return template_file;
  const fs::path out = fs::path(o.work) / ("template-" + std::to_string(percent) + ".db");
  place_catalogue(template_file);
  {
    auto db = open_catalogue();
    execute(db, percent == 100 ? "UPDATE files SET path = path || '.gone'"
                               : "UPDATE files SET path = path || '.gone' WHERE id % 10 = 0");
  }
  keep_catalogue_as(out);
  return out;
}

struct SweepCase {
  int percent;
  std::int64_t expected_flags;
  fs::path file;
  Samples after, in_folder, before;
  std::vector<double> sample_rows, sample_flags;  // how far the bounded reference got
  bool sampled = false;                           // some run stopped after the sample
};

// folder: the scan's sweep, limited to the folder every row is under; none: every row.
void measure_after(SweepCase& c, const std::optional<std::string>& folder) {
  Samples& samples = folder ? c.in_folder : c.after;
  place_catalogue(c.file);
  auto db = open_catalogue();
  samples.start();
  Stopwatch t;
  check(mark_missing_files_deleted(db, {}, std::nullopt, folder), "mark_missing_files_deleted");
  samples.seconds.push_back(t.seconds());
  samples.add_peak();
  const std::int64_t flagged = count(db, "SELECT count(*) FROM files WHERE deleted = 1");
  if (flagged != c.expected_flags) {
    die("the sweep flagged " + std::to_string(flagged) + " rows, not " + std::to_string(c.expected_flags));
  }
}

// Where the reference stops after its sample, its time is scaled by the share of the
// rows it got through: its cost per row is steady (a lookup, and for a gone file a
// commit of its own).
void measure_before(SweepCase& c, std::int64_t sample, std::int64_t rows) {
  place_catalogue(c.file);
  auto db = open_catalogue();
  c.before.start();
  Stopwatch t;
  const ReferenceSweepOutcome r =
      checked(sweep_autocommit_reference(db, c.percent == 0 ? 0 : sample), "sweep_autocommit_reference");
  const double seconds = t.seconds();
  c.before.add_peak();
  if (count(db, "SELECT count(*) FROM files WHERE deleted = 1") != r.flagged) {
    die("the reference sweep's flags were not all kept");
  }
  c.before.seconds.push_back(r.stopped_early ? seconds * double(rows) / double(r.visited) : seconds);
  c.sampled = c.sampled || r.stopped_early;
  c.before.extra.push_back(seconds);
  c.sample_rows.push_back(double(r.visited));
  c.sample_flags.push_back(double(r.flagged));
}

}  // namespace

void sweep_section(const Options& o, const std::vector<FileEntry>& entries, const fs::path& template_file) {
  const std::int64_t n = static_cast<std::int64_t>(entries.size());
  heading("Sweep over " + grouped(double(n)) +
          " present rows (files on tmpfs, catalogue on disk): after (batched) and before (autocommit reference)");
  std::vector<SweepCase> cases;
  for (int percent : {0, 10, 100}) {
    note("preparing the catalogue with " + std::to_string(percent) + " % gone");
    cases.push_back({percent,
                     percent == 0    ? 0
                     : percent == 10 ? n / 10
                                     : n,
                     make_gone_template(o, template_file, percent),
                     {},
                     {},
                     {},
                     {},
                     {}});
  }
  for (int run = 1; run <= o.runs; ++run) {
    for (SweepCase& c : cases) {
      note("sweep, " + std::to_string(c.percent) + " % gone, run " + std::to_string(run) + " of " +
           std::to_string(o.runs));
      measure_after(c, std::nullopt);
      measure_after(c, o.tree);
      measure_before(c, o.reference_sample, n);
    }
  }
  for (const SweepCase& c : cases) {
    std::printf("  -- %d %% gone (%s rows flagged)\n", c.percent, grouped(double(c.expected_flags)).c_str());
    rate_line("after: mark_missing_files_deleted", c.after, double(n), 0, c.after.peak());
    rate_line("after, limited to the tree's folder", c.in_folder, double(n), 0, c.in_folder.peak());
    std::string how = "measured in full, " + c.before.peak();
    if (c.sampled) {
      how = "extrapolated: " + grouped(median(c.sample_flags)) + " flags over " + grouped(median(c.sample_rows)) +
            " rows took " + fixed(median(c.before.extra), 2) + " s (" +
            grouped(median(c.sample_flags) / median(c.before.extra)) + " flags/s)";
    }
    rate_line("before: sweep_autocommit_reference", c.before, double(n), 0, how);
    std::printf("  after takes %s %% of before's time (%sx as fast)\n",
                fixed(100.0 * median(c.after.seconds) / median(c.before.seconds), 1).c_str(),
                fixed(median(c.before.seconds) / median(c.after.seconds), 1).c_str());
  }
  std::error_code ec;
  for (const SweepCase& c : cases) {
    if (c.percent != 0) fs::remove(c.file, ec);
  }
}

}  // namespace bench

}  // namespace shelvora
