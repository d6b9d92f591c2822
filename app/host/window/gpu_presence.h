#pragma once
// Whether the machine has a GPU the window could draw with.

#include <filesystem>

namespace shelvora {

// True when the folder holds a DRM render node (renderD128, ...). Without one,
// GL can only be emulated on the CPU (Mesa's llvmpipe), where WebKit's
// composited drawing costs far more than its plain software drawing: each frame
// of the results took about 80 ms instead of 25 on a 2-core machine.
bool has_render_node(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace shelvora
