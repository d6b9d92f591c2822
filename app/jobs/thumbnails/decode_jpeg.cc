// JPEG through libjpeg(-turbo): rows stream from the decoder into the scaler, and for
// large pictures the decoder's own DCT scaling skips most of the work.

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "app/jobs/thumbnails/decode.h"
#include "app/jobs/thumbnails/resample.h"

namespace shelvora {

namespace {

// A progressive file may hold any number of scans, each one pass over the whole
// coefficient buffer; a hostile file uses that to stall the decoder.
constexpr int kMaxScans = 500;
// Rows asked of libjpeg per call; more than it ever produces at once.
constexpr int kBatchRows = 16;

struct ErrorHandler {
  jpeg_error_mgr base;  // first, so libjpeg's pointer to it is a pointer to us
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void stop_with(j_common_ptr info, const char* text) {
  auto* handler = reinterpret_cast<ErrorHandler*>(info->err);
  std::snprintf(handler->message, sizeof handler->message, "%s", text);
  std::longjmp(handler->jump, 1);
}

[[noreturn]] void on_error(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  stop_with(info, text);
}

// libjpeg reports damaged data (a truncated file, a bad Huffman code) as a warning and
// goes on with grey blocks; a thumbnail of that would hide the damage, so it fails.
// Stray bytes between markers are common in otherwise sound files and pass.
void on_message(j_common_ptr info, int level) {
  if (level >= 0 || info->err->msg_code == JWRN_EXTRANEOUS_DATA) return;
  on_error(info);
}

// libjpeg calls this for every row of every scan it takes in and for every batch of
// rows it hands out, so a stop request is seen within a fraction of a second even
// while a large progressive picture is absorbed.
struct Progress {
  jpeg_progress_mgr base;  // first, so libjpeg's pointer to it is a pointer to us
  const std::atomic<bool>* stop_requested = nullptr;
};

void on_progress(j_common_ptr info) {
  const auto* progress = reinterpret_cast<const Progress*>(info->progress);
  if (progress->stop_requested && progress->stop_requested->load()) stop_with(info, "stopped");
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
    stop_with(info, "too many scans in progressive JPEG");
  }
}

// Feeds libjpeg from a file in large pieces. libjpeg-turbo's fast Huffman decoder
// runs only while a few kilobytes are buffered; with the 4 KB buffer of
// jpeg_stdio_src most MCUs fell back to the slow path. 256 KB keeps that rare while
// holding far less than the whole file.
struct FileSource {
  jpeg_source_mgr base;  // first, so libjpeg's pointer to it is a pointer to us
  std::FILE* file;
  JOCTET buffer[256 * 1024];
};

void start_source(j_decompress_ptr) {}

boolean fill_source(j_decompress_ptr info) {
  auto* source = reinterpret_cast<FileSource*>(info->src);
  std::size_t got = std::fread(source->buffer, 1, sizeof source->buffer, source->file);
  if (got == 0) {
    // Past the end: warn (which fails the decode, see on_message) and hand libjpeg an
    // end marker, as its own file source does.
    WARNMS(info, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->base.next_input_byte = source->buffer;
  source->base.bytes_in_buffer = got;
  return TRUE;
}

void skip_source(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& base = *info->src;
  while (count > static_cast<long>(base.bytes_in_buffer)) {
    count -= static_cast<long>(base.bytes_in_buffer);
    fill_source(info);
  }
  base.next_input_byte += count;
  base.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void end_source(j_decompress_ptr) {}

// Owns the libjpeg decompressor; destroying it frees everything libjpeg allocated.
struct Decompressor {
  jpeg_decompress_struct info{};
  ErrorHandler errors{};
  Progress progress{};
  FileSource source{};
  bool created = false;
  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

// Everything the decode writes that must outlive a jump out of libjpeg. Lives in the
// caller's frame, so no destructor is skipped when libjpeg jumps back.
struct DecodeState {
  std::optional<RowScaler> scaler;
  std::vector<JSAMPLE> rows;
  std::vector<JSAMPLE> rgb;
  std::optional<DecodeMemoryBudget::Reservation> memory;
  std::string failure;
};

// What libjpeg holds at once for the output size it was set to: a progressive file
// keeps every coefficient of the picture (two bytes each, whole blocks), a sequential
// one a row of blocks; both a few dozen rows of samples for upsampling and colour
// conversion.
std::uint64_t libjpeg_bytes(const jpeg_decompress_struct& info) {
  std::uint64_t bytes = std::uint64_t(info.output_width) * info.num_components * 64;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    const std::uint64_t across =
        (component.width_in_blocks + component.h_samp_factor - 1) / component.h_samp_factor * component.h_samp_factor;
    const std::uint64_t down =
        (component.height_in_blocks + component.v_samp_factor - 1) / component.v_samp_factor * component.v_samp_factor;
    bytes += across * DCTSIZE2 * sizeof(JCOEF) * (info.progressive_mode ? down : component.v_samp_factor);
  }
  return bytes;
}

// Converts one row of Adobe CMYK (usually stored inverted) to RGB.
void cmyk_to_rgb(const JSAMPLE* cmyk, JSAMPLE* rgb, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const int k = inverted ? cmyk[3] : 255 - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const int ink = inverted ? cmyk[c] : 255 - cmyk[c];
      rgb[c] = static_cast<JSAMPLE>((ink * k + 127) / 255);
    }
  }
}

// The part that libjpeg may jump out of. Only trivially destructible locals here.
bool run_decoder(Decompressor& d, std::FILE* file, SourceDetail detail, const std::atomic<bool>* stop_requested,
                 DecodeMemoryBudget& budget, DecodeState& state) {
  jpeg_decompress_struct& info = d.info;
  info.err = jpeg_std_error(&d.errors.base);
  d.errors.base.error_exit = on_error;
  d.errors.base.emit_message = on_message;
  if (setjmp(d.errors.jump)) {
    state.failure = d.errors.message;
    return false;
  }
  jpeg_create_decompress(&info);
  d.created = true;
  d.progress.base.progress_monitor = on_progress;
  d.progress.stop_requested = stop_requested;
  info.progress = &d.progress.base;
  // Past this libjpeg refuses to allocate (a progressive file keeps all its
  // coefficients in memory).
  info.mem->max_memory_to_use = static_cast<long>(kDecodeMemoryLimit);
  d.source.file = file;
  d.source.base.init_source = start_source;
  d.source.base.fill_input_buffer = fill_source;
  d.source.base.skip_input_data = skip_source;
  d.source.base.resync_to_restart = jpeg_resync_to_restart;
  d.source.base.term_source = end_source;
  info.src = &d.source.base;
  jpeg_read_header(&info, TRUE);

  // Grey stays grey, CMYK and YCCK come out as CMYK, everything else as RGB.
  int channels = 3;
  if (info.jpeg_color_space == JCS_GRAYSCALE) {
    info.out_color_space = JCS_GRAYSCALE;
    channels = 1;
  } else if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    info.out_color_space = JCS_CMYK;
  } else {
    info.out_color_space = JCS_RGB;
  }
  const int decoded_channels = info.out_color_space == JCS_CMYK ? 4 : channels;
  if (!check_decode_size(info.image_width, info.image_height, decoded_channels, 1)) {
    state.failure = "picture too large to decode";
    return false;
  }

  const PictureSize target = thumbnail_size({info.image_width, info.image_height});
  // The smallest M/8 whose output is still twice the thumbnail on both sides. A
  // reduced decode gives (close to) the mean of each block of 8/M pixels; the box
  // filter that follows then sees blocks that straddle the edges of an output
  // pixel's footprint as flat. With at least two blocks per output pixel that costs
  // under a level on average; with barely one, photos with hard edges differed by
  // almost two levels on average and forty at worst.
  info.scale_num = 8;
  info.scale_denom = 8;
  if (detail == SourceDetail::reduced) {
    for (unsigned int m = 1; m < 8; ++m) {
      info.scale_num = m;
      jpeg_calc_output_dimensions(&info);
      if (info.output_width >= 2 * target.width && info.output_height >= 2 * target.height) break;
      info.scale_num = 8;
    }
  }
  jpeg_calc_output_dimensions(&info);
  const PictureSize output{info.output_width, info.output_height};
  const std::uint64_t need = kDecodeOverheadBytes + libjpeg_bytes(info) +
                             std::uint64_t(output.width) * decoded_channels * kBatchRows +
                             RowScaler::memory_bytes(output, target, channels);
  auto reserved = budget.reserve(need, stop_requested);
  if (!reserved) {
    state.failure = reserved.error().text;
    return false;
  }
  state.memory = std::move(*reserved);
  jpeg_start_decompress(&info);

  const JDIMENSION width = info.output_width;
  const std::size_t stride = std::size_t(width) * decoded_channels;
  state.scaler.emplace(PictureSize{width, info.output_height}, target, channels, 8);
  state.rows.resize(stride * kBatchRows);
  if (decoded_channels == 4) state.rgb.resize(std::size_t(width) * 3);
  const bool inverted = info.saw_Adobe_marker;

  JSAMPROW pointers[kBatchRows];
  for (int i = 0; i < kBatchRows; ++i) pointers[i] = state.rows.data() + stride * i;
  while (info.output_scanline < info.output_height) {
    const JDIMENSION got = jpeg_read_scanlines(&info, pointers, kBatchRows);
    for (JDIMENSION i = 0; i < got; ++i) {
      if (decoded_channels == 4) {
        cmyk_to_rgb(pointers[i], state.rgb.data(), width, inverted);
        state.scaler->push_row(std::span<const std::uint8_t>(state.rgb.data(), state.rgb.size()));
      } else {
        state.scaler->push_row(std::span<const std::uint8_t>(pointers[i], stride));
      }
    }
  }
  // Not jpeg_finish_decompress: every row is in, and what follows the last scan
  // (normally just the end marker) cannot change the picture.
  return true;
}

}  // namespace

Result<Picture> decode_jpeg_thumbnail(std::FILE* file, SourceDetail detail, const std::atomic<bool>* stop_requested,
                                      DecodeMemoryBudget& budget) {
  // The decompressor holds the read buffer: on the heap, not the job thread's stack.
  auto decompressor = std::make_unique<Decompressor>();
  DecodeState state;
  if (!run_decoder(*decompressor, file, detail, stop_requested, budget, state)) return fail(state.failure);
  return state.scaler->take();
}

}  // namespace shelvora
