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

// Depth first, a subfolder walked as soon as it is met, on a stack of our own so
// that any depth is walked. Each folder is listed through its \\?\ form, made once
// for the root and then only joined with the names found, never normalised again:
// the system's normalisation would take a folder named CON for the device and cut
// the trailing dot or space from "name." and "name ". False when a stop request
// ended it.
bool walk_tree(std::string path, const std::atomic<bool>* stop_requested, WalkResult& out) {
  std::wstring wide_path = extended_length_path(path);
  if (wide_path.empty()) return true;
  struct Walking {
    std::vector<Item> items;
    std::size_t next_item = 0;
    std::size_t path_length = 0;  // of the folder's path with its closing separator
    std::size_t wide_path_length = 0;  // the same for its \\?\ form
  };
  std::vector<Walking> walking;
  auto enter = [&] {
    if (stop_requested && stop_requested->load()) return false;
    std::vector<Item> items = list_folder(wide_path);
    // Joined with a backslash even after a root written with '/', as the search's folder rule expects.
    if (path.empty() || path.back() != '\\') path += '\\';
    if (!wide_path.ends_with(L'\\')) wide_path += L'\\';
    walking.push_back(Walking{std::move(items), 0, path.size(), wide_path.size()});
    return true;
  };
  if (!enter()) return false;
  while (!walking.empty()) {
    Walking& top = walking.back();
    if (top.next_item == top.items.size()) {
      walking.pop_back();
      continue;
    }
    const Item& item = top.items[top.next_item++];
    const std::string name = utf8_from_wide(item.name);
    path.resize(top.path_length);
    path += name;
    if (!item.folder) {
      add_walked_file(out.files, path, name, item.size_bytes, item.modified_at);
      continue;
    }
    wide_path.resize(top.wide_path_length);
    wide_path += item.name;
    if (!enter()) return false;
  }
  return true;
}

}  // namespace

// One thread lists on Windows: the helpers and the descriptor bound belong to the
// Linux walk.
WalkResult collect_files_with_helpers(const std::string& root, const std::atomic<bool>* stop_requested, unsigned,
                                      std::size_t) {
  WalkResult out;
  const std::optional<DiskEntry> found = look_up_disk_path(root);
  if (!found) return out;
  if (found->kind == DiskEntry::Kind::folder) {
    out.stopped = !walk_tree(root, stop_requested, out);
  } else if (found->kind == DiskEntry::Kind::file) {
    const std::string name = last_component(root);
    if (!name.empty()) add_walked_file(out.files, root, name, found->size_bytes, found->modified_at);
  }
  return out;
}

}  // namespace shelvora
