#include <windows.h>

#include <utility>
#include <vector>

#include "app/jobs/walk.h"
#include "app/jobs/walked_file.h"
#include "base/disk_path.h"
#include "base/file_time_windows.h"
#include "base/wide_text_windows.h"

namespace shelvora {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string last_component(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && is_separator(path[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && !is_separator(path[start - 1]) && path[start - 1] != ':') --start;
  return path.substr(start, end - start);
}

// A link or junction below the root: a reparse point that stands for another name.
bool is_name_surrogate(const WIN32_FIND_DATAW& found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(found.dwReserved0);
}

// UTF-16 that is not valid Unicode: an unpaired surrogate.
bool is_valid_unicode(std::wstring_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

struct Item {
  std::wstring name;
  bool folder = false;
  std::uint64_t size_bytes = 0;
  std::int64_t modified_at = 0;
};

// The files and subfolders of a folder given in its \\?\ form, in the order the
// system lists them; nothing when it cannot be listed.
std::vector<Item> list_folder(const std::wstring& folder) {
  std::vector<Item> items;
  std::wstring pattern = folder;
  if (!pattern.ends_with(L'\\')) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return items;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L".." || name.empty() || is_name_surrogate(found) || !is_valid_unicode(name)) {
      continue;
    }
    Item item;
    item.name = name;
    item.folder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    item.size_bytes = (std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    item.modified_at = unix_seconds(found.ftLastWriteTime);
    items.push_back(std::move(item));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return items;
}

// Folders listed through their \\?\ form, made once for the root and then only
// joined with the names found, never normalised again: the system's normalisation
// would take a folder named CON for the device and cut the trailing dot or space
// from "name." and "name ".
class FindFileLister {
 public:
  struct Listing {
    std::vector<Item> items;
    std::size_t wide_path_length = 0;  // of the folder's \\?\ path with its closing separator
  };
  FindFileLister(std::wstring wide_root, const std::atomic<bool>* stop_requested)
      : wide_path_(std::move(wide_root)), stop_requested_(stop_requested) {}

  std::optional<Listing> list_root() { return listed(); }
  std::optional<Listing> list_subfolder(Listing& parent, std::size_t item) {
    wide_path_.resize(parent.wide_path_length);
    wide_path_ += parent.items[item].name;
    return listed();
  }
  std::size_t item_count(const Listing& folder) const { return folder.items.size(); }
  WalkedItem item(const Listing& folder, std::size_t index) {
    const Item& item = folder.items[index];
    name_ = utf8_from_wide(item.name);
    return WalkedItem{name_, item.folder, item.size_bytes, item.modified_at};
  }
  void leave(Listing& folder) { folder.items = std::vector<Item>(); }

 private:
  std::optional<Listing> listed() {
    if (stop_requested_ && stop_requested_->load()) return std::nullopt;
    std::vector<Item> items = list_folder(wide_path_);
    if (!wide_path_.ends_with(L'\\')) wide_path_ += L'\\';
    return Listing{std::move(items), wide_path_.size()};
  }

  std::wstring wide_path_;
  std::string name_;
  const std::atomic<bool>* stop_requested_;
};

}  // namespace

WalkResult collect_files(const std::string& root, const std::atomic<bool>* stop_requested) {
  WalkResult out;
  const std::optional<DiskEntry> found = look_up_disk_path(root);
  if (!found) return out;
  if (found->kind == DiskEntry::Kind::folder) {
    const std::wstring wide_root = extended_length_path(root);
    if (wide_root.empty()) return out;
    FindFileLister lister(wide_root, stop_requested);
    // Joined with a backslash even after a root written with '/', as the search's folder rule expects.
    out.stopped = !walk_depth_first(lister, root, '\\', out.files);
  } else if (found->kind == DiskEntry::Kind::file) {
    const std::string name = last_component(root);
    if (!name.empty()) add_walked_file(out.files, root, name, found->size_bytes, found->modified_at);
  }
  return out;
}

}  // namespace shelvora
