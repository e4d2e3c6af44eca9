// A fresh folder under the system's temporary folder for a test, removed with everything in it
// when the TempFolder goes: tests leave nothing behind in the temporary folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarnuvo::test_support {

class TempFolder {
 public:
  // "<temp>/<prefix>-XXXXXX", made with mkdtemp (a name nobody else holds). Empty when it
  // could not be made (the test then fails on its first file).
  explicit TempFolder(std::string_view prefix = "tarnuvo-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;  // a folder already gone is what we want
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A folder that lasts until the test program ends, then is removed: for helpers that hand out
// a path rather than an owner.
inline std::string folder_until_exit(std::string_view prefix) {
  static std::vector<std::unique_ptr<TempFolder>> made;
  made.push_back(std::make_unique<TempFolder>(prefix));
  return made.back()->str();
}

}  // namespace tarnuvo::test_support
