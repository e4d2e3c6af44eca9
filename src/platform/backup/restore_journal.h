// The journal of a restore under way (kRestoreJournal in the data folder): what a restore records
// before its first rename, written whole or not at all, and read back at the next start, refused
// when it cannot be trusted. Internal to the backup kit.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarnuvo::backup::detail {

// What a restore under way records before its first rename: the archive restored (for the
// message), the archive of the files it replaces, the scratch folder the new files come from, and
// each file moved (its physical name, and whether it existed before).
struct Journal {
  std::string archive, before, scratch;
  struct Move {
    std::string name;
    bool existed = true;
    // The new file (a rename keeps it): moved when the data file is it, still to move when the
    // scratch file is, lost when neither is.
    dev_t dev = 0;
    ino_t ino = 0;
  };
  std::vector<Move> moves;
};

// Written whole or not at all (a flushed temporary file renamed into place; the temporary file
// stays locked while it is written, so that a clean-up leaves it alone).
bool write_journal(const Journal& j, std::string& error);
void remove_journal();

// The journal's temporary file.
bool is_journal_temp_name(const std::string& name);

// What is in the data folder's journal. Refused: there is one, but it is cut short, damaged or
// names something outside what a restore of this program touches; nothing may be done by it.
enum class JournalState { None, Valid, Refused };

JournalState read_journal(Journal& j, const std::vector<std::string>& registered, std::string& why);

}  // namespace tarnuvo::backup::detail
