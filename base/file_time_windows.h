#pragma once
// Windows file times (100 ns steps since 1601) as the catalogue keeps them.

#include <windows.h>

#include <cstdint>

namespace shelvora {

// Whole seconds since 1970, fractions cut off; 0 before 1970.
inline std::int64_t unix_seconds(FILETIME time) {
  constexpr std::uint64_t kTicksPerSecond = 10'000'000;
  constexpr std::uint64_t k1970 = 116'444'736'000'000'000;  // 1970-01-01 in ticks since 1601
  const std::uint64_t ticks = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return ticks < k1970 ? 0 : static_cast<std::int64_t>((ticks - k1970) / kTicksPerSecond);
}

}  // namespace shelvora
