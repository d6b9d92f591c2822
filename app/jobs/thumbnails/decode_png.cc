// PNG through libpng: rows stream from the decoder into the scaler. Only interlaced
// files, whose rows arrive in seven passes, are decoded whole first.

#include <png.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/thumbnails/decode.h"
#include "app/jobs/thumbnails/resample.h"

namespace shelvora {

namespace {

// Everything the decode writes that must outlive a jump out of libpng. Lives in the
// caller's frame, so no destructor is skipped when libpng jumps back.
struct DecodeState {
  std::optional<RowScaler> scaler;
  // One row, or the whole picture when interlaced. 16-bit samples in host order;
  // 8-bit pictures use it as plain bytes.
  std::vector<std::uint16_t> pixels;
  std::vector<png_bytep> row_pointers;
  std::string failure;
  const std::atomic<bool>* stop_requested = nullptr;
};

void on_error(png_structp png, png_const_charp message) {
  static_cast<DecodeState*>(png_get_error_ptr(png))->failure = message;
  png_longjmp(png, 1);
}

// Called after every row (of every pass when interlaced): a stop request ends the
// decode through the error path.
void on_row(png_structp png, png_uint_32, int) {
  const auto* state = static_cast<const DecodeState*>(png_get_error_ptr(png));
  if (state->stop_requested && state->stop_requested->load()) png_error(png, "stopped");
}

// Warnings (an odd colour profile, an ancillary chunk with a bad checksum) do not
// make the pixels wrong; libpng's default would print them.
void on_warning(png_structp, png_const_charp) {}

// Owns libpng's structures.
struct Reader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Reader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

void push_row(DecodeState& state, const std::uint16_t* row, std::size_t samples, int bits) {
  if (bits == 16) {
    state.scaler->push_row(std::span<const std::uint16_t>(row, samples));
  } else {
    state.scaler->push_row(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(row), samples));
  }
}

// The part that libpng may jump out of. Only trivially destructible locals here.
bool run_decoder(Reader& reader, std::FILE* file, DecodeState& state) {
  png_structp png = reader.png;
  png_infop info = reader.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_read_status_fn(png, on_row);
  // Every chunk's CRC already covers the compressed bytes; the zlib checksum over the
  // inflated rows on top of it costs time and finds nothing more.
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int color_type = png_get_color_type(png, info);
  const int source_bits = png_get_bit_depth(png, info);
  // Palette to RGB, grey below 8 bits to 8, a transparent colour to an alpha channel.
  if (color_type == PNG_COLOR_TYPE_PALETTE || source_bits < 8 || png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_expand(png);
  }
  if (source_bits == 16) png_set_swap(png);  // the file stores big-endian samples
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int channels = png_get_channels(png, info);
  const int bits = png_get_bit_depth(png, info);
  if (!check_decode_size(width, height, channels, bits / 8)) {
    state.failure = "picture too large to decode";
    return false;
  }
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  const std::size_t row_samples = std::size_t(width) * channels;
  const std::size_t row_units = (row_bytes + 1) / 2;
  state.scaler.emplace(PictureSize{width, height}, thumbnail_size({width, height}), channels, bits);

  if (passes == 1) {
    state.pixels.resize(row_units);
    auto* row = reinterpret_cast<png_bytep>(state.pixels.data());
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, row, nullptr);
      push_row(state, state.pixels.data(), row_samples, bits);
    }
  } else {
    state.pixels.resize(row_units * height);
    state.row_pointers.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
      state.row_pointers[y] = reinterpret_cast<png_bytep>(state.pixels.data() + row_units * y);
    }
    png_read_image(png, state.row_pointers.data());
    for (png_uint_32 y = 0; y < height; ++y) {
      push_row(state, state.pixels.data() + row_units * y, row_samples, bits);
    }
  }
  // Not png_read_end: the chunks after the image data cannot change the picture.
  return true;
}

}  // namespace

Result<Picture> decode_png_thumbnail(std::FILE* file, const std::atomic<bool>* stop_requested) {
  DecodeState state;
  state.stop_requested = stop_requested;
  Reader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (!reader.png) return fail("out of memory");
  reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return fail("out of memory");
  if (!run_decoder(reader, file, state)) return fail(state.failure);
  return state.scaler->take();
}

}  // namespace shelvora
