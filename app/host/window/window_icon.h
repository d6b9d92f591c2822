#pragma once

namespace shelvora {
// Shelvora's icon on every window of the program, from the PNG renderings
// embedded at build time: the window shows it also when run from the build tree,
// where no icon theme knows it. Call once, after GTK is initialised.

void set_default_window_icon();

}  // namespace shelvora
