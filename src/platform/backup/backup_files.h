// What the parts of the backup kit share: the names of archives and data files, syncs, and the
// scratch folder a backup or a restore works in. Internal to the backup kit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnuvo::backup::detail {

bool all_digits(std::string_view s);
bool starts_with(std::string_view s, std::string_view prefix);
// A name without a folder in it.
bool is_plain_name(const std::string& name);
// "<name>.zip", not hidden.
bool is_archive_name(const std::string& name);
bool sync_path(const std::string& path, bool directory);
// The data file of a physical name in the data folder.
std::string data_file(const std::string& physical_name);
// "a, b, c".
std::string join(const std::vector<std::string>& items);

// A scratch folder removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir() = default;
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // Makes a new one in `parent`, locked while in use; false with `error` when it cannot.
  bool make(const std::string& parent, std::string& error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace tarnuvo::backup::detail
