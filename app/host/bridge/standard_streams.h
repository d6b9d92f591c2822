#pragma once
// The bridge's standard input and output carry UTF-8 JSON lines byte for byte.

namespace shelvora {

// Puts both streams in binary mode where the C library would translate line ends.
void use_binary_standard_streams();

}  // namespace shelvora
