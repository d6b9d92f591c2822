#pragma once
// The character the walk puts between a folder and each item in it: '/' on Linux,
// '\' on Windows (set by the build). The file search's folder rule and the search
// index's folder tree split paths at it; no file name holds it.

namespace shelvora {

inline constexpr char kPathSeparator = static_cast<char>(SHELVORA_PATH_SEPARATOR);

}  // namespace shelvora
