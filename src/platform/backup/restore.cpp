// Restoring an archive, and finishing or undoing a restore a crash interrupted.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/backup/backup_files.h"
#include "platform/backup/backup_manager.h"
#include "platform/backup/restore_journal.h"
#include "platform/backup/zip_archive.h"
#include "platform/core/own_folder.h"
#include "platform/storage/isam.h"

namespace tarnuvo::backup {
namespace fs = std::filesystem;
using detail::data_file;
using detail::is_plain_name;
using detail::join;
using detail::Journal;
using detail::JournalState;
using detail::read_journal;
using detail::remove_journal;
using detail::ScratchDir;
using detail::sync_path;
using detail::write_journal;

void (*g_restore_step_hook)(size_t i, size_t n) = nullptr;
uint64_t (*g_free_space)(const std::string& folder) = nullptr;

Outcome BackupManager::Restore(const std::string& name) {
  Outcome out;
  out.archive = name;
  std::function<int()> counter;
  std::vector<Registered> registered;
  {
    std::lock_guard lock(mutex_);
    counter = open_windows_;
    registered = files_;
  }
  if (counter && counter() > 0) {
    out.skipped = true;
    out.text = kCloseOthers;
    tell(out, true);
    return out;
  }
  {
    std::lock_guard work(work_);
    out = restore(name, registered);
    log(out, 0);
  }
  tell(out, true);
  return out;
}

namespace {

constexpr const char* kBeforeRestorePrefix = "BeforeRestore";

// At most `few` names, then how many more.
std::string some_of(const std::vector<std::string>& items, size_t few = 3) {
  std::vector<std::string> shown(items.begin(), items.begin() + std::min(few, items.size()));
  std::string out = join(shown);
  if (items.size() > few) out += " and " + std::to_string(items.size() - few) + " more";
  return out;
}

uint64_t free_bytes(const std::string& folder) {
  if (g_free_space) return g_free_space(folder);
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

// An archive entry a restore installs: the registered data file it replaces.
struct Chosen {
  std::string name;                              // the file's physical name
  const std::vector<storage::FileDef>* layouts;  // the layouts its copy may have
  uint64_t size, stored;
};

// Why the entries cannot be restored by their sizes as the archive's directory gives them,
// before anything is written (empty when they can): too large, more than the disk holds, or far
// beyond what a data folder of this program holds (a file made to fill the disk).
std::string refuse_sizes(const std::vector<Chosen>& chosen) {
  uint64_t needed = 0;
  for (const Chosen& c : chosen) {
    if (c.size > kMaxRestoreEntryBytes)
      return "the entry " + c.name + ".isam is too large (" + std::to_string(c.size >> 20) +
             " MB; at most " + std::to_string(kMaxRestoreEntryBytes >> 20) + " MB).";
    std::error_code ec;
    uint64_t current = fs::file_size(data_file(c.name), ec);
    needed += c.size + (ec ? 0 : current);  // the restored copy and the saved one
  }
  // The copies are made in the Backup folder and end in the data folder: the less free of their
  // disks counts, and a restore leaves room on it.
  const uint64_t free = std::min(free_bytes(BackupManager::Folder()), free_bytes("."));
  if (needed + kRestoreFreeMargin > free)
    return "the archive's files need " + std::to_string(needed >> 20) + " MB (and " +
           std::to_string(kRestoreFreeMargin >> 20) + " MB kept free) but only " +
           std::to_string(free >> 20) + " MB of the disk are free.";
  uint64_t total = 0;
  for (const Chosen& c : chosen) {
    if (c.size > kRatioCheckedBytes && c.size / std::max<uint64_t>(c.stored, 1) > kMaxRestoreRatio)
      return "the entry " + c.name + ".isam expands " +
             std::to_string(c.size / std::max<uint64_t>(c.stored, 1)) + " times (from " +
             std::to_string(c.stored >> 10) + " KB to " + std::to_string(c.size >> 20) +
             " MB), far beyond what a data file of this program does.";
    total += c.size;
    if (total > kMaxRestoreTotalBytes)
      return "the entries up to " + c.name + ".isam hold " + std::to_string(total >> 20) +
             " MB, more than a data folder of this program (" +
             std::to_string(kMaxRestoreTotalBytes >> 20) + " MB at most).";
  }
  return {};
}

// Extracts every entry into `scratch` and checks it against its file's layouts; answers why one
// cannot be used (empty when all can). `earlier` gets the files whose copy has an earlier layout.
std::string extract_and_check(zip::Reader& reader, const std::vector<Chosen>& chosen,
                              const std::string& scratch, std::vector<std::string>& earlier) {
  std::string error;
  for (const Chosen& c : chosen) {
    const std::string entry = c.name + ".isam";
    const std::string target = scratch + "/" + entry;
    if (!reader.extract(entry, target, c.size)) return reader.error() + ".";
    std::vector<const storage::FileDef*> layouts;
    for (const auto& d : *c.layouts) layouts.push_back(&d);
    int matched = -1;
    int code = storage::File::check_file(target, layouts, error, &matched);
    if (code != storage::kNoError) {
      // The scratch path says nothing to the user: name the entry instead.
      const std::string at = target;
      for (size_t p = error.find(at); p != std::string::npos; p = error.find(at))
        error.replace(p, at.size(), entry);
      return "the entry " + entry + " cannot be used (error " + std::to_string(code) + ": " +
             error + ").";
    }
    if (matched >= 0 && matched + 1 < static_cast<int>(layouts.size())) earlier.push_back(c.name);
  }
  return {};
}

std::string close_windows_using(const std::vector<std::string>& files) {
  return "close every window (here and on other stations) that uses " + join(files) +
         ", then restore again.";
}

// The journal's moves of the restored copies in `scratch` over the data files; answers why not
// (empty when written).
std::string journal_moves(Journal& journal, const std::vector<std::string>& names,
                          const std::vector<std::string>& missing,
                          std::vector<std::pair<std::string, std::string>>& moves) {
  for (const auto& f : names) {
    moves.emplace_back(journal.scratch + "/" + f + ".isam", data_file(f));
    struct stat st {};
    if (::lstat(moves.back().first.c_str(), &st) != 0)
      return "the restored copy of " + f + " is gone.";
    journal.moves.push_back(
        {f, std::find(missing.begin(), missing.end(), f) == missing.end(), st.st_dev, st.st_ino});
  }
  std::string error;
  if (!write_journal(journal, error)) return error + ".";
  return {};
}

// What a restore that replaced `names` says.
std::string restored_text(const std::string& name, const std::vector<std::string>& names,
                          const std::vector<std::string>& earlier,
                          const std::vector<std::string>& ignored, const std::string& kept_in) {
  std::string text = "Restored from " + name + ": " + join(names) + ".";
  if (!earlier.empty())
    text += " " + join(earlier) + " of an earlier layout: converted at the next start.";
  if (!ignored.empty())
    text += " " + std::to_string(ignored.size()) + (ignored.size() == 1 ? " entry" : " entries") +
            " ignored: " + some_of(ignored) + ".";
  text += " The files replaced are kept in " + kept_in + ".";
  return text;
}

}  // namespace

Outcome BackupManager::restore(const std::string& name, const std::vector<Registered>& registered) {
  Outcome r;
  r.archive = name;
  auto failed = [&](const std::string& why) {
    r.text = "Restore failed: " + why + " Nothing was replaced.";
    return r;
  };
  if (name.empty() || !is_plain_name(name) || name[0] == '.')
    return failed(name + " is not an archive of the Backup folder.");
  std::string error;
  if (!own_folder("", Folder(), false, error)) return failed(error + ".");
  zip::Reader reader;
  std::vector<zip::Entry> entries;
  if (!reader.open(Folder() + "/" + name) || !reader.entries(entries))
    return failed(reader.error() + ".");

  // Only entries named exactly as a registered file; the first of a name counts.
  std::vector<Chosen> chosen;
  std::vector<std::string> ignored;
  for (const auto& e : entries) {
    auto it = std::find_if(registered.begin(), registered.end(), [&](const Registered& f) {
      return e.name == f.physical_name + ".isam";
    });
    bool bad = it == registered.end() || !is_plain_name(e.name) ||
               std::any_of(chosen.begin(), chosen.end(),
                           [&](const Chosen& c) { return c.layouts == &it->layouts; });
    if (bad)
      ignored.push_back(e.name);
    else
      chosen.push_back({it->physical_name, &it->layouts, e.size, e.stored});
  }
  if (chosen.empty()) return failed(name + " holds none of the backed-up data files.");
  if (std::string why = refuse_sizes(chosen); !why.empty()) return failed(why);

  // Every file is extracted and checked before any is replaced.
  ScratchDir scratch;
  if (!scratch.make(Folder(), error)) return failed(error + ".");
  std::vector<std::string> earlier;
  if (std::string why = extract_and_check(reader, chosen, scratch.path(), earlier); !why.empty())
    return failed(why);

  // All or nothing: no file may be in use.
  std::vector<std::string> busy;
  for (const Chosen& c : chosen)
    if (storage::File::in_use(data_file(c.name))) busy.push_back(c.name);
  if (!busy.empty()) return failed(close_windows_using(busy));

  std::vector<std::string> names, missing;
  for (const Chosen& c : chosen) names.push_back(c.name);
  Outcome before = write_archive(kBeforeRestorePrefix, names, missing);
  if (!before.ok) return failed("the files in use could not be saved first: " + before.text + ".");

  std::vector<std::pair<std::string, std::string>> moves;
  Journal journal{name, before.archive, scratch.path(), {}};
  if (std::string why = journal_moves(journal, names, missing, moves); !why.empty())
    return failed(why);
  std::vector<std::string> busy_now;
  int code = storage::File::replace_files(moves, busy_now, error, [](size_t i, size_t n) {
    if (g_restore_step_hook) g_restore_step_hook(i, n);
  });
  sync_path(".", true);
  if (code == storage::kNoError || !busy_now.empty()) remove_journal();
  if (code == storage::kAccessDenied && !busy_now.empty()) {
    std::vector<std::string> in_use;
    for (const auto& f : names)
      if (std::find(busy_now.begin(), busy_now.end(), data_file(f)) != busy_now.end())
        in_use.push_back(f);
    return failed(close_windows_using(in_use));
  }
  if (code != storage::kNoError) {
    // Some files may have moved: finished or undone now, as the next start would.
    Outcome settled = settle_restore();
    r.text = "Restore from " + name + " stopped (" + error + "). " + settled.text;
    return r;
  }
  r.ok = true;
  r.text = restored_text(name, names, earlier, ignored, before.archive);
  return r;
}

Outcome BackupManager::FinishRestore() {
  Outcome out;
  {
    std::lock_guard work(work_);
    out = settle_restore();
  }
  if (out.skipped) return out;
  std::fprintf(stderr, "backup: %s\n", out.text.c_str());
  log(out, 0);
  tell(out, true);
  return out;
}

namespace {

// How a step of settling an interrupted restore ended.
enum class Settling { Done, Busy, NotDone };

// The file at `p` is the new file of move `m` (a rename keeps it).
bool is_new_file(const std::string& p, const Journal::Move& m) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == m.dev &&
         st.st_ino == m.ino;
}

// Finished when every file is either moved (the data file is the new file) or still there to
// move (the scratch file is): the rest moved now. `busy`: the files in use that kept it from it.
Settling finish_moves(const Journal& j, std::vector<std::string>& busy, std::string& error) {
  auto scratch_file = [&](const Journal::Move& m) { return j.scratch + "/" + m.name + ".isam"; };
  std::vector<std::pair<std::string, std::string>> moves;
  bool finishable = true;
  for (const auto& m : j.moves) {
    if (is_new_file(data_file(m.name), m)) continue;
    finishable = finishable && is_new_file(scratch_file(m), m);
    moves.emplace_back(scratch_file(m), data_file(m.name));
  }
  if (!finishable) return Settling::NotDone;
  int code = storage::File::replace_files(moves, busy, error);
  sync_path(".", true);
  if (code == storage::kNoError) return Settling::Done;
  return busy.empty() ? Settling::NotDone : Settling::Busy;
}

// Undone: every file back as the archive of the replaced files holds it (extracted into `undo`),
// and the files that were not there before removed again. `busy`: the files in use that kept it
// from it.
Settling undo_moves(const Journal& j, ScratchDir& undo, std::vector<std::string>& busy,
                    std::string& error) {
  zip::Reader reader;
  std::vector<std::pair<std::string, std::string>> moves;
  bool ok = reader.open(BackupManager::Folder() + "/" + j.before) &&
            undo.make(BackupManager::Folder(), error);
  if (!ok && error.empty()) error = reader.error();
  for (const auto& m : j.moves) {
    if (!ok || !m.existed) continue;
    const std::string target = undo.path() + "/" + m.name + ".isam";
    ok = reader.extract(m.name + ".isam", target, kMaxRestoreEntryBytes);
    if (!ok) error = reader.error();
    moves.emplace_back(target, data_file(m.name));
  }
  if (!ok) return Settling::NotDone;
  for (const auto& m : j.moves)
    if (!m.existed && storage::File::in_use(data_file(m.name))) busy.push_back(data_file(m.name));
  int code =
      busy.empty() ? storage::File::replace_files(moves, busy, error) : storage::kAccessDenied;
  for (const auto& m : j.moves) {
    if (code != storage::kNoError || m.existed) continue;
    std::error_code ec;
    if (fs::exists(data_file(m.name), ec)) code = storage::File::remove_file(data_file(m.name));
    if (code != storage::kNoError) error = "cannot remove " + m.name;
  }
  sync_path(".", true);
  if (code == storage::kNoError) return Settling::Done;
  return busy.empty() ? Settling::NotDone : Settling::Busy;
}

// What an interrupted restore says while files it moves are in use.
std::string busy_text(const Journal& j, const std::string& what,
                      const std::vector<std::string>& busy) {
  std::vector<std::string> in_use;
  for (const auto& m : j.moves)
    if (std::find(busy.begin(), busy.end(), data_file(m.name)) != busy.end())
      in_use.push_back(m.name);
  return what + " and cannot be settled while " + join(in_use) +
         " are in use: close every window (here and on other stations) that uses them, then "
         "start again.";
}

}  // namespace

Outcome BackupManager::settle_restore() {
  Outcome out;
  Journal j;
  std::string why;
  switch (read_journal(j, registered_names(), why)) {
    case JournalState::None:
      out.skipped = true;
      return out;
    case JournalState::Refused:
      out.text = std::string("The data folder holds a restore journal (") + kRestoreJournal +
                 ") that cannot be trusted: " + why +
                 ". Nothing was moved or deleted; the files are left as they are for you to "
                 "look at.";
      return out;
    case JournalState::Valid:
      break;
  }
  out.archive = j.archive;
  std::vector<std::string> names;
  for (const auto& m : j.moves) names.push_back(m.name);
  const std::string what = "The restore from " + j.archive + " was interrupted";
  std::string error;

  // Done either way: the journal and the scratch folder go.
  auto settled = [&](const std::string& how) {
    remove_journal();
    std::error_code ec;
    fs::remove_all(j.scratch, ec);
    out.ok = true;
    out.text = what + how;
    return out;
  };

  std::vector<std::string> busy;
  switch (finish_moves(j, busy, error)) {
    case Settling::Done:
      return settled("; it has been finished: " + join(names) + " are restored.");
    case Settling::Busy:
      out.text = busy_text(j, what, busy);
      return out;
    case Settling::NotDone:
      break;
  }
  // Otherwise undone.
  ScratchDir undo;
  switch (undo_moves(j, undo, busy, error)) {
    case Settling::Done:
      return settled(" and could not be finished; it has been undone: " + join(names) +
                     " are as they were before it.");
    case Settling::Busy:
      out.text = busy_text(j, what, busy);
      return out;
    case Settling::NotDone:
      break;
  }
  out.text = what + " and can be neither finished nor undone (" + error +
             "). The files it replaced are kept in " + j.before + ".";
  return out;
}

}  // namespace tarnuvo::backup
