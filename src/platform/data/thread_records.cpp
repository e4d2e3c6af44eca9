/*
 * Snapshots the record buffer (record_size bytes) and the file cursor of each thread manager on
 * construction, then writes them back once, on Restore() or destruction, except for kept managers.
 */
#include "platform/data/thread_records.h"

#include <algorithm>
#include <cstring>

namespace tarnuvo::data {

ThreadRecords::ThreadRecords() {
  for (FileManager* m : FileManager::thread_managers()) {
    const unsigned char* b = m->buffer();
    saved_.push_back(
        Saved{m, std::vector<unsigned char>(b, b + m->def().record_size), m->file().cursor()});
  }
}

ThreadRecords::~ThreadRecords() { Restore(); }

void ThreadRecords::Keep(const FileManager& file) {
  for (Saved& s : saved_)
    if (s.manager == &file) s.kept = true;
}

void ThreadRecords::Restore() {
  if (restored_) return;
  restored_ = true;
  const std::vector<FileManager*>& alive = FileManager::thread_managers();
  for (const Saved& s : saved_) {
    // A manager no longer listed by thread_managers() is skipped rather than written through its
    // saved pointer.
    if (s.kept || std::find(alive.begin(), alive.end(), s.manager) == alive.end()) continue;
    std::memcpy(s.manager->buffer(), s.record.data(), s.record.size());
    s.manager->file().set_cursor(s.cursor);
  }
}

}  // namespace tarnuvo::data
