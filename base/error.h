#pragma once
// Errors as values: every operation that can fail returns its result or one Error
// whose text is what the user finally sees. No layer rewrites the text on the way.

#include <expected>
#include <string>

namespace shelvora {

struct Error {
  std::string text;
};

template <class T>
using Result = std::expected<T, Error>;

using Status = Result<void>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

}  // namespace shelvora
