// shelvora-bench-thumbnail-decoders: the thumbnail job in process with a chosen number
// of decoder threads, over one folder of pictures in a fresh catalogue. Prints the
// job's wall and processor seconds, its peak resident memory and what it made, one line:
//   <wall seconds> <cpu seconds> <peak KiB> <thumbnails made> <digest of the thumbnails>
// The digest (64-bit FNV-1a over the thumbnails' bytes, in file order) tells whether
// two runs made the same thumbnails.
//
// Usage: shelvora-bench-thumbnail-decoders FOLDER DECODERS [KEEP]   (0: the job's own thread)
// The catalogue goes into a new folder under $TMPDIR (/tmp when unset); KEEP, when
// given, receives a copy of the thumbnails.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/jobs/scan.h"
#include "app/jobs/thumbnails/thumbnail_job.h"

using namespace shelvora;

namespace {

class DiscardingSink : public EventSink {
 public:
  Status deliver(std::string, std::string) override { return {}; }
};

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER DECODERS [KEEP]\n", argv[0]);
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string appdata = std::string(tmp && *tmp ? tmp : "/tmp") + "/shelvora-bench-decoders.XXXXXX";
  if (!mkdtemp(appdata.data())) return 1;
  setenv("APPDATA", appdata.c_str(), 1);
  DiscardingSink sink;
  std::atomic<bool> stop{false};
  if (auto scanned = run_scan_job(sink, stop, argv[1]); !scanned) {
    std::fprintf(stderr, "scan failed: %s\n", scanned.error().text.c_str());
    return 1;
  }
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak counter
  const double cpu_before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  const Status done = run_thumbnail_job_with_decoders(sink, stop, unsigned(std::atoi(argv[2])));
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const double cpu = cpu_seconds() - cpu_before;
  const long peak = status_kib("VmHWM");
  if (!done) {
    std::fprintf(stderr, "job failed: %s\n", done.error().text.c_str());
    return 1;
  }
  std::vector<std::filesystem::path> thumbnails;
  for (const auto& file :
       std::filesystem::directory_iterator(std::filesystem::path(appdata) / "Shelvora/data/cache/thumbnails/images")) {
    if (file.path().extension() == ".jpg") thumbnails.push_back(file.path());
  }
  std::sort(thumbnails.begin(), thumbnails.end());
  std::uint64_t digest = 0xcbf29ce484222325;
  for (const auto& path : thumbnails) {
    std::ifstream in(path, std::ios::binary);
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
      digest = (digest ^ static_cast<unsigned char>(*it)) * 0x100000001b3;
    }
    if (argc == 4) {
      std::filesystem::create_directories(argv[3]);
      std::filesystem::copy_file(path, std::filesystem::path(argv[3]) / path.filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  std::filesystem::remove_all(appdata);
  std::printf("%.3f %.3f %ld %zu %016llx\n", wall.count(), cpu, peak, thumbnails.size(),
              static_cast<unsigned long long>(digest));
  return 0;
}
