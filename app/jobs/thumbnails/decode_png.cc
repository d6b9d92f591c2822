// PNG through libpng: rows stream from the decoder into the scaler. An interlaced
// file hands its pixels over in seven passes; a small one is gathered whole and
// then streamed like a plain file (so both give exactly the same thumbnail), a
// larger one goes pass by pass straight into the output-sized sums.

#include <png.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/thumbnails/decode.h"
#include "app/jobs/thumbnails/pass_scaler.h"
#include "app/jobs/thumbnails/resample.h"

namespace shelvora {

namespace {

// Everything the decode writes that must outlive a jump out of libpng. Lives in the
// caller's frame, so no destructor is skipped when libpng jumps back.
struct DecodeState {
  std::optional<RowScaler> scaler;
  std::optional<PassScaler> pass_scaler;
  // One row, or the whole picture when a small interlaced one is gathered. 16-bit
  // samples in host order; 8-bit pictures use it as plain bytes.
  std::vector<std::uint16_t> pixels;
  std::vector<std::uint16_t> row;  // one pass row while gathering
  std::optional<DecodeMemoryBudget::Reservation> memory;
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

void add_run(DecodeState& state, std::uint32_t y, std::uint32_t first, std::uint32_t step, const std::uint16_t* row,
             std::size_t samples, int bits) {
  if (bits == 16) {
    state.pass_scaler->add_run(y, first, step, std::span<const std::uint16_t>(row, samples));
  } else {
    state.pass_scaler->add_run(y, first, step,
                               std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(row), samples));
  }
}

// The part that libpng may jump out of. Only trivially destructible locals here.
bool run_decoder(Reader& reader, std::FILE* file, DecodeMemoryBudget& budget, DecodeState& state) {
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
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  // Palette to RGB, grey below 8 bits to 8, a transparent colour to an alpha channel.
  if (color_type == PNG_COLOR_TYPE_PALETTE || source_bits < 8 || png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_expand(png);
  }
  if (source_bits == 16) png_set_swap(png);  // the file stores big-endian samples
  // No interlace handling: libpng hands over each pass's rows as they are, and this
  // decoder puts their pixels where they belong.
  png_read_update_info(png, info);

  const int channels = png_get_channels(png, info);
  const int bits = png_get_bit_depth(png, info);
  if (!check_decode_size(width, height, channels, bits / 8)) {
    state.failure = "picture too large to decode";
    return false;
  }
  const PictureSize source{width, height};
  const PictureSize target = thumbnail_size(source);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  const std::size_t row_samples = std::size_t(width) * channels;
  const std::size_t row_units = (row_bytes + 1) / 2;
  const std::size_t pixel_bytes = std::size_t(channels) * (bits / 8);
  const std::uint64_t whole_bytes = std::uint64_t(row_units) * 2 * height;
  const bool gather = interlaced && whole_bytes <= kWholePictureLimit;

  // libpng holds two rows of its own (the row and the one above it, for filtering).
  std::uint64_t need = kDecodeOverheadBytes + 4 * std::uint64_t(row_bytes);
  if (!interlaced || gather) need += RowScaler::memory_bytes(source, target, channels);
  if (gather) need += whole_bytes;
  if (interlaced && !gather) need += PassScaler::memory_bytes(source, target, channels);
  auto reserved = budget.reserve(need, state.stop_requested);
  if (!reserved) {
    state.failure = reserved.error().text;
    return false;
  }
  state.memory = std::move(*reserved);

  if (!interlaced) {
    state.scaler.emplace(source, target, channels, bits);
    state.pixels.resize(row_units);
    auto* row = reinterpret_cast<png_bytep>(state.pixels.data());
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, row, nullptr);
      push_row(state, state.pixels.data(), row_samples, bits);
    }
    // Not png_read_end: the chunks after the image data cannot change the picture.
    return true;
  }

  if (gather) {
    state.pixels.resize(row_units * height);
  } else {
    state.pass_scaler.emplace(source, target, channels, bits);
  }
  state.row.resize(row_units);
  auto* row = reinterpret_cast<png_bytep>(state.row.data());
  auto* whole = reinterpret_cast<std::uint8_t*>(state.pixels.data());
  for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass) {
    const png_uint_32 columns = PNG_PASS_COLS(width, pass);
    const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
    if (columns == 0 || rows == 0) continue;  // libpng skips an empty pass too
    const std::uint32_t first = PNG_PASS_START_COL(pass);
    const std::uint32_t step = 1u << PNG_PASS_COL_SHIFT(pass);
    for (png_uint_32 r = 0; r < rows; ++r) {
      png_read_row(png, row, nullptr);
      const std::uint32_t y = PNG_ROW_FROM_PASS_ROW(r, pass);
      if (!gather) {
        add_run(state, y, first, step, state.row.data(), std::size_t(columns) * channels, bits);
        continue;
      }
      std::uint8_t* to = whole + row_units * 2 * y + first * pixel_bytes;
      for (png_uint_32 x = 0; x < columns; ++x, to += step * pixel_bytes) {
        std::memcpy(to, row + x * pixel_bytes, pixel_bytes);
      }
    }
  }
  if (!gather) return true;
  state.row = {};
  state.scaler.emplace(source, target, channels, bits);
  for (png_uint_32 y = 0; y < height; ++y) push_row(state, state.pixels.data() + row_units * y, row_samples, bits);
  return true;
}

}  // namespace

Result<Picture> decode_png_thumbnail(std::FILE* file, const std::atomic<bool>* stop_requested,
                                     DecodeMemoryBudget& budget) {
  DecodeState state;
  state.stop_requested = stop_requested;
  Reader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (!reader.png) return fail("out of memory");
  reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return fail("out of memory");
  if (!run_decoder(reader, file, budget, state)) return fail(state.failure);
  return state.pass_scaler ? state.pass_scaler->take() : state.scaler->take();
}

}  // namespace shelvora
