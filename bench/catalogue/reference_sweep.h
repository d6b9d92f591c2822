#pragma once
// The sweep as it was before its flags were committed in batches, kept as the
// benchmark's "before": one SELECT over every present row, stepped while each row
// whose file is gone gets its own autocommit UPDATE, so every flag is a commit.

#include <cstdint>

#include "database/connection.h"

namespace shelvora {

namespace bench {

struct ReferenceSweepOutcome {
  std::int64_t visited = 0;  // present rows read
  std::int64_t flagged = 0;  // rows set to deleted = 1
  bool stopped_early = false;
};

// Stops after max_flagged flags (0: no limit), so the slow cases can be measured on
// a sample and extrapolated.
Result<ReferenceSweepOutcome> sweep_autocommit_reference(CatalogueConnection& db, std::int64_t max_flagged);

}  // namespace bench

}  // namespace shelvora
