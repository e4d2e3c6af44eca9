// The backup kit's own data file: its settings, the keys registered for information, and the log
// of what each backup and restore did. One data file of the storage engine (one layout): every
// record has a kind ('S' the settings, 'K' a registered key, 'L' a log line) and a number within
// its kind. Internal to the backup kit; every call opens and closes the file on the calling
// thread, so any thread may use it (the caller keeps two from writing at once).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/storage/filedef.h"

namespace tarnuvo::backup {

enum class StartMode : uint8_t { Off = 0, Daily = 1, Always = 2 };

struct Settings {
  StartMode at_start = StartMode::Off;
  bool at_end = false;
  bool smart_exit = true;  // skip the end backup while nothing changed
  int keep = 10;           // archives kept; older ones are deleted after a backup
};

struct LogLine {
  int32_t date = 0;  // day number
  int32_t time = 0;  // time number
  std::string archive;
  double size = 0;  // bytes
  std::string result;
};

struct RegisteredKey {
  std::string file;
  std::string key;
  int number = 0;
};

class Store {
 public:
  // `path` is the data file's path ("./DataBackup.isam"); its physical name is the file name
  // without ".isam".
  explicit Store(std::string path = {});

  const std::string& path() const { return path_; }
  bool configured() const { return !path_.empty(); }

  // Opens the file, creating it (or re-creating it when it holds another layout). Reads the
  // settings; defaults when there is no settings record. False with error() set on failure.
  bool load(Settings& out);
  bool save(const Settings& settings);
  // Replaces the registered keys.
  bool save_keys(const std::vector<RegisteredKey>& keys);
  bool read_keys(std::vector<RegisteredKey>& out);
  bool append(const LogLine& line);
  // Every log line, oldest first.
  bool read_log(std::vector<LogLine>& out);
  const std::string& error() const { return error_; }

  static storage::FileDef definition(const std::string& physical_name);

 private:
  std::string path_;
  std::string error_;
};

}  // namespace tarnuvo::backup
