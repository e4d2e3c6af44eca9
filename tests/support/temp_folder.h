// A fresh folder under the system's temporary folder for a test, removed with everything in it
// when the TempFolder goes: tests leave nothing behind in the temporary folder.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarnuvo::test_support {

class TempFolder {
 public:
  // "<temp>/<prefix>-XXXXXX", made with mkdtemp (a name nobody else holds); a "/" in the prefix
  // (a parameterised suite's name) becomes "_", so the folder is always directly under <temp>.
  // Throws, naming the path and the error, when it cannot be made: the test fails at once
  // rather than going on with no folder, which would be the current one.
  explicit TempFolder(std::string_view prefix = "tarnuvo-test") {
    std::string name(prefix);
    for (char& c : name)
      if (c == '/') c = '_';
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        (std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make the temporary folder " + pattern + ": " +
                               std::strerror(errno));
    }
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;  // a folder already gone is what we want
    std::filesystem::remove_all(path_, ignored);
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
