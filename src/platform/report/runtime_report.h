// The report engine's run object: a print procedure derives it, supplies the data through the
// data-source operations and receives the produced pages in OutputReport.
//
// LOADREPORT reads a layout and leaves its type, filter and order in REPORTTYPE, FILTER and
// ORDER. PROCESSDATA then produces the pages into PRINTPREVIEWQUEUE:
//   OpenView, then FetchNext until FETCHERRORCODE is not 0; after each record SaveCurrent; a
//   change of a group's value prints the group footers with RestorePrevious in force and then
//   RestoreCurrent before the headers; after the last record RestoreCurrent, the footers and the
//   summary; CloseView; OutputReport.
// The title prints on the first page, the page header on every page (after the title) and the
// page footer at the bottom of every page, so a report without records still prints them. A band
// taller than the room of an empty page is clipped to it. Production stops at kMaxPages pages, or
// once the pages hold more than kMaxHeldBytes (a layout of many items over many records), and
// says so in notes().
//
// The names a layout uses (fields, expressions, hide-if) are read through bindings(), which the
// deriving procedure fills for one run. Everything runs on the caller's thread; a
// QGuiApplication must exist (fonts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/expression.h"
#include "platform/report/display_list.h"
#include "platform/report/layout.h"

class QByteArray;

namespace tarnuvo::report {

inline constexpr size_t kMaxPages = 10000;
// What the produced pages may hold at most (their display lists: every drawing with its texts).
inline constexpr size_t kMaxHeldBytes = size_t{256} << 20;
// A picture file may hold at most this many bytes.
inline constexpr int64_t kMaxImageFileBytes = int64_t{64} << 20;

// A picture file's bytes: only a regular file of its own name (never a link, which could lead
// out of the layout's folder), its type checked before anything is read (a pipe would block).
bool read_image_file(const std::string& path, QByteArray& bytes);

class RuntimeReport {
 public:
  RuntimeReport() = default;
  virtual ~RuntimeReport() = default;
  RuntimeReport(const RuntimeReport&) = delete;
  RuntimeReport& operator=(const RuntimeReport&) = delete;

  // --- Fields ----------------------------------------------------------------------------
  std::string FILENAME;  // the layout's name as handed over
  std::string SEARCHPATH;
  std::string REPORTTYPE;
  std::string REPORTNAME;
  std::string FILTER;
  std::string ORDER;
  Layout REPORT;               // the open report
  Document PRINTPREVIEWQUEUE;  // the produced pages
  int RESPONSE = 2;            // 1 completed, 2 cancelled
  int64_t MAXPROCESSEDRECORDS = 0;
  std::string LEVELSTRING;  // the report dictionary
  int FETCHERRORCODE = 0;

  // --- Operations ------------------------------------------------------------------------
  // Reads the layout file at `path` (already resolved by the caller); false, with the reason
  // in load_error(), when it is missing or refused.
  bool LOADREPORT(const std::string& path);
  // Produces the pages and calls OutputReport; RESPONSE := 1 when the pages were delivered.
  void PROCESSDATA();
  // The designer (designer.h) over REPORT, saved to DESIGNPATH (Save) or to a file of the user's
  // naming in DESIGNFOLDER (Save As). RESPONSE := 1 when the layout was saved at least once,
  // else 2. DESIGNSAVEDAS holds the last file written under a new name.
  void EDITPAGE();
  std::string DESIGNPATH;    // the layout's file; empty for a new layout
  std::string DESIGNFOLDER;  // the layouts' folder
  std::string DESIGNSAVEDAS;

  // --- The designer's files (design_files.cpp) ---------------------------------------------
  // A layout is named by a plain file name in DESIGNFOLDER (".rpt" added when it has none, a
  // path the file dialog gave inside the folder taken by its name); any other name is refused.
  // Each answers false (or empty) with the reason in design_error().
  // Writes REPORT whole to DESIGNPATH, or leaves the file as it was.
  virtual bool SAVEREPORT();
  // Writes REPORT under `name`; an existing file is replaced only when confirm_replace() says
  // so. DESIGNPATH and DESIGNSAVEDAS become the file written.
  virtual bool SAVEAS(const std::string& name);
  // Opens the layout `name` in place of REPORT (its type, filter and order too).
  virtual bool LOADAS(const std::string& name);
  // Copies the picture file `source` beside the layout (the loader reads pictures only from
  // there) and answers the plain name an image item gives it: its own name, or one with a
  // number added when another picture has it. Only a regular file that is a picture is taken.
  virtual std::string SETIMAGE(const std::string& source);
  const std::string& design_error() const { return design_error_; }
  // The file a layout name stands for in `folder`; empty, with why, when it is not allowed.
  // ".rpt" is added unless the name ends with it (the tree lists only those), or, for an open
  // (`existing`), unless a file of the name as given is there.
  static std::string design_file(const std::string& folder, std::string name, std::string& why,
                                 bool existing = false);

  Bindings& bindings() { return bindings_; }
  const std::string& load_error() const { return load_error_; }
  // What the run has to tell the user (the page cap), in order.
  const std::vector<std::string>& notes() const { return notes_; }
  // Records delivered by the last PROCESSDATA.
  int64_t processed() const { return processed_; }
  // What the pages may hold before production stops: kMaxHeldBytes, smaller in tests that
  // reach the bound.
  size_t max_held_bytes = kMaxHeldBytes;

 protected:
  // --- Data source, called by PROCESSDATA --------------------------------------------------
  virtual void OpenView() {}
  virtual void FetchNext() { FETCHERRORCODE = 1; }
  virtual void CloseView() {}
  virtual void SaveCurrent() {}
  virtual void RestoreCurrent() {}
  virtual void RestorePrevious() {}
  // Delivers PRINTPREVIEWQUEUE; answers whether it was delivered.
  virtual bool OutputReport() { return true; }
  // Whether the existing layout `path` may be replaced (asks the user).
  virtual bool confirm_replace(const std::string& path);

  std::vector<std::string> notes_;

 private:
  Bindings bindings_;
  std::string load_error_;
  std::string design_error_;
  int64_t processed_ = 0;
};

}  // namespace tarnuvo::report
