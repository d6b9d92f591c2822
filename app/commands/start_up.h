#pragma once
// What a host does once as it starts, before the page's first command.

namespace shelvora {

// Builds the search index of an existing catalogue on a thread of its own, so that
// the page's first search finds it ready. Creates nothing when there is no catalogue
// yet; returns at once.
void prepare_catalogue_at_start();

}  // namespace shelvora
