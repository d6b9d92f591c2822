/*
 * Builds synthetic pictures, encodes them as PNG, JPEG or WebP files, and takes a JPEG apart again
 * into plain facts. A picture travels as interleaved 16-bit samples whatever its depth; the JPEG
 * and WebP writers narrow them to bytes, while the PNG writer can store both widths. The large PNG
 * writer holds no picture at all and asks a callback for one row at a time. Output files are
 * opened through one helper that creates missing directories and throws on failure, and errors
 * inside libjpeg and libpng also surface as exceptions. Reading combines a hand walk over the JPEG
 * markers with a full libjpeg decode.
 */
#include "tests/thumbnails/picture_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

namespace shelvora {

// The channel count is the length of pixel. The depth is only recorded: values are stored as
// given, not scaled to it.
TestPicture solid_picture(std::uint32_t width, std::uint32_t height, std::vector<std::uint16_t> pixel, int bits) {
  TestPicture picture{width, height, static_cast<int>(pixel.size()), bits, {}};
  // The cast comes first so that the product is formed in size_t; two 32-bit factors such as 70000
  // x 70000 would wrap.
  picture.samples.reserve(std::size_t(width) * height * pixel.size());
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
    picture.samples.insert(picture.samples.end(), pixel.begin(), pixel.end());
  }
  return picture;
}

namespace {

// Smoothly interpolated random values on a square lattice: blotchy texture.
class ValueNoise {
 public:
  // at() reads a lattice point and its right and lower neighbours, so the lattice must reach past
  // the frame. For width 4000 and spacing 40 there are 103 columns, and x = 3999 reads columns 99
  // and 100. The counts are declared before values_ because its size is computed from them.
  ValueNoise(std::uint32_t width, std::uint32_t height, double spacing, std::mt19937& random)
      : spacing_(spacing),
        columns_(static_cast<std::size_t>(width / spacing) + 3),
        rows_(static_cast<std::size_t>(height / spacing) + 3),
        values_(columns_ * rows_) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (float& v : values_) v = unit(random);
  }
  // Blends the four lattice points around (x, y), first across and then down, so the result stays
  // within -1..1. The coordinates must lie inside the frame given to the constructor; negative
  // ones are not handled.
  float at(double x, double y) const {
    const double gx = x / spacing_, gy = y / spacing_;
    const auto ix = static_cast<std::size_t>(gx), iy = static_cast<std::size_t>(gy);
    const double fx = smooth(gx - ix), fy = smooth(gy - iy);
    const float* row0 = &values_[iy * columns_ + ix];
    const float* row1 = row0 + columns_;
    const double top = row0[0] + (row0[1] - row0[0]) * fx;
    const double bottom = row1[0] + (row1[1] - row1[0]) * fx;
    return static_cast<float>(top + (bottom - top) * fy);
  }

 private:
  // Maps 0 to 0 and 1 to 1 with a slope of zero at both ends, so neighbouring cells meet without a
  // crease; 0.25 becomes 0.156.
  static double smooth(double t) { return t * t * (3 - 2 * t); }
  double spacing_;
  std::size_t columns_, rows_;
  std::vector<float> values_;
};

// An ellipse when disc is set, otherwise a rectangle. Centre and radii are in pixels; the
// rectangle spans rx to each side but only 0.6 ry up and down.
struct Shape {
  bool disc;
  double cx, cy, rx, ry;
  float colour[3];
};

}  // namespace

// All layout and texture draws come from one generator in a fixed order, so adding, removing or
// moving a draw changes everything drawn after it for the same seed. The bounds of tests that use
// these pictures then apply to different images.
TestPicture photo_like_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  TestPicture picture{width, height, 3, 8, {}};
  picture.samples.resize(std::size_t(width) * height * 3);

  // Light: a base colour, a gradient across the frame and two slow waves, kept in
  // per-column and per-row tables so the whole frame costs little.
  float base[3], slope_x[3], slope_y[3];
  // The base lies in 70..180 and each slope changes it by at most 50 levels over the whole frame.
  for (int c = 0; c < 3; ++c) {
    base[c] = static_cast<float>(70 + 110 * unit(random));
    slope_x[c] = static_cast<float>(-50 + 100 * unit(random));
    slope_y[c] = static_cast<float>(-50 + 100 * unit(random));
  }
  std::vector<float> wave_x(width), wave_y(height);
  // One to four periods fit across the frame, whatever its size in pixels.
  const double fx = 1 + 3 * unit(random), fy = 1 + 3 * unit(random);
  const double px = 6.3 * unit(random), py = 6.3 * unit(random);
  for (std::uint32_t x = 0; x < width; ++x)
    wave_x[x] = static_cast<float>(22 * std::sin(2 * std::numbers::pi * fx * x / width + px));
  for (std::uint32_t y = 0; y < height; ++y)
    wave_y[y] = static_cast<float>(18 * std::cos(2 * std::numbers::pi * fy * y / height + py));

  // Objects with hard edges, each with its own colour.
  std::vector<Shape> shapes(8 + random() % 6);
  // There are 8 to 13 shapes, and a later one covers an earlier one. Centres fall inside the frame
  // but the radii may carry a shape over its edge, so the spans are clipped when drawn.
  for (Shape& s : shapes) {
    s.disc = unit(random) < 0.5;
    s.cx = unit(random) * width;
    s.cy = unit(random) * height;
    s.rx = (0.04 + 0.18 * unit(random)) * width;
    s.ry = (0.04 + 0.18 * unit(random)) * height;
    for (float& c : s.colour) c = static_cast<float>(20 + 215 * unit(random));
  }

  // Texture is sized relative to a long side of 4000 pixels, so pictures of different sizes look
  // like the same scene scaled. At 4000 the spacings are 40 and 7; at 1000 they are 10 and 2, as
  // 1.75 is raised to the minimum.
  const double scale = std::max(width, height) / 4000.0;
  ValueNoise coarse(width, height, std::max(4.0, 40 * scale), random);
  ValueNoise fine(width, height, std::max(2.0, 7 * scale), random);
  // Sensor grain: the sum of three uniform bytes is close to normal (sigma 128).
  std::uint32_t state = seed * 2654435761u + 1;
  // A xorshift generator, much cheaper than the distributions above for three calls per pixel. A
  // state of 0 would stay 0; the + 1 in the start value keeps seed 0 away from it. The sum of
  // three bytes averages 382.5, so the result is centred on 0 with a sigma of about 3.5 levels and
  // a limit near 10.5.
  auto grain = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const int sum = int(state & 0xFF) + int((state >> 8) & 0xFF) + int((state >> 16) & 0xFF);
    return (sum - 382.5f) * (3.5f / 128.0f);
  };

  std::vector<int> object(width);  // per column of the row: the topmost shape, or -1
  std::uint16_t* out = picture.samples.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(object.begin(), object.end(), -1);
    // Later shapes overwrite the indices of earlier ones, which is what makes the last one
    // topmost.
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      const Shape& s = shapes[i];
      const double dy = (y - s.cy) / s.ry;
      double half = 0;  // half the span of the shape on this row, in shape units
      // The unit circle solved for x: at dy = 0.6 half is 0.8, so a disc with cx = 100 and rx = 50
      // covers about columns 60 to 140.
      if (s.disc && dy * dy <= 1.0) half = std::sqrt(1.0 - dy * dy);
      if (!s.disc && std::abs(dy) <= 0.6) half = 1.0;
      // Zero means that the shape does not reach this row, or only touches it in a single point.
      if (half == 0) continue;
      // Rounding inwards keeps just the pixel columns inside the span, and the limits 0 and width
      // - 1 keep the writes within object.
      const double from = std::max(0.0, std::ceil(s.cx - half * s.rx));
      const double to = std::min(double(width) - 1, std::floor(s.cx + half * s.rx));
      for (auto x = static_cast<std::int64_t>(from); x <= static_cast<std::int64_t>(to); ++x) object[x] = int(i);
    }
    for (std::uint32_t x = 0; x < width; ++x, out += 3) {
      float colour[3];
      if (object[x] >= 0) {
        const Shape& s = shapes[object[x]];
        // Light from above: a disc goes from 1.25 times its colour at the top to 0.75 at the
        // bottom.
        const float shade = static_cast<float>(1.0 - 0.25 * (y - s.cy) / s.ry);
        for (int c = 0; c < 3; ++c) colour[c] = s.colour[c] * shade;
      } else {
        for (int c = 0; c < 3; ++c) {
          colour[c] = base[c] + slope_x[c] * x / width + slope_y[c] * y / height + wave_x[x] + wave_y[y];
        }
      }
      // One texture value serves all three channels, so it changes brightness, whereas the grain
      // below is drawn per channel and tints single pixels.
      const float texture = 16 * coarse.at(x, y) + 12 * fine.at(x, y);
      for (int c = 0; c < 3; ++c) {
        const float v = colour[c] + texture + grain();
        // Clamping comes before the half is added, so the largest value is 255.5, which truncates
        // to 255, and a negative value cannot wrap in the unsigned sample.
        out[c] = static_cast<std::uint16_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
      }
    }
  }
  return picture;
}

namespace {

// Keeps only the low byte, so the picture must be 8-bit: a sample of 300 would become 44.
std::vector<std::uint8_t> to_bytes(const TestPicture& picture) {
  std::vector<std::uint8_t> bytes(picture.samples.size());
  std::transform(picture.samples.begin(), picture.samples.end(), bytes.begin(),
                 [](std::uint16_t v) { return static_cast<std::uint8_t>(v); });
  return bytes;
}

// Lets unique_ptr close the file on every way out, including an exception thrown from a library
// callback.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::unique_ptr<std::FILE, FileCloser> open_for(const std::filesystem::path& path, const char* mode) {
  std::filesystem::create_directories(path.parent_path());
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), mode));
  if (!file) throw std::runtime_error("cannot open " + path.string());
  return file;
}

// Test helpers may throw through libjpeg and libpng: a failure here is a test failure.
[[noreturn]] void throw_jpeg_error(j_common_ptr info) {
  // libjpeg requires that error_exit does not return, which the throw ensures. The exception
  // copies the text, so the local buffer may go.
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  throw std::runtime_error(text);
}

[[noreturn]] void throw_png_error(png_structp, png_const_charp message) { throw std::runtime_error(message); }

// A PNG writer to the open file with its header set, for width x height samples of
// `bits` bits and 1 to 4 channels.
std::pair<png_structp, png_infop> begin_png(std::FILE* file, std::uint32_t width, std::uint32_t height, int bits,
                                            int channels, bool interlaced) {
  // The caller owns both returned structs and destroys them with png_destroy_write_struct. The
  // file must stay open until png_write_end is done.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, throw_png_error, nullptr);
  png_infop info = png_create_info_struct(png);
  // Indexed by the channel count; entry 0 only fills the place of a count that does not occur.
  static constexpr int kColourTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                         PNG_COLOR_TYPE_RGB_ALPHA};
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, bits, kColourTypes[channels],
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  return {png, info};
}

}  // namespace

void write_png(const std::filesystem::path& path, const TestPicture& picture, bool interlaced) {
  auto file = open_for(path, "wb");
  auto [png, info] = begin_png(file.get(), picture.width, picture.height, picture.bits, picture.channels, interlaced);
  png_write_info(png, info);
  const std::size_t row_samples = std::size_t(picture.width) * picture.channels;
  // bits / 8 is the number of bytes per sample, so the depth has to be 8 or 16.
  std::vector<std::uint8_t> rows(row_samples * picture.height * (picture.bits / 8));
  for (std::size_t i = 0; i < picture.samples.size(); ++i) {
    if (picture.bits == 16) {
      // PNG stores 16-bit samples with the high byte first: 0x1234 is written as 0x12, 0x34.
      rows[2 * i] = static_cast<std::uint8_t>(picture.samples[i] >> 8);
      rows[2 * i + 1] = static_cast<std::uint8_t>(picture.samples[i]);
    } else {
      rows[i] = static_cast<std::uint8_t>(picture.samples[i]);
    }
  }
  // png_write_image handles interlacing itself and goes over the rows once per pass, so it needs
  // them all in memory at the same time.
  std::vector<png_bytep> pointers(picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    pointers[y] = rows.data() + row_samples * (picture.bits / 8) * y;
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

// Memory use is one row, whatever the height. With interlacing make_row can be asked for the same
// row several times, so it must give the same samples for the same y: in a wide picture row 0
// belongs to four of the seven passes and row 1 to one.
void write_large_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, int channels,
                     bool interlaced, const std::function<void(std::uint32_t, std::uint8_t*)>& make_row) {
  auto file = open_for(path, "wb");
  auto [png, info] = begin_png(file.get(), width, height, 8, channels, interlaced);
  // One filter and quick compression: rows that repeat the one above shrink to
  // almost nothing, and the writing takes seconds, not minutes.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  // Gives 7 for an interlaced file and 1 otherwise; it has to be called before the first row is
  // written.
  const int passes = png_set_interlace_handling(png);
  std::vector<std::uint8_t> row(std::size_t(width) * channels);
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint32_t y = 0; y < height; ++y) {
      // libpng takes every row in every pass but reads only those the pass holds.
      const bool in_pass = passes == 1 || (y % (1u << PNG_PASS_ROW_SHIFT(pass)) == PNG_PASS_START_ROW(pass) &&
                                           PNG_PASS_COLS(width, pass) > 0);
      // Skipping the callback saves the work of filling rows that libpng would ignore; the buffer
      // then still holds an earlier row. The write below must happen regardless, because libpng
      // counts the rows to know where a pass ends.
      if (in_pass) make_row(y, row.data());
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

void write_jpeg(const std::filesystem::path& path, const TestPicture& picture, JpegOptions options) {
  auto file = open_for(path, "wb");
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  // Set after jpeg_std_error, which fills in all handlers, including one for errors that ends the
  // process.
  errors.error_exit = throw_jpeg_error;
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file.get());
  info.image_width = picture.width;
  info.image_height = picture.height;
  info.input_components = picture.channels;
  info.in_color_space = picture.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Needs in_color_space to be set and resets the other parameters, so quality, sampling and scans
  // must follow it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, TRUE);
  if (picture.channels == 3) {
    // Luma at 2 x 2 against chroma at 1 x 1 halves the chroma in both directions. The 1 has to be
    // set explicitly, as the default for colour is 2. Grey has no chroma to reduce.
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = options.subsample ? 2 : 1;
  }
  if (options.progressive) jpeg_simple_progression(&info);
  // Declared outside the branch because libjpeg keeps only a pointer to the script and uses it
  // until compression has finished.
  std::vector<jpeg_scan_info> scans;
  if (options.scan_per_coefficient) {
    // A progressive file must send DC before any AC of a component. The zeroed fields select
    // coefficient 0 at full precision, for all components together.
    jpeg_scan_info dc{};
    dc.comps_in_scan = info.num_components;
    for (int c = 0; c < info.num_components; ++c) dc.component_index[c] = c;
    scans.push_back(dc);
    for (int c = 0; c < info.num_components; ++c) {
      for (int k = 1; k < DCTSIZE2; ++k) {
        // The first pass sends the coefficient without its two lowest bits, and the next two add
        // one bit each. A magnitude of 13 goes out as 3, then 0, then 1. Ah names the Al of the
        // pass before, so the pairs are 0/2, 2/1 and 1/0. Three components make 1 + 3 x 63 x 3 =
        // 568 scans.
        for (int low_bit : {2, 1, 0}) {
          jpeg_scan_info ac{};
          ac.comps_in_scan = 1;
          ac.component_index[0] = c;
          ac.Ss = ac.Se = k;
          ac.Ah = low_bit == 2 ? 0 : low_bit + 1;
          ac.Al = low_bit;
          scans.push_back(ac);
        }
      }
    }
    // Replaces any script set by jpeg_simple_progression and makes the file progressive by itself,
    // whatever options.progressive says.
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  const std::vector<std::uint8_t> bytes = to_bytes(picture);
  const std::size_t stride = std::size_t(picture.width) * picture.channels;
  // jpeg_write_scanlines advances next_scanline, which both selects the row and ends the loop.
  while (info.next_scanline < info.image_height) {
    // The libjpeg interface takes rows that are not const, though the compressor only reads them.
    JSAMPROW row = const_cast<JSAMPLE*>(bytes.data() + stride * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
}

void write_webp(const std::filesystem::path& path, const TestPicture& picture, bool lossless) {
  const std::vector<std::uint8_t> bytes = to_bytes(picture);
  WebPConfig config;
  WebPPicture frame;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&frame)) throw std::runtime_error("libwebp version mismatch");
  config.lossless = lossless;
  config.quality = 90;
  config.exact = 1;  // keep the colour of transparent pixels as given
  // Must be set before the import, which converts the pixels to ARGB or to YUV according to it;
  // lossless coding works on ARGB.
  frame.use_argb = lossless;
  frame.width = static_cast<int>(picture.width);
  frame.height = static_cast<int>(picture.height);
  const int stride = static_cast<int>(picture.width) * picture.channels;
  // Any count other than 4 is read as RGB, so the picture must have 3 or 4 channels.
  const int imported = picture.channels == 4 ? WebPPictureImportRGBA(&frame, bytes.data(), stride)
                                             : WebPPictureImportRGB(&frame, bytes.data(), stride);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  frame.writer = WebPMemoryWrite;
  frame.custom_ptr = &writer;
  // The encoder writes to memory first, so a failed encoding leaves no file behind.
  const bool encoded = imported && WebPEncode(&config, &frame);
  WebPPictureFree(&frame);
  // Has to come before the writer is cleared, which frees the memory the string is copied from.
  if (encoded) write_bytes(path, std::string(reinterpret_cast<const char*>(writer.mem), writer.size));
  WebPMemoryWriterClear(&writer);
  if (!encoded) throw std::runtime_error("WebP encoding failed");
}

// A file that cannot be opened gives an empty string, not an exception.
std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  auto file = open_for(path, "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
}

// The marker walk supplies jfif and baseline; everything else comes from libjpeg, including the
// decoded pixels.
JpegFacts read_jpeg_facts(const std::filesystem::path& path) {
  JpegFacts facts;
  const std::string bytes = read_bytes(path);

  // Markers up to the first scan: which frame type, and whether APP0 JFIF comes first.
  std::size_t at = 2;
  bool first_segment = true;
  // Needs four bytes for the marker and its length, and stops at anything that does not start with
  // 0xFF.
  while (at + 4 <= bytes.size() && static_cast<std::uint8_t>(bytes[at]) == 0xFF) {
    const auto marker = static_cast<std::uint8_t>(bytes[at + 1]);
    const std::size_t length =
        (static_cast<std::uint8_t>(bytes[at + 2]) << 8) | static_cast<std::uint8_t>(bytes[at + 3]);
    // The explicit lengths of 5 bring the zero byte after JFIF into the comparison; a plain
    // literal would end before it.
    if (first_segment) facts.jfif = marker == 0xE0 && bytes.compare(at + 4, 5, std::string("JFIF\0", 5)) == 0;
    first_segment = false;
    if (marker == 0xC0) facts.baseline = true;
    // Entropy-coded data follows the scan header and has no segment lengths to step by.
    if (marker == 0xDA) break;
    // The length counts its own two bytes but not the marker: a JFIF segment of length 16 at
    // offset 2 leads to offset 20.
    at += 2 + length;
  }

  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  errors.error_exit = throw_jpeg_error;
  jpeg_create_decompress(&info);
  // libjpeg reads straight from bytes without copying, so the string must live until decoding
  // ends.
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  facts.width = info.image_width;
  facts.height = info.image_height;
  facts.components = info.num_components;
  facts.ycbcr = info.jpeg_color_space == JCS_YCbCr;
  facts.progressive = info.progressive_mode;
  facts.arithmetic = info.arith_code;
  for (int c = 0; c < info.num_components; ++c) {
    facts.sampling.emplace_back(info.comp_info[c].h_samp_factor, info.comp_info[c].v_samp_factor);
  }
  // Slots that the file did not define are null and are left out, so positions in the result match
  // table numbers only when no lower slot is empty.
  for (JQUANT_TBL* table : info.quant_tbl_ptrs) {
    if (table) facts.quant_tables.emplace_back(table->quantval, table->quantval + DCTSIZE2);
  }
  for (JHUFF_TBL* table : info.dc_huff_tbl_ptrs) {
    // bits[0] is unused in libjpeg; entries 1 to 16 count the codes of that length.
    if (table) facts.dc_huffman_bits.emplace_back(table->bits + 1, table->bits + 17);
  }
  for (JHUFF_TBL* table : info.ac_huff_tbl_ptrs) {
    if (table) facts.ac_huffman_bits.emplace_back(table->bits + 1, table->bits + 17);
  }
  // Takes effect only between reading the header and starting the decompression.
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  // The output dimensions are valid only once decompression has started, so the buffer is sized
  // here.
  const std::size_t stride = std::size_t(info.output_width) * info.output_components;
  facts.pixels.resize(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = facts.pixels.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  // Frees the tables that info points to; the facts hold copies.
  jpeg_destroy_decompress(&info);
  return facts;
}

}  // namespace shelvora
