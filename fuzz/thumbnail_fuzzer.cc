// The picture decoders and the thumbnail pipeline: the bytes are written to one file
// that is named .png, .jpg and .webp (hard links), and each name goes through the
// job's own path (decoder chosen by the extension, scaled, encoded as the thumbnail
// JPEG); the full-detail decoders run as well. Every input ends in a thumbnail or a
// failure text, within the decode memory limit (run with -rss_limit_mb).
// Holds for every input: a picture that decodes fits the 180 x 180 box, holds exactly
// width x height x channels samples in its range, and encodes to a JPEG.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/jobs/thumbnails/decode.h"
#include "app/jobs/thumbnails/encode_jpeg.h"
#include "app/jobs/thumbnails/scaled_picture.h"
#include "app/jobs/thumbnails/source_file.h"
#include "fuzz/fuzz_support.h"

using namespace shelvora;
namespace fs = std::filesystem;

namespace {

using fuzz_support::check;

struct Source {
  fs::path folder;
  int fd = -1;
};

// One file in the target's private folder.
Source& source() {
  static Source made = [] {
    Source s;
    s.folder = fuzz_support::private_folder();
    s.fd = ::open((s.folder / "picture.png").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    check(s.fd >= 0, "no picture file");
    fs::create_hard_link(s.folder / "picture.png", s.folder / "picture.jpg");
    fs::create_hard_link(s.folder / "picture.png", s.folder / "picture.webp");
    return s;
  }();
  return made;
}

void check_thumbnail(const Result<Picture>& picture) {
  if (!picture) {
    check(!picture.error().text.empty(), "a failure without a text");
    return;
  }
  const Picture& p = *picture;
  check(p.size.width >= 1 && p.size.height >= 1 && p.size.width <= 180 && p.size.height <= 180,
        "thumbnail outside the 180 x 180 box");
  check(p.channels >= 1 && p.channels <= 4 && (p.bits == 8 || p.bits == 16), "odd layout");
  check(p.samples.size() == std::size_t(p.size.width) * p.size.height * std::size_t(p.channels),
        "sample count does not match the size");
  if (p.bits == 8)
    for (std::uint16_t sample : p.samples) check(sample <= 255, "8-bit sample above 255");
  const auto jpeg = encode_thumbnail_jpeg(p);
  check(jpeg.has_value(), "a decoded picture does not encode");
  check(jpeg->size() > 4 && (*jpeg)[0] == 0xFF && (*jpeg)[1] == 0xD8, "the thumbnail is not a JPEG");
}

// Decodes the file at full detail with the decoder given, as the job opens its sources.
template <class Decode>
Result<Picture> decode_full(const std::filesystem::path& path, Decode decode) {
  auto source = open_source_file(path);
  if (!source) return std::unexpected(source.error());
  return decode(source->file.get(), SourceDetail::full);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Source& file = source();
  check(::ftruncate(file.fd, 0) == 0, "truncate failed");
  check(::pwrite(file.fd, data, size, 0) == ssize_t(size), "write failed");

  check_thumbnail(load_scaled_picture(file.folder / "picture.png"));
  // The full-detail decoders only where the shortcut decoded: the header checks are shared.
  const auto jpeg = load_scaled_picture(file.folder / "picture.jpg");
  check_thumbnail(jpeg);
  if (jpeg) {
    check_thumbnail(decode_full(file.folder / "picture.jpg",
                                [](std::FILE* f, SourceDetail d) { return decode_jpeg_thumbnail(f, d); }));
  }
  const auto webp = load_scaled_picture(file.folder / "picture.webp");
  check_thumbnail(webp);
  if (webp) {
    check_thumbnail(decode_full(file.folder / "picture.webp",
                                [](std::FILE* f, SourceDetail d) { return decode_webp_thumbnail(f, d); }));
  }
  return 0;
}
