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

// What lies at a data file's path before the driver sees it (never blocks, never changes it):
//   kFileNotFound   nothing, or a file of zero length: the one case a data file may be created
//   kAccessDenied   a file this process may not read (its permissions)
//   kDriverError    a folder, a pipe or a device: not a data file
//   kNoError        a readable file with content, for the driver to judge
// `error` names the file and the reason.
int probe(const std::string& abs, std::string& error);

// Writes `bytes` as a new file and gives it the name `abs` only when no file has that name
// (kFileExists otherwise); synced to disk, file and folder. A failure leaves nothing behind.
int link_new_file(const std::string& abs, const std::string& bytes, std::string& error);

inline std::string lock_of(const std::string& abs) { return abs + ".lck"; }
inline std::string journal_of(const std::string& abs) { return abs + "-journal"; }

// The engine's error code for an errno value.
int errno_code(int e);
// Deletes the file if it is there. Answers an error code with `error` set.
int remove_if_present(const std::string& file, std::string& error);
// Deletes the database's rollback (and any stray WAL) journal.
int remove_journals(const std::string& abs, std::string& error);

}  // namespace tarnuvo::storage::paths
