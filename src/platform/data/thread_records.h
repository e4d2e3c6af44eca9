// What a caller on this thread relies on in its files: every record buffer, BLOB value, reading
// position and current record of the thread's file managers.
//
// A window called on its caller's thread (a lookup and whatever it opens) shares those with the
// caller: its lists re-point them as they read. Taking a ThreadRecords when such a window opens
// and letting it go when the window closes puts everything back, so the caller's next write lands
// on its own record with its own values. Files kept with Keep() are left as the window leaves
// them (a lookup's chosen record).
//
// Belongs to one thread; managers destroyed meanwhile are skipped.
#pragma once

#include <memory>
#include <vector>

#include "platform/data/file_manager.h"

namespace tarnuvo::data {

class ThreadRecords {
 public:
  ThreadRecords();
  ~ThreadRecords();
  ThreadRecords(const ThreadRecords&) = delete;
  ThreadRecords& operator=(const ThreadRecords&) = delete;

  // `file` keeps what it holds when the records are put back.
  void Keep(const FileManager& file);
  // Puts everything back now (but the kept files); nothing more happens when the object goes.
  void Restore();

 private:
  struct Saved {
    FileManager* manager;
    std::vector<unsigned char> record;
    storage::File::Cursor cursor;
    bool kept = false;
  };
  std::vector<Saved> saved_;
  bool restored_ = false;
};

}  // namespace tarnuvo::data
