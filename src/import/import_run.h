// One import run: the lines of the thread's import file become records of the data file, one by
// one, each inserted on its own through the file manager (which validates it and gives it the next
// number). There is no transaction around the run: what was inserted before a stop stays.
//
// A run stops at the first line it cannot take (a value that does not convert, a line longer than
// kMaxLineBytes, a quote never closed, an insert the file manager refuses) and says where and why;
// the header line, when stripped, is skipped without being read into the record. Text cut to its
// field's size is stored cut, and the closing message counts the cuts and names the first. The
// autonumbered field and every BLOB are cleared before each line, so no column can set a record's
// number.
//
// Step() works until a deadline and then returns, so a progress window stays responsive and can
// cancel between steps.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "import/import_lists.h"
#include "platform/data/file_manager.h"

namespace tarnuvo::import {

class ImportRun {
 public:
  enum class State { Running, Completed, Cancelled, Stopped };

  // `file` is the thread's open file manager of kind.label; `file_size` from Open_Import_File.
  ImportRun(const ImportKind& kind, data::FileManager& file,
            const std::vector<ImportColumn>& columns, const std::vector<TargetRow>& targets,
            int64_t file_size, bool strip_header);

  // Rewinds the import file, skips the header when asked and prepares the first record. False
  // when the run is over already (no data line, or the first one cannot be read).
  bool Start();
  // Inserts the prepared record and prepares the next, until `deadline` passes or the run ends;
  // answers whether it goes on.
  bool Step(std::chrono::steady_clock::time_point deadline);
  // Stops between two records: the prepared one is not inserted.
  void Cancel();

  State state() const { return state_; }
  int64_t added() const { return added_; }
  // Bytes read so far against the file's size, as a whole percentage of at most 100.
  int percent() const;
  // The line the run stopped at (cancelled: the first line not inserted); 0 when none.
  int32_t stop_line() const { return stop_line_; }
  const std::string& reason() const { return reason_; }
  // Texts of the added records that were cut to fit their fields.
  int64_t cut() const { return cut_; }
  // What the closing message says.
  std::string Summary() const;

 private:
  struct Feed {
    int field;  // index into the file's fields
    Conversion conversion;
  };
  // Reads the next line into the record; false at the end of the file or when the line cannot be
  // read (then the run has stopped).
  bool Prepare();
  bool Fill();
  void Stop(std::string reason);

  const ImportKind& kind_;
  data::FileManager& file_;
  std::vector<std::string> pictures_;     // per column
  std::vector<std::vector<Feed>> feeds_;  // per column, in target order
  std::vector<std::string> names_;        // per column: "Field_1"
  int64_t size_ = 0;
  bool strip_header_ = false;
  int64_t bytes_ = 0;
  int64_t added_ = 0;
  State state_ = State::Running;
  int32_t stop_line_ = 0;
  std::string reason_;
  // Cuts in the prepared record (counted once it is added), and in the added ones.
  int64_t pending_cut_ = 0;
  std::string pending_first_cut_;
  int64_t cut_ = 0;
  std::string first_cut_;  // "line 2, Field_1 into CUS:Name"
};

}  // namespace tarnuvo::import
