#include "app/host/bridge/standard_streams.h"

namespace shelvora {

// Linux never translates line ends.
void use_binary_standard_streams() {}

}  // namespace shelvora
