#pragma once
// Which catalogued files the scan lists as archives: by the name's ending, any case.

#include <string_view>

namespace shelvora {

// zip, 7z, rar, tar, tar.gz/tgz, tar.bz2/tbz2, tar.xz/txz, tar.zst, iso and cab.
// Documents and packages that are archives inside (docx, odt, epub, jar, apk and
// the like) are not: their entries are parts of one file, not files of their own.
bool is_listed_archive(std::string_view filename);

}  // namespace shelvora
