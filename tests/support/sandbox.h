#pragma once
// A temporary folder for one test, removed (with everything in it) when the test ends.
// APPDATA points into it while the sandbox lives, so the catalogue lands there.

#include <filesystem>
#include <optional>
#include <string>

namespace shelvora {

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // The folder APPDATA names; the catalogue is appdata()/Shelvora/data/archive.db.
  std::filesystem::path appdata() const { return dir_ / "appdata"; }
  std::filesystem::path database_path() const { return appdata() / "Shelvora" / "data" / "archive.db"; }
  std::filesystem::path thumbnails_dir() const {
    return appdata() / "Shelvora" / "data" / "cache" / "thumbnails" / "images";
  }

  // Writes a file (creating parent folders) and returns its path.
  std::filesystem::path write_file(const std::filesystem::path& relative, const std::string& content);

 private:
  std::filesystem::path dir_;
  std::optional<std::filesystem::path> saved_appdata_;
};

}  // namespace shelvora
