/*
 * Conversion drives one copy from start to end. prepare removes a stale temporary file, creates
 * and exclusively opens the new-layout file, and starts a transaction. run then feeds the window's
 * timer ticks into copy_some, which reads old rows in batches, carries each into the new layout,
 * maps BLOBs by name and adds it, committing every kRecordsPerCommit records. Afterwards run
 * commits the rest, rolls back any open transaction, and on success swaps the temporary file in
 * under a kept name; on any other outcome it removes the temporary file. prepare must come before
 * open_window because the bar's range uses total_.
 */
#include "import/conversion_window.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "import/convert_records.h"
#include "platform/core/fields.h"
#include "platform/core/picture.h"
#include "platform/storage/isam.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"

namespace tarnuvo::import {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kWorkPerTick = std::chrono::milliseconds(50);
constexpr int kBatch = 64;  // records read at a time
constexpr int kRecordsPerCommit = 1000;
// Passed to every connection_.begin, both the first and each one after a commit.
constexpr int kLockWaitMs = 1000;

// "1" -> "001", as the picture N03 shows a layout number.
std::string three_digits(int n) {
  std::string s = std::to_string(n);
  // 7 gives "007" and 42 gives "042"; 1234 has four digits and stays "1234".
  return s.size() >= 3 ? s : std::string(3 - s.size(), '0') + s;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// The name the old file keeps: "<name>$003", or the first free "<name>$003-2", "-3", ... when an
// earlier kept file has it. A kept name that is only a second link of the data file itself was
// left by a swap that a crash interrupted: it goes.
std::string kept_name(const FileUnderConversion& file, int version) {
  // For physical name "Products" and version 3, base is "Products$003"; the candidates are then
  // "Products$003", "Products$003-2", "Products$003-3", and so on.
  const std::string base = Make_Temporary_Name(file.physical_name, three_digits(version));
  const std::string physical = Data_File_Path(file.folder, file.physical_name);
  std::string name = base;
  for (int n = 2;; ++n) {
    const std::string path = Data_File_Path(file.folder, name);
    std::error_code ec;
    // A failed removal is ignored through ec; the path then still exists, so the loop moves on to
    // the next suffix.
    if (exists(path) && storage::same_file(path, physical)) std::filesystem::remove(path, ec);
    if (!exists(path)) return name;
    name = base + "-" + std::to_string(n);
  }
}

// The old file's BLOBs by the new file's: the same name, or -1.
std::vector<int> blob_map(const storage::FileDef& from, const storage::FileDef& to) {
  // Drops everything up to the last colon, so "Old:Notes" and "Notes" match.
  auto bare = [](const std::string& name) {
    size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
  };
  std::vector<int> map(to.blobs.size(), -1);
  // When several old BLOBs share a bare name, the last one wins, because later f overwrite map[t].
  for (size_t t = 0; t < to.blobs.size(); ++t)
    for (size_t f = 0; f < from.blobs.size(); ++f)
      if (bare(to.blobs[t].name) == bare(from.blobs[f].name)) map[t] = static_cast<int>(f);
  return map;
}

class Conversion {
 public:
  // Members initialize in declaration order: record_ and connection_ come before out_, so out_
  // receives a live buffer and connection. version - 1 indexes the old layout in file.versions,
  // and the last entry is the current layout.
  Conversion(FileUnderConversion& file, int version, storage::ConversionSource& old)
      : file_(file),
        version_(version),
        old_(old),
        new_def_(*file.versions.back().def),
        carrier_(defs(file), static_cast<size_t>(version - 1)),
        blobs_(blob_map(*file.versions[static_cast<size_t>(version - 1)].def, new_def_)),
        record_(new_def_.record_size),
        temp_name_(Make_Temporary_Name(file.physical_name, "tmp")),
        temp_path_(Data_File_Path(file.folder, temp_name_)),
        out_(new_def_, record_.data(), connection_, temp_path_),
        window_("File_Conversion", "File Conversion") {}

  uint8_t run();

 private:
  static std::vector<const storage::FileDef*> defs(const FileUnderConversion& f) {
    std::vector<const storage::FileDef*> d;
    for (const Version& v : f.versions) d.push_back(v.def);
    return d;
  }
  bool prepare();
  void open_window();
  // About kWorkPerTick of copying; false when the copy has ended (done_ or failed_).
  bool copy_some();
  void show_progress();
  // Only the latest failure is kept, because a later call overwrites code, text and file.
  void fail(int code, std::string text, std::string file) {
    failed_ = true;
    error_code_ = code;
    error_text_ = std::move(text);
    error_file_ = std::move(file);
  }
  // The file is closed first so that it can be removed.
  void remove_temp() {
    out_.close();
    if (exists(temp_path_)) storage::File::remove_file(temp_path_);
  }
  std::string completed_text(int64_t converted, const std::string& kept) const;

  FileUnderConversion& file_;
  int version_;
  storage::ConversionSource& old_;
  const storage::FileDef& new_def_;
  RecordCarrier carrier_;
  std::vector<int> blobs_;
  std::vector<unsigned char> record_;
  std::string temp_name_, temp_path_;
  storage::Connection connection_;
  storage::File out_;
  ui::Window window_;
  int processed_control_ = 0, info_control_ = 0;

  std::vector<storage::ConversionSource::Row> rows_;
  size_t next_row_ = 0;
  // total_: the old file's records as known before the copy, exact once it is done.
  int64_t total_ = 0, processed_ = 0, added_ = 0, since_commit_ = 0, skipped_ = 0, cut_ = 0;
  bool done_ = false, failed_ = false, cancelled_ = false;
  int error_code_ = 0;
  std::string error_text_, error_file_;
};

bool Conversion::prepare() {
  // Reported as kDriverError so that Show_File_Error shows the carrier's own text rather than a
  // generic code text.
  if (!carrier_.problem().empty()) {
    fail(storage::kDriverError, carrier_.problem(), file_.label);
    return false;
  }
  // Leftovers of an earlier attempt under the temporary name.
  if (exists(temp_path_)) {
    int code = storage::File::remove_file(temp_path_);
    if (code != storage::kNoError) {
      fail(code, "the file " + temp_name_ + " cannot be removed", temp_name_);
      return false;
    }
  }
  // Each step runs only if the previous one succeeded, and error keeps the text of the step that
  // failed.
  int code = out_.create();
  if (code == storage::kNoError) code = out_.open(storage::OpenMode::Exclusive);
  std::string error = out_.last_error();
  // The new file is nobody's until it is swapped in, synced: its commits need no syncs.
  if (code == storage::kNoError) code = storage::build_unsynced(connection_, error);
  if (code == storage::kNoError) {
    code = connection_.begin(kLockWaitMs);
    error = connection_.last_error();
  }
  if (code != storage::kNoError) {
    fail(code, error, temp_name_);
    return false;
  }
  // Read only after everything is set up; it is the estimate the bar starts from.
  total_ = old_.records();
  return true;
}

void Conversion::open_window() {
  window_.set_title("File Conversion - " + std::string(clip(file_.label)));
  window_.set_icon("~velmarind.ico");
  // The maximum is at least 1, so an empty old file still gives the bar a range.
  processed_control_ = window_.progress("?RECORDPROCESSED", 0, total_ > 0 ? total_ : 1);
  info_control_ = window_.string("?INFOSTRING", "");
  window_.at(info_control_).picture = "@s50";
  window_.open();
  show_progress();
}

void Conversion::show_progress() {
  // Clamped so the bar never passes its maximum when more rows arrive than total_ predicted. With
  // total_ 0 and processed_ 5, it shows 1.
  window_.at(processed_control_).progress = std::min(processed_, std::max<int64_t>(total_, 1));
  window_.at(info_control_).text = format_picture(
      "@s50",
      Value("Records processed " + std::to_string(processed_) + " of " + std::to_string(total_)));
}

bool Conversion::copy_some() {
  const Clock::time_point until = Clock::now() + kWorkPerTick;
  // Read once per tick; 0 or a negative value limits by time only.
  const int most = g_records_per_tick;
  int copied = 0;
  do {
    // Refill when the batch is used up; kRecordNotAvailable marks the end of the old file.
    if (next_row_ == rows_.size()) {
      rows_.clear();
      next_row_ = 0;
      int code = old_.read(kBatch, rows_);
      if (code == storage::kRecordNotAvailable) {
        done_ = true;
        // The final display then reads "n of n".
        total_ = processed_;  // counted while copying
        return false;
      }
      if (code != storage::kNoError) {
        fail(code, old_.last_error(), file_.physical_name);
        return false;
      }
    }
    const storage::ConversionSource::Row& row = rows_[next_row_++];
    int cut =
        carrier_.carry(reinterpret_cast<const unsigned char*>(row.image.data()), record_.data());
    ++processed_;
    // The cut count of a skipped row is dropped. continue still evaluates the loop condition, so
    // the row counts toward the per-tick limit.
    if (carrier_.skipped(record_.data())) {
      ++skipped_;
      continue;
    }
    cut_ += cut;
    // Every new BLOB is cleared first, so an unmapped one does not keep the previous record's
    // content.
    for (size_t b = 0; b < blobs_.size(); ++b) {
      std::string& blob = out_.blob(static_cast<int>(b));
      blob.clear();
      if (blobs_[b] >= 0) blob = row.blobs[static_cast<size_t>(blobs_[b])];
    }
    int code = out_.add();
    if (code != storage::kNoError) {
      fail(code, out_.last_error(), temp_name_);
      return false;
    }
    ++added_;
    // After the 1000th add, the transaction commits and a new one begins; run commits a last
    // partial batch.
    if (++since_commit_ == kRecordsPerCommit) {
      since_commit_ = 0;
      code = connection_.commit();
      if (code == storage::kNoError) code = connection_.begin(kLockWaitMs);
      if (code != storage::kNoError) {
        fail(code, connection_.last_error(), temp_name_);
        return false;
      }
    }
  } while (Clock::now() < until && (most <= 0 || ++copied < most));
  return true;
}

std::string Conversion::completed_text(int64_t converted, const std::string& kept) const {
  std::string text = "File: " + std::string(clip(file_.label)) +
                     "|Records converted: " + std::to_string(converted);
  if (skipped_ > 0) text += "|Records left out (number 0): " + std::to_string(skipped_);
  if (cut_ > 0) text += "|Texts cut to fit: " + std::to_string(cut_);
  text += "|Old file kept as: " + kept;
  return text;
}

uint8_t Conversion::run() {
  // Both codes are reset so that nothing left from an earlier request is read.
  ui::Request_Code = 0;
  ui::Response_Code = 0;
  if (prepare()) {
    open_window();
    window_.set_timer(1);
    // Only Timer events copy; any other event except a close is ignored.
    while (window_.accept()) {
      const ui::Event& e = window_.event();
      if (e.code == ui::EventCode::CloseWindow || e.code == ui::EventCode::CloseDown) {
        cancelled_ = true;
        break;
      }
      if (e.code != ui::EventCode::Timer) continue;
      bool more = copy_some();
      show_progress();
      if (!more) break;
    }
    window_.set_timer(0);
    // accept returning false with neither done_ nor failed_ counts as a cancel.
    if (!done_ && !failed_) cancelled_ = true;  // the window was closed under us
    if (done_) {
      // A failing final commit turns a finished copy into a failure.
      int code = connection_.commit();
      if (code != storage::kNoError) fail(code, connection_.last_error(), temp_name_);
    }
  }
  // Still open after a failure, a cancel or a failed commit; its uncommitted rows are discarded.
  if (connection_.in_transaction()) connection_.rollback();
  if (failed_) Show_File_Error(error_code_, error_text_, error_file_);

  bool converted = !failed_ && !cancelled_;
  // Equals added_ because the new file started empty.
  const int64_t records = converted ? added_ : 0;  // the new file held none before the copy
  // Closed before the swap so the temporary file is not held open.
  out_.close();
  if (converted) {
    // Chosen just before the swap, so stale links are cleared only on success.
    const std::string kept = kept_name(file_, version_);
    std::string error;
    int code = storage::swap_converted(old_, temp_path_, Data_File_Path(file_.folder, kept), error);
    if (code != storage::kNoError) {
      converted = false;
      Show_File_Error(code, error, temp_name_);
    } else {
      ui::message(completed_text(records, kept + ".isam"), "Conversion Completed",
                  data::Icon::Information, data::Button_Ok);
    }
  }
  old_.close();
  // This also covers a failed swap; remove_temp closes out_ again before removing the file.
  if (!converted) remove_temp();
  window_.close();
  // The cancel message is skipped when a failure has already shown its error.
  if (cancelled_ && !failed_) {
    // The old file stays, and the program cannot read it: the user is told what to do.
    file_.cancelled = true;
    const std::string label(clip(file_.label));
    ui::message("The conversion of " + label + " was cancelled; the program cannot open " + label +
                    " until it is converted. Start the program again to convert it.",
                "Conversion Cancelled", data::Icon::Exclamation, data::Button_Ok);
  }
  ui::Response_Code = converted ? ui::RequestCompleted : ui::RequestCancelled;
  return converted ? 0 : 1;
}

}  // namespace

// The Conversion lives only for this call, so its window, connection and new file end with it.
uint8_t File_Conversion(FileUnderConversion& file, int version, storage::ConversionSource& old) {
  Conversion c(file, version, old);
  return c.run();
}

}  // namespace tarnuvo::import
