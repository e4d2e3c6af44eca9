/*
 * Builds the report manager's tree of the layout files in one folder and carries out the window's
 * operations on its rows. REFRESHTREE runs four steps in a fixed order. scan_folder lists the
 * directory and matches each ".rpt" file against known_ by size and write stamp. read_changed
 * parses only the changed files on the shared work pool. sort_out makes each file a layout row or
 * a broken row and replaces known_. tree_of lays out the root, the type folders with their sorted
 * layouts, and then the broken files. Whether a folder is contracted is held only in the sign of
 * LEVEL in REPORTTREEQUEUE, which visible_rows and the navigation methods read; saved printers are
 * separate ".printer" files beside each layout.
 */
#include "platform/report/layout_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/core/datetime.h"
#include "platform/core/work_pool.h"
#include "platform/report/display_list.h"
#include "platform/report/layout.h"
#include "platform/report/printer.h"

namespace tarnuvo::report {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrinterSuffix = ".printer";
// A saved printer's file holds a printer's name and a line end.
constexpr int kMaxPrinterFileBytes = 4096;

// Only `s` is lowered, so `tail` must be passed in lower case: "Sales.RPT" matches ".rpt", but
// nothing would match ".RPT".
bool ends_with_nocase(const std::string& s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
      return false;
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The file's last change as a day and time number, in local time.
void file_stamp(fs::file_time_type t, int32_t& date, int32_t& time) {
  // The file clock is converted to the system clock so that localtime_r can give the local
  // calendar fields.
  const auto sys = std::chrono::file_clock::to_sys(t);
  const std::time_t tt = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
  std::tm tm{};
  localtime_r(&tt, &tm);
  date = day_number(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  // A leap second (tm_sec 60) is clamped to 59, so time_number always gets a second from 0 to 59.
  time = time_number(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59));
}

// A contracted row keeps its depth as the magnitude of LEVEL, so depth comparisons go through
// this.
int abs_level(const ReportTreeRow& r) { return std::abs(r.LEVEL); }

// A layout file's row as the directory gives it: names, size, date and time, read-only.
ReportTreeRow file_row(const fs::directory_entry& e, const std::string& name) {
  std::error_code fe;
  ReportTreeRow row;
  row.FILENAME = name.substr(0, 255);
  // Only ".rpt" files reach here, so the last 4 characters are the extension; e.g.
  // "Quarterly_sales.rpt" gives "Quarterly_sales", cut to 12 as "Quarterly_sa".
  row.SHORTNAME = name.substr(0, name.size() - 4).substr(0, 12);
  const auto size = e.file_size(fe);
  const auto written = e.last_write_time(fe);
  // The size is clamped to INT32_MAX so that it fits the 32-bit column.
  row.FILESIZE = static_cast<int32_t>(std::min<uintmax_t>(size, INT32_MAX));
  file_stamp(written, row.FILEDATE, row.FILETIME);
  const auto perms = e.status(fe).permissions();
  // Only the owner's write bit is checked; group and other permissions do not affect FILEATTRIB.
  row.FILEATTRIB = (perms & fs::perms::owner_write) == fs::perms::none ? 1 : 0;
  return row;
}

// Rows in the order of the sort column (1 name, 3 date and time, 4 time, 5 printer; the file
// name otherwise and between equals), reversed when descending, numbered from 1.
void sort_rows(std::vector<ReportTreeRow>& rows, int32_t order, int32_t direction) {
  // Every order ends with the lower-cased file name, so column 2 and any unlisted column sort by
  // file name alone.
  auto key_less = [order](const ReportTreeRow& a, const ReportTreeRow& b) {
    auto by_file = [](const ReportTreeRow& x, const ReportTreeRow& y) {
      return lower(x.FILENAME) < lower(y.FILENAME);
    };
    switch (order) {
      case 1:
        if (lower(a.DISPLAY) != lower(b.DISPLAY)) return lower(a.DISPLAY) < lower(b.DISPLAY);
        break;
      case 3:
        if (a.FILEDATE != b.FILEDATE) return a.FILEDATE < b.FILEDATE;
        if (a.FILETIME != b.FILETIME) return a.FILETIME < b.FILETIME;
        break;
      case 4:
        if (a.FILETIME != b.FILETIME) return a.FILETIME < b.FILETIME;
        break;
      case 5:
        if (lower(a.DEVICENAME) != lower(b.DEVICENAME))
          return lower(a.DEVICENAME) < lower(b.DEVICENAME);
        break;
      default:
        break;
    }
    return by_file(a, b);
  };
  std::sort(rows.begin(), rows.end(), key_less);
  // The whole sorted sequence is reversed, including the file-name tie order, so a descending sort
  // is the exact mirror of the ascending one.
  if (direction != 0) std::reverse(rows.begin(), rows.end());
  // Numbering comes after the reversal, so SORTFIELD 1 is always the first row shown in the
  // folder.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].SORTFIELD = static_cast<int32_t>(i + 1);
}

// The folders: the known types in their order, then the other types found.
std::vector<ReportTypeEntry> folder_types(std::vector<ReportTypeEntry> types,
                                          const std::vector<ReportTreeRow>& layouts) {
  // A std::set sorts and de-duplicates the unknown types; e.g. unlisted types "Zeta", "" and
  // "Alpha" give folders "(no type)", "Alpha" and "Zeta", in that order.
  std::set<std::string> others;
  for (const ReportTreeRow& r : layouts) {
    const bool known = std::any_of(types.begin(), types.end(), [&](const ReportTypeEntry& t) {
      return t.type == r.REPORTTYPE;
    });
    if (!known) others.insert(r.REPORTTYPE);
  }
  for (const std::string& t : others) types.push_back({t, t.empty() ? "(no type)" : t});
  return types;
}

}  // namespace

// Backslashes become slashes, so the default ".\\" works on POSIX; e.g. base "/data" with
// "reports\\sales" gives "/data/reports/sales". If the current folder cannot be read, root is
// empty and the result stays relative.
std::string CREPORTMANAGER::RPTDIRECTORY(const std::string& base, const std::string& findpath) {
  std::string p = findpath;
  std::replace(p.begin(), p.end(), '\\', '/');
  std::error_code ec;
  const fs::path root = base.empty() ? fs::current_path(ec) : fs::path(base);
  return (root / p).lexically_normal().string();
}

bool CREPORTMANAGER::LOADDEVMODE(const std::string& layout_path, std::string& device) {
  // As every input beside the layouts: never through a link, a regular file only (a named pipe
  // would block), and no more than a printer's name.
  const std::string path = layout_path + kPrinterSuffix;
  // O_NOFOLLOW refuses a link as the last path part, and O_NONBLOCK keeps open from waiting on a
  // FIFO; the S_ISREG check below then refuses anything but a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  char text[kMaxPrinterFileBytes];
  ssize_t got = -1;
  // The size is checked before reading, and only one read of at most the buffer's size is made.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxPrinterFileBytes)
    got = ::read(fd, text, sizeof text);
  ::close(fd);
  if (got <= 0) return false;
  std::string line(text, static_cast<size_t>(got));
  // Only the first line is kept; without a newline, find returns npos and the whole text stays.
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && line.back() == '\r') line.pop_back();
  // The name is capped at 127 characters; an empty first line counts as no saved printer.
  device = line.substr(0, 127);
  return !device.empty();
}

// Writes the name and a newline through PartFile; the && chain stops at the first failing step, so
// true needs create, a full-length write and commit to all succeed.
bool CREPORTMANAGER::SAVEDEVMODE(const std::string& layout_path, const std::string& device) {
  PartFile part;
  std::string error;
  const std::string text = device + '\n';
  return part.create(layout_path + kPrinterSuffix, error) &&
         ::write(part.fd(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
         part.commit(error);
}

bool CREPORTMANAGER::DELETEDEVMODE(const std::string& layout_path, const std::string&) {
  std::error_code ec;
  // Removing a file that does not exist sets no error, so the answer is true when there was no
  // saved printer.
  fs::remove(layout_path + kPrinterSuffix, ec);
  return !ec;
}

std::string CREPORTMANAGER::choose_printer_for(const std::string& proposed) {
  // A cancelled choice gives nullopt, which becomes the empty string callers test for.
  return choose_printer("Printer", proposed).value_or("");
}

std::string CREPORTMANAGER::layout_path(const ReportTreeRow& row) {
  // The path comes from the current BASEFOLDER and FINDPATH, not from the folder the row was
  // scanned in, so changing either after a refresh points rows elsewhere.
  return (fs::path(RPTDIRECTORY(BASEFOLDER, FINDPATH)) / row.FILENAME).string();
}

// A layout file found in the folder: its row as the directory gives it, what is known of its
// contents, and whether it has to be read for that.
struct CREPORTMANAGER::LayoutFile {
  fs::path path;
  std::string name;
  ReportTreeRow row;
  Known known;
  // True when the size or stamp differs from known_ (or the file is new); read_changed then parses
  // it and fills `known`.
  bool read = false;
};

// The folder's layouts and the names of the saved printers beside them.
struct CREPORTMANAGER::FolderScan {
  std::vector<LayoutFile> layouts;
  // File names of the ".printer" files exactly as listed; sort_out looks up "<layout
  // name>.printer" in it before opening anything.
  std::set<std::string> printers;
};

CREPORTMANAGER::FolderScan CREPORTMANAGER::scan_folder(const std::string& folder) const {
  FolderScan scan;
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // Iteration stops at the first error, and the entries gathered so far are still used.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  for (const fs::directory_entry& e : entries) {
    const std::string name = e.path().filename().string();
    if (ends_with_nocase(name, kPrinterSuffix)) scan.printers.insert(name);
  }
  // A layout is read again only when its size or time changed.
  for (const fs::directory_entry& e : entries) {
    std::error_code fe;
    // is_regular_file follows links, so a link to a layout is listed; load_layout refuses links,
    // which makes it a broken row.
    if (!e.is_regular_file(fe)) continue;
    const std::string name = e.path().filename().string();
    if (!ends_with_nocase(name, ".rpt")) continue;
    LayoutFile x;
    x.path = e.path();
    x.name = name;
    x.row = file_row(e, name);
    const auto size = e.file_size(fe);
    // The raw tick count of the file clock; it is only ever compared for equality with the stored
    // one.
    const int64_t stamp = e.last_write_time(fe).time_since_epoch().count();
    auto known = known_.find(name);
    // Both size and stamp must match for the cached name, type and ok to be reused without
    // parsing.
    if (known != known_.end() && known->second.size == static_cast<int64_t>(size) &&
        known->second.stamp == stamp) {
      x.known = known->second;
    } else {
      x.known.size = static_cast<int64_t>(size);
      x.known.stamp = stamp;
      x.read = true;
    }
    scan.layouts.push_back(std::move(x));
  }
  return scan;
}

// The layouts to read are parsed on the machine's cores (the JSON check is most of a first fill).
void CREPORTMANAGER::read_changed(std::vector<LayoutFile>& layouts) {
  std::vector<size_t> to_read;
  for (size_t i = 0; i < layouts.size(); ++i)
    if (layouts[i].read) to_read.push_back(i);
  // Counts the files scheduled for parsing, which files_read reports.
  files_read_ = static_cast<int>(to_read.size());
  WorkPool::shared().run(to_read.size(), [&](size_t t) {
    // Each task writes only the element at its own index in to_read, and those indices are all
    // different.
    LayoutFile& x = layouts[to_read[t]];
    std::string error;
    const auto layout = load_layout(x.path.string(), error);
    // A refused layout gets ok false, and its name and type stay empty.
    x.known.ok = layout.has_value();
    if (layout) {
      x.known.name = layout->name;
      x.known.type = layout->type;
    }
  });
}

// Each file's row as the tree shows it: a layout with its name, type and saved printer, or one
// that does not load; what is known of the files is kept for the next refresh.
void CREPORTMANAGER::sort_out(const std::string& folder, FolderScan& scan,
                              std::vector<ReportTreeRow>& layouts,
                              std::vector<ReportTreeRow>& broken) {
  // Built fresh on each refresh, so files no longer in the folder drop out of known_.
  std::map<std::string, Known> still_known;
  for (LayoutFile& x : scan.layouts) {
    const std::string& name = x.name;
    const Known& k = x.known;
    ReportTreeRow& row = x.row;
    still_known[name] = k;
    if (k.ok) {
      // Falls back to SHORTNAME when the layout has no name; DISPLAY is capped at 63 and the type
      // at 31 characters.
      row.DISPLAY = (k.name.empty() ? row.SHORTNAME : k.name).substr(0, 63);
      row.REPORTTYPE = k.type.substr(0, 31);
      row.ICON = kIconReport;
      row.LEVEL = 2;
      // The printer file is opened only when the scan saw it, so layouts without one cost no open
      // call.
      if (scan.printers.count(name + kPrinterSuffix)) {
        std::string device;
        if (LOADDEVMODE((fs::path(folder) / name).string(), device)) row.DEVICENAME = device;
      }
      layouts.push_back(std::move(row));
    } else {
      row.DISPLAY = row.FILENAME.substr(0, 63);
      row.ICON = kIconReport;
      // Broken rows have no type and so match no folder; tree_of appends them after every folder
      // at level 1.
      row.LEVEL = 1;
      row.READONLY = 1;
      broken.push_back(std::move(row));
    }
  }
  known_ = std::move(still_known);
}

// The tree in its order: the root, each folder (contracted when it was) with its layouts sorted,
// then the files that do not load.
std::vector<ReportTreeRow> CREPORTMANAGER::tree_of(const std::map<std::string, bool>& contracted,
                                                   const std::vector<ReportTreeRow>& layouts,
                                                   std::vector<ReportTreeRow> broken) const {
  auto sorted = [this](std::vector<ReportTreeRow>& rows) {
    // Layouts inside a folder and broken files are both ordered by the current SORTORDER and
    // SORTDIRECTION.
    sort_rows(rows, SORTORDER, SORTDIRECTION);
  };

  std::vector<ReportTreeRow> tree;
  ReportTreeRow root;
  root.DISPLAY = ROOTLEVELNAME.substr(0, 63);
  root.ICON = kIconRoot;
  root.LEVEL = 0;
  tree.push_back(root);
  // A folder is made for each known type even when it has no layouts.
  for (const ReportTypeEntry& t : folder_types(REPORTTYPES, layouts)) {
    ReportTreeRow f;
    f.DISPLAY = t.description.substr(0, 63);
    f.REPORTTYPE = t.type.substr(0, 31);
    f.ICON = kIconFolder;
    auto c = contracted.find(f.REPORTTYPE);
    // A type not found in the saved states (a new folder) comes expanded at level 1.
    f.LEVEL = c != contracted.end() && c->second ? -1 : 1;
    tree.push_back(f);
    std::vector<ReportTreeRow> mine;
    for (const ReportTreeRow& r : layouts)
      if (r.REPORTTYPE == f.REPORTTYPE) mine.push_back(r);
    sorted(mine);
    for (ReportTreeRow& r : mine) tree.push_back(std::move(r));
  }
  // Broken rows at level 1 are never hidden by a contracted folder above them, since hiding needs
  // a level deeper than the folder's.
  sorted(broken);
  for (ReportTreeRow& r : broken) tree.push_back(std::move(r));
  return tree;
}

void CREPORTMANAGER::REFRESHTREE() {
  files_read_ = 0;
  // Folder states to keep, by type.
  std::map<std::string, bool> contracted;
  // The states must be read before REPORTTREEQUEUE is replaced below.
  for (const ReportTreeRow& r : REPORTTREEQUEUE)
    if (r.ICON == kIconFolder) contracted[r.REPORTTYPE] = r.LEVEL < 0;

  const std::string folder = RPTDIRECTORY(BASEFOLDER, FINDPATH);
  FolderScan scan = scan_folder(folder);
  read_changed(scan.layouts);
  std::vector<ReportTreeRow> layouts, broken;
  sort_out(folder, scan, layouts, broken);
  REPORTTREEQUEUE = tree_of(contracted, layouts, std::move(broken));
}

void CREPORTMANAGER::EXPANDALL() {
  // Every row becomes expanded; the root's level 0 is unaffected.
  for (ReportTreeRow& r : REPORTTREEQUEUE) r.LEVEL = std::abs(r.LEVEL);
}

void CREPORTMANAGER::CONTRACTALL() {
  for (ReportTreeRow& r : REPORTTREEQUEUE)
    if (r.ICON == kIconFolder) r.LEVEL = -std::abs(r.LEVEL);
}

bool CREPORTMANAGER::SETSORTORDER(int column) {
  if (column < 1 || column > 5) return false;
  // Clicking the same column flips the direction; a new column starts ascending.
  if (column == SORTORDER) {
    SORTDIRECTION = SORTDIRECTION == 0 ? 1 : 0;
  } else {
    SORTORDER = column;
    SORTDIRECTION = 0;
  }
  // Each sort change re-reads the folder, though unchanged files are not parsed again.
  REFRESHTREE();
  return true;
}

std::vector<int> CREPORTMANAGER::visible_rows() const {
  std::vector<int> out;
  int hidden_below = -1;  // rows deeper than this level are hidden; -1: none
  for (size_t i = 0; i < REPORTTREEQUEUE.size(); ++i) {
    const ReportTreeRow& r = REPORTTREEQUEUE[i];
    const int level = abs_level(r);
    // Rows deeper than the contracted row are skipped until one at its level or above; e.g. levels
    // 0, -1, 2, 2, 1, 2 show rows 1, 2, 5 and 6.
    if (hidden_below >= 0) {
      if (level > hidden_below) continue;
      hidden_below = -1;
    }
    out.push_back(static_cast<int>(i + 1));
    if (r.LEVEL < 0) hidden_below = level;
  }
  return out;
}

int CREPORTMANAGER::visible_number(int row) const {
  const std::vector<int> v = visible_rows();
  const auto it = std::find(v.begin(), v.end(), row);
  return it == v.end() ? 0 : static_cast<int>(it - v.begin()) + 1;
}

bool CREPORTMANAGER::has_children(int row) const {
  // With a 1-based row, REPORTTREEQUEUE[row] is the next row and [row - 1] is this one, so the
  // last row never has children.
  if (row < 1 || row >= static_cast<int>(REPORTTREEQUEUE.size())) return false;
  return abs_level(REPORTTREEQUEUE[static_cast<size_t>(row)]) >
         abs_level(REPORTTREEQUEUE[static_cast<size_t>(row - 1)]);
}

void CREPORTMANAGER::show_row(int row) {
  if (row < 1 || row > static_cast<int>(REPORTTREEQUEUE.size())) return;
  int level = abs_level(REPORTTREEQUEUE[static_cast<size_t>(row - 1)]);
  // Walks upward, and each time a shallower row is found it is expanded and becomes the new level,
  // until level 0 or the first row.
  for (int i = row - 1; i >= 1 && level > 0; --i) {
    ReportTreeRow& r = REPORTTREEQUEUE[static_cast<size_t>(i - 1)];
    if (abs_level(r) < level) {
      r.LEVEL = std::abs(r.LEVEL);
      level = abs_level(r);
    }
  }
}

bool CREPORTMANAGER::toggle(int row) {
  if (row < 1 || row > static_cast<int>(REPORTTREEQUEUE.size())) return false;
  ReportTreeRow& r = REPORTTREEQUEUE[static_cast<size_t>(row - 1)];
  if (r.ICON != kIconFolder) return false;
  // Negating flips a folder between 1 and -1 and leaves its depth as it is.
  r.LEVEL = -r.LEVEL;
  return true;
}

int CREPORTMANAGER::newest_row() const {
  int best = 0;
  for (size_t i = 0; i < REPORTTREEQUEUE.size(); ++i) {
    const ReportTreeRow& r = REPORTTREEQUEUE[i];
    // Only layouts and broken files have a FILENAME, so the root and folders are never chosen.
    if (r.FILENAME.empty()) continue;
    if (best == 0) {
      best = static_cast<int>(i + 1);
      continue;
    }
    const ReportTreeRow& b = REPORTTREEQUEUE[static_cast<size_t>(best - 1)];
    // The strict comparisons keep the earlier row on an exact tie.
    if (r.FILEDATE > b.FILEDATE || (r.FILEDATE == b.FILEDATE && r.FILETIME > b.FILETIME))
      best = static_cast<int>(i + 1);
  }
  return best;
}

namespace {

// The first row shown after (step 1) or before (step -1) `from` that `wanted` accepts.
template <typename F>
int find_shown(const std::vector<int>& shown, int from, int step, F wanted) {
  auto it = std::find(shown.begin(), shown.end(), from);
  // When `from` is hidden or out of range, it is returned unchanged.
  if (it == shown.end()) return from;
  auto i = it - shown.begin();
  for (i += step; i >= 0 && i < static_cast<long>(shown.size()); i += step)
    if (wanted(shown[static_cast<size_t>(i)])) return shown[static_cast<size_t>(i)];
  return from;
}

}  // namespace

int CREPORTMANAGER::NEXTRECORD(int from) const {
  return find_shown(visible_rows(), from, 1, [](int) { return true; });
}
int CREPORTMANAGER::PREVIOUSRECORD(int from) const {
  return find_shown(visible_rows(), from, -1, [](int) { return true; });
}
int CREPORTMANAGER::NEXTLEVEL(int from) const {
  if (from < 1 || from > static_cast<int>(REPORTTREEQUEUE.size())) return from;
  const int level = abs_level(REPORTTREEQUEUE[static_cast<size_t>(from - 1)]);
  return find_shown(visible_rows(), from, 1, [&](int r) {
    return abs_level(REPORTTREEQUEUE[static_cast<size_t>(r - 1)]) == level;
  });
}
int CREPORTMANAGER::PREVIOUSLEVEL(int from) const {
  if (from < 1 || from > static_cast<int>(REPORTTREEQUEUE.size())) return from;
  const int level = abs_level(REPORTTREEQUEUE[static_cast<size_t>(from - 1)]);
  return find_shown(visible_rows(), from, -1, [&](int r) {
    return abs_level(REPORTTREEQUEUE[static_cast<size_t>(r - 1)]) == level;
  });
}
int CREPORTMANAGER::NEXTPARENT(int from) const {
  if (from < 1 || from > static_cast<int>(REPORTTREEQUEUE.size())) return from;
  // One level up, but never below 1: from a layout (2) it finds the next folder or broken file,
  // from a folder (1) or the root (0) the next level-1 row.
  const int level = std::max(1, abs_level(REPORTTREEQUEUE[static_cast<size_t>(from - 1)]) - 1);
  return find_shown(visible_rows(), from, 1, [&](int r) {
    return abs_level(REPORTTREEQUEUE[static_cast<size_t>(r - 1)]) == level;
  });
}
int CREPORTMANAGER::PREVIOUSPARENT(int from) const {
  if (from < 1 || from > static_cast<int>(REPORTTREEQUEUE.size())) return from;
  const int level = std::max(1, abs_level(REPORTTREEQUEUE[static_cast<size_t>(from - 1)]) - 1);
  // Searching backward from a layout, the nearest level-1 row is its own folder.
  return find_shown(visible_rows(), from, -1, [&](int r) {
    return abs_level(REPORTTREEQUEUE[static_cast<size_t>(r - 1)]) == level;
  });
}

bool CREPORTMANAGER::REMOVEENTRY(int row, std::string& error) {
  if (row < 1 || row > static_cast<int>(REPORTTREEQUEUE.size())) return false;
  // Copied because REFRESHTREE below replaces REPORTTREEQUEUE.
  const ReportTreeRow r = REPORTTREEQUEUE[static_cast<size_t>(row - 1)];
  if (r.FILENAME.empty()) return false;
  const std::string path = layout_path(r);
  std::error_code ec;
  // remove answers false without an error code for a file that is already gone, and the message
  // then has no reason in brackets.
  if (!fs::remove(path, ec) || ec) {
    error = "The report layout " + r.FILENAME + " cannot be removed" +
            (ec ? " (" + ec.message() + ")" : std::string()) + ".";
    return false;
  }
  // The printer file is removed only after the layout, and its result is not checked.
  DELETEDEVMODE(path, r.DEVICENAME);
  REFRESHTREE();
  return true;
}

bool CREPORTMANAGER::UPDATEDEVMODE(int row, int mode) {
  if (row < 1 || row > static_cast<int>(REPORTTREEQUEUE.size())) return false;
  ReportTreeRow& r = REPORTTREEQUEUE[static_cast<size_t>(row - 1)];
  if (r.FILENAME.empty()) return false;
  const std::string path = layout_path(r);
  if (mode == 0) {
    // With nothing saved there is nothing to remove, so the printer has not changed.
    if (r.DEVICENAME.empty()) return false;
    DELETEDEVMODE(path, r.DEVICENAME);
    r.DEVICENAME.clear();
    return true;
  }
  // Any mode other than 0 asks for a printer.
  const std::string chosen = choose_printer_for(r.DEVICENAME);
  if (chosen.empty() || !SAVEDEVMODE(path, chosen)) return false;
  // The row is updated in place without a refresh, capped at 127 characters as LOADDEVMODE reads
  // it.
  r.DEVICENAME = chosen.substr(0, 127);
  return true;
}

}  // namespace tarnuvo::report
