#include "app/jobs/thumbnails/encode_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace shelvora {

namespace {

constexpr int kQuality = 75;

EncoderInput convert(const Picture& picture, int keep) {
  EncoderInput input{picture.size, keep, {}};
  const std::size_t pixels = std::size_t(picture.size.width) * picture.size.height;
  input.samples.resize(pixels * keep);
  const std::uint16_t* in = picture.samples.data();
  std::uint8_t* out = input.samples.data();
  for (std::size_t p = 0; p < pixels; ++p, in += picture.channels, out += keep) {
    for (int c = 0; c < keep; ++c) {
      out[c] = picture.bits == 16 ? static_cast<std::uint8_t>((in[c] * 255u + 32767u) / 65535u)
                                  : static_cast<std::uint8_t>(in[c]);
    }
  }
  return input;
}

struct ErrorHandler {
  jpeg_error_mgr base;  // first, so libjpeg's pointer to it is a pointer to us
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr info) {
  auto* handler = reinterpret_cast<ErrorHandler*>(info->err);
  info->err->format_message(info, handler->message);
  std::longjmp(handler->jump, 1);
}

void on_message(j_common_ptr, int) {}

// A destination that appends to a vector owned by the caller.
struct VectorDestination {
  jpeg_destination_mgr base;  // first, so libjpeg's pointer to it is a pointer to us
  std::vector<std::uint8_t>* bytes;
};

void start_output(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  dest->bytes->resize(1 << 15);
  dest->base.next_output_byte = dest->bytes->data();
  dest->base.free_in_buffer = dest->bytes->size();
}

boolean grow_output(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  const std::size_t used = dest->bytes->size();
  dest->bytes->resize(used * 2);
  dest->base.next_output_byte = dest->bytes->data() + used;
  dest->base.free_in_buffer = dest->bytes->size() - used;
  return TRUE;
}

void end_output(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  dest->bytes->resize(dest->bytes->size() - dest->base.free_in_buffer);
}

struct Compressor {
  jpeg_compress_struct info{};
  ErrorHandler errors{};
  VectorDestination destination{};
  bool created = false;
  ~Compressor() {
    if (created) jpeg_destroy_compress(&info);
  }
};

// The part that libjpeg may jump out of. Only trivially destructible locals here.
bool run_encoder(Compressor& c, const EncoderInput& input, std::vector<std::uint8_t>& bytes, std::string& failure) {
  jpeg_compress_struct& info = c.info;
  info.err = jpeg_std_error(&c.errors.base);
  c.errors.base.error_exit = on_error;
  c.errors.base.emit_message = on_message;
  if (setjmp(c.errors.jump)) {
    failure = c.errors.message;
    return false;
  }
  jpeg_create_compress(&info);
  c.created = true;
  c.destination.base.init_destination = start_output;
  c.destination.base.empty_output_buffer = grow_output;
  c.destination.base.term_destination = end_output;
  c.destination.bytes = &bytes;
  info.dest = &c.destination.base;

  info.image_width = input.size.width;
  info.image_height = input.size.height;
  info.input_components = input.channels;
  info.in_color_space = input.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);                 // YCbCr or grey, JFIF header, standard Huffman tables
  jpeg_set_quality(&info, kQuality, TRUE);  // Annex K tables scaled to 50 %, capped at 255
  info.optimize_coding = FALSE;
  info.arith_code = FALSE;
  info.dct_method = JDCT_ISLOW;
  for (int i = 0; i < info.num_components; ++i) {
    info.comp_info[i].h_samp_factor = 1;
    info.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = std::size_t(input.size.width) * input.channels;
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type is not const, but the encoder only reads the rows.
    JSAMPROW row = const_cast<JSAMPLE*>(input.samples.data() + stride * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

EncoderInput to_encoder_input(const Picture& picture) { return convert(picture, picture.channels >= 3 ? 3 : 1); }

Result<std::vector<std::uint8_t>> encode_thumbnail_jpeg(const Picture& picture) {
  const EncoderInput input = to_encoder_input(picture);
  std::vector<std::uint8_t> bytes;
  std::string failure;
  Compressor compressor;
  if (!run_encoder(compressor, input, bytes, failure)) return fail(failure);
  return bytes;
}

}  // namespace shelvora
