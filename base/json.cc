#include "base/json.h"

namespace shelvora {

namespace {

// Bytes that JSON text carries as they are: printable ASCII but the quote and
// the backslash. Everything else (escapes, UTF-8, bytes that are not UTF-8) is
// left to the library.
bool plain(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || byte == '"' || byte == '\\') return false;
  }
  return true;
}

void write_string(const std::string& text, std::string& out) {
  if (!plain(text)) {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// The library's own writer looks at every byte of every string on its way out,
// which costs tens of milliseconds for the megabytes of thumbnails a search
// answer carries; plain strings are copied whole here instead. Numbers and any
// string with something to escape or replace go through the library, so the
// text is the same byte for byte.
void write(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        write_string(key, out);
        out += ':';
        write(member, out);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        write(element, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::string: write_string(value.get_ref<const std::string&>(), out); return;
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
    case Json::value_t::binary:
    case Json::value_t::discarded: out += value.dump(-1, ' ', false, Json::error_handler_t::replace); return;
  }
}

}  // namespace

std::string json_text(const Json& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace shelvora
