// The tree of the report layouts in a folder: the root, a folder per report type with the layouts
// of that type, and what does not load. The report manager window shows it; the tree keeps each
// layout's saved printer and carries out the window's operations on the rows.
//
// Rows are kept in tree order in REPORTTREEQUEUE. Levels: the root 0 (it never contracts),
// folders 1, layouts 2; a negative level is a contracted row, whose rows below are hidden. The
// folders follow REPORTTYPES, then a folder per other type found (by type); a file that does not
// load comes last, at level 1, READONLY. Row numbers in the operations count every row from 1,
// shown or hidden; 0 is no row.
//
// A layout's saved printer is the printer's name in "<layout file>.printer" beside it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarnuvo::report {

inline constexpr int16_t kIconRoot = 1;
inline constexpr int16_t kIconFolder = 2;
inline constexpr int16_t kIconReport = 3;

struct ReportTreeRow {
  std::string FILENAME;   // the layout's file name in the folder; empty for the root and folders
  std::string SHORTNAME;  // the name without its extension
  int32_t FILEDATE = 0;   // day number of the file's last change
  int32_t FILETIME = 0;   // time number of it (whole seconds)
  int32_t FILESIZE = 0;
  uint8_t FILEATTRIB = 0;  // 1 when the file cannot be written
  std::string DISPLAY;     // the layout's name, a folder's description, the root's name
  int16_t ICON = 0;        // kIconRoot, kIconFolder, kIconReport
  int32_t LEVEL = 0;       // tree level; negative while contracted
  std::string REPORTTYPE;
  int32_t SORTFIELD = 0;   // the row's place in its folder by the current sort
  std::string DEVICENAME;  // the saved printer; empty when none
  uint8_t READONLY = 0;    // a file that does not load as a layout
};

struct ReportTypeEntry {
  std::string type;
  std::string description;
};

class CREPORTMANAGER {
 public:
  virtual ~CREPORTMANAGER() = default;

  std::vector<ReportTreeRow> REPORTTREEQUEUE;
  std::string ROOTLEVELNAME = "Reports";
  std::vector<ReportTypeEntry> REPORTTYPES;
  // The sort of the layouts within their folders: the column (1 report, 2 file, 3 date, 4 time,
  // 5 printer; 0 the file name) and the direction (0 ascending, 1 descending).
  int32_t SORTORDER = 0;
  int32_t SORTDIRECTION = 0;
  // The layouts' folder, "\" or "/" separated, relative to the data folder (".\").
  std::string FINDPATH = ".\\";
  // The data folder FINDPATH is relative to; empty: the current folder.
  std::string BASEFOLDER;

  // Reads the folder again. Folders keep their expanded or contracted state; new ones come
  // expanded. Files known from before by size and time are not read again; the others are read
  // and checked on the shared work pool's threads (cost: one layout parse per changed file,
  // spread over the machine's cores).
  void REFRESHTREE();
  void EXPANDALL();
  void CONTRACTALL();
  // A click on the header of `column` (1-based): sorts by it, or reverses the sort when it is
  // the column sorted by already. True when the order changed.
  bool SETSORTORDER(int column);

  // Navigation from row `from` over the rows shown; each answers the row to go to, or `from`
  // when there is none.
  int NEXTRECORD(int from) const;
  int PREVIOUSRECORD(int from) const;
  int NEXTLEVEL(int from) const;       // the next row of the same level
  int PREVIOUSLEVEL(int from) const;   // the previous row of the same level
  int NEXTPARENT(int from) const;      // the next row one level up (a folder: the next folder)
  int PREVIOUSPARENT(int from) const;  // the row's parent (a folder: the previous folder)

  // Removes the layout file of `row` and its saved printer, then reads the tree again. Answers
  // false with the reason when the file cannot be removed.
  virtual bool REMOVEENTRY(int row, std::string& error);
  // `mode` 1: asks for a printer (proposing the saved one) and saves it for the row's layout;
  // 0: removes the saved printer. True when the row's printer changed.
  bool UPDATEDEVMODE(int row, int mode);

  // The folder the layouts are read from, as a path (`findpath` under `base`).
  virtual std::string RPTDIRECTORY(const std::string& base, const std::string& findpath);
  // The saved printer of the layout at `layout_path` into `device`; false when there is none.
  virtual bool LOADDEVMODE(const std::string& layout_path, std::string& device);
  virtual bool SAVEDEVMODE(const std::string& layout_path, const std::string& device);
  virtual bool DELETEDEVMODE(const std::string& layout_path, const std::string& device);

  // Row numbers of the rows shown, in order.
  std::vector<int> visible_rows() const;
  // The place of `row` among the rows shown (1-based), 0 when it is hidden or no row.
  int visible_number(int row) const;
  // Whether `row` has rows below it in the tree.
  bool has_children(int row) const;
  // Expands every contracted row above `row` so that it shows.
  void show_row(int row);
  // Flips a folder between expanded and contracted; false for any other row.
  bool toggle(int row);
  // The layout row changed last (latest date, then time); the first in tree order on a tie; 0
  // when there is no layout.
  int newest_row() const;
  // The full path of a row's layout file.
  std::string layout_path(const ReportTreeRow& row);
  // How many files the last REFRESHTREE read (for tests and the benchmark).
  int files_read() const { return files_read_; }

 protected:
  // Asks for the printer of a layout, proposing `proposed`; empty when cancelled.
  virtual std::string choose_printer_for(const std::string& proposed);

 private:
  struct Known {
    int64_t size = 0;
    int64_t stamp = 0;
    bool ok = false;
    std::string name, type;
  };
  struct LayoutFile;
  struct FolderScan;
  // The steps of REFRESHTREE: the folder's files, the changed layouts read, each file's row, and
  // the rows in tree order.
  FolderScan scan_folder(const std::string& folder) const;
  void read_changed(std::vector<LayoutFile>& layouts);
  void sort_out(const std::string& folder, FolderScan& scan, std::vector<ReportTreeRow>& layouts,
                std::vector<ReportTreeRow>& broken);
  std::vector<ReportTreeRow> tree_of(const std::map<std::string, bool>& contracted,
                                     const std::vector<ReportTreeRow>& layouts,
                                     std::vector<ReportTreeRow> broken) const;

  std::map<std::string, Known> known_;
  int files_read_ = 0;
};

}  // namespace tarnuvo::report
