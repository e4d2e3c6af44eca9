/*
 * Writes, checks and removes the restore journal: a text file of tab-separated lines naming the
 * restored archive, the archive of the replaced files and the scratch folder, then one line per
 * move with the file's name, whether it existed before, and the new file's device and inode.
 * journal_end_line builds the closing line both when writing and when checking, so the two sides
 * always agree on its form. write_journal replaces the journal only by renaming a complete, synced
 * temporary file over it. read_journal answers None when there is no journal, Refused with a
 * reason when any line, name or folder fails its checks, and Valid with the journal filled in.
 */
#include "platform/backup/restore_journal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/backup/backup_files.h"
#include "platform/backup/backup_manager.h"

namespace tarnuvo::backup {

// The end line holds the count of lines beginning with "move\t" and the hash as 16 zero-padded hex
// digits, so two move lines give "end\t2\t" and then the digits; a "move\t" inside a field is not
// counted, since only a match at the start or right after a newline is.
std::string journal_end_line(std::string_view lines) {
  // FNV-1a: catches a journal cut short or changed by accident, which is all it is for.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : lines) hash = (hash ^ c) * 1099511628211ull;
  size_t moves = 0;
  for (size_t at = 0; (at = lines.find("move\t", at)) != std::string_view::npos; at += 5)
    if (at == 0 || lines[at - 1] == '\n') ++moves;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "end\t" + std::to_string(moves) + "\t" + hex + "\n";
}

namespace detail {
namespace {

// Newlines, carriage returns and tabs become '?', so no value can add a line or a field to the
// journal.
std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = '?';
  return s;
}

// The journal's lines but its last, as written.
std::string journal_lines(const Journal& j) {
  std::string text = "archive\t" + one_line(j.archive) + "\nbefore\t" + one_line(j.before) +
                     "\nscratch\t" + one_line(j.scratch) + "\n";
  for (const auto& m : j.moves)
    text += "move\t" + one_line(m.name) + "\t" + (m.existed ? "1" : "0") + "\t" +
            std::to_string(m.dev) + "\t" + std::to_string(m.ino) + "\n";
  return text;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> parts;
  for (size_t p = 0;;) {
    size_t tab = line.find('\t', p);
    parts.push_back(line.substr(p, tab == std::string::npos ? std::string::npos : tab - p));
    if (tab == std::string::npos) return parts;
    p = tab + 1;
  }
}

// `head` and the six characters mkstemp and mkdtemp put in a name of their making.
bool is_temp_name(const std::string& name, const std::string& head) {
  return name.size() == head.size() + 6 && starts_with(name, head) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head.size()), name.end(),
                     [](unsigned char c) { return std::isalnum(c); });
}

// A scratch folder of the program's own making.
bool is_scratch_name(const std::string& path) {
  // The whole path is compared, so the scratch folder must lie directly in Folder() and carry a
  // .work- name with the six temporary characters.
  return is_temp_name(path, BackupManager::Folder() + "/.work-");
}

}  // namespace

bool write_journal(const Journal& j, std::string& error) {
  std::string text = journal_lines(j);
  text += journal_end_line(text);
  std::string temp = std::string("./") + kRestoreJournal + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot write ") + kRestoreJournal + ": " + std::strerror(errno);
    return false;
  }
  ::flock(fd, LOCK_EX | LOCK_NB);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
  // The rename comes only after the whole text is written and synced, so kRestoreJournal names
  // either the earlier journal or the complete new one.
  ok = ok && ::rename(temp.c_str(), kRestoreJournal) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    error = std::string("cannot write ") + kRestoreJournal + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return sync_path(".", true);
}

void remove_journal() {
  ::unlink(kRestoreJournal);
  sync_path(".", true);
}

bool is_journal_temp_name(const std::string& name) {
  return is_temp_name(name, std::string(kRestoreJournal) + ".");
}

JournalState read_journal(Journal& j, const std::vector<std::string>& registered,
                          std::string& why) {
  struct stat st {};
  // lstat is used so that a link in the journal's place counts as a journal; the O_NOFOLLOW open
  // below then fails and the journal is refused.
  if (::lstat(kRestoreJournal, &st) != 0) return JournalState::None;
  auto refuse = [&](const std::string& reason) {
    why = reason;
    return JournalState::Refused;
  };
  int fd = ::open(kRestoreJournal, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse("it cannot be read (" + std::string(std::strerror(errno)) + ")");
  std::string text;
  bool read_ok = false;
  // Only a regular file under 1 MiB is read, in a single read that must return every byte; a short
  // read is refused.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (1 << 20)) {
    text.resize(static_cast<size_t>(st.st_size));
    read_ok = ::read(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  ::close(fd);
  if (!read_ok) return refuse("it is not a file of this program");

  // The last line closes it: the number of moves and the checksum of the lines above.
  const std::string damaged = "it is cut short or damaged";
  if (text.empty() || text.back() != '\n') return refuse(damaged + " (no end line)");
  // The search starts before the final newline, so last is the newline that ends the line before
  // the end line: for "a\nend...\n" body is 2, and a one-line journal gives body 0.
  const size_t last = text.rfind('\n', text.size() - 2);
  const size_t body = last == std::string::npos ? 0 : last + 1;
  // The end line is rebuilt from the body and compared whole; when the last line starts with
  // "end\t" but differs, the reason names the checksum.
  if (text.compare(body, std::string::npos, journal_end_line(text.substr(0, body))) != 0)
    return refuse(damaged + (starts_with(std::string_view(text).substr(body), "end\t")
                                 ? " (its checksum does not match)"
                                 : " (no end line)"));

  std::vector<std::vector<std::string>> lines;
  for (size_t start = 0; start < body;) {
    size_t end = text.find('\n', start);
    lines.push_back(split_tabs(text.substr(start, end - start)));
    start = end + 1;
  }
  auto field = [&](size_t i, const char* name) -> const std::string* {
    return i < lines.size() && lines[i].size() == 2 && lines[i][0] == name ? &lines[i][1] : nullptr;
  };
  const std::string* archive = field(0, "archive");
  const std::string* before = field(1, "before");
  const std::string* scratch = field(2, "scratch");
  // Besides the three header lines, at least one move line is required.
  if (!archive || !before || !scratch || lines.size() < 4) return refuse(damaged);
  j.archive = *archive;
  j.before = *before;
  j.scratch = *scratch;
  // settle_restore removes j.scratch recursively, so only a path shaped like this program's own
  // scratch folder is accepted.
  if (!is_scratch_name(j.scratch))
    return refuse("its scratch folder " + j.scratch + " is not one of this program's (" +
                  BackupManager::Folder() + "/.work-...)");
  if (!is_archive_name(j.before) || !is_plain_name(j.before))
    return refuse("its archive of the replaced files " + j.before + " is not an archive of the " +
                  BackupManager::Folder() + " folder");
  for (size_t i = 3; i < lines.size(); ++i) {
    const auto& parts = lines[i];
    if (parts.size() != 5 || parts[0] != "move" || (parts[2] != "0" && parts[2] != "1") ||
        !all_digits(parts[3]) || !all_digits(parts[4]))
      return refuse(damaged);
    const std::string& name = parts[1];
    // Each name must be a registered data file and may appear only once.
    if (std::find(registered.begin(), registered.end(), name) == registered.end())
      return refuse("it names " + name + ", which is not one of the program's data files");
    if (std::any_of(j.moves.begin(), j.moves.end(),
                    [&](const Journal::Move& m) { return m.name == name; }))
      return refuse("it names " + name + " twice");
    j.moves.push_back({name, parts[2] == "1",
                       static_cast<dev_t>(std::strtoull(parts[3].c_str(), nullptr, 10)),
                       static_cast<ino_t>(std::strtoull(parts[4].c_str(), nullptr, 10))});
  }
  // Its folders are real folders here, not links to elsewhere.
  for (const std::string& folder : {BackupManager::Folder(), j.scratch}) {
    if (::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      return refuse("the folder " + folder + " is not a folder of this program (a link?)");
  }
  return JournalState::Valid;
}

}  // namespace detail
}  // namespace tarnuvo::backup
