#include "app/commands/start_up.h"

#include <thread>

#include "database/connection.h"
#include "database/search_index/indexed_file_search.h"

namespace shelvora {

void prepare_catalogue_at_start() {
  // Off the host's thread: opening waits while another process holds the file's lock.
  std::thread([] {
    if (auto db = open_existing_catalogue()) prepare_file_search_index(*db);
  }).detach();
}

}  // namespace shelvora
