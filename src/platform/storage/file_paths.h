// Paths of a data file and its companions: the database, SQLite's journals beside it, and the
// exclusive-open lock file. Internal to the storage engine.
#pragma once

#include <string>

namespace tarnuvo::storage::paths {

// The absolute path of `path`: its folder made canonical, its name kept. kPathNotFound when the
// folder does not exist.
int absolute(const std::string& path, std::string& out, std::string& error);
// kNoError when `abs` is a file; kFileNotFound when missing; kDriverError for a folder.
int must_exist(const std::string& abs, std::string& error);

inline std::string lock_of(const std::string& abs) { return abs + ".lck"; }
inline std::string journal_of(const std::string& abs) { return abs + "-journal"; }

// The engine's error code for an errno value.
int errno_code(int e);
// Deletes the file if it is there. Answers an error code with `error` set.
int remove_if_present(const std::string& file, std::string& error);
// Deletes the database's rollback (and any stray WAL) journal.
int remove_journals(const std::string& abs, std::string& error);

}  // namespace tarnuvo::storage::paths
