#pragma once
// What a window host does once as it starts, while its page loads. (The headless
// bridge leaves it to its first command: a script's commands come at once, and a
// scan started at once would share the cores with the build.)

namespace shelvora {

// Builds the search index of an existing catalogue on a thread of its own, so that
// the page's first search finds it ready. Creates nothing when there is no catalogue
// yet; returns at once.
void prepare_catalogue_at_start();

}  // namespace shelvora
