#pragma once

#include <string>
#include <string_view>

namespace shelvora {

// RFC 4648 Base64 with the standard alphabet and '=' padding, no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace shelvora
