/*
 * Turns each data line of the thread's import file into one record inserted through the file
 * manager. The constructor works out, for each column, its picture, its name and the file fields
 * it feeds. Start places the file and prepares the first record, and Step then alternates Insert
 * and Prepare until a deadline passes. Prepare reads a line, and Fill converts its fields into the
 * file manager's record buffer, so a record is prepared one step before its insert. Cuts found
 * while preparing wait in pending_cut_ until that insert succeeds. Stop, Cancel or the end of the
 * file take state_ out of Running, which ends Step's loop.
 */
#include "import/import_run.h"

#include <algorithm>

#include "dictionary/globals.h"
#include "import/csv_reader.h"
#include "platform/data/record_text.h"

namespace tarnuvo::import {

ImportRun::ImportRun(const ImportKind& kind, data::FileManager& file,
                     const std::vector<ImportColumn>& columns,
                     const std::vector<TargetRow>& targets, int64_t file_size, bool strip_header)
    : kind_(kind), file_(file), size_(file_size), strip_header_(strip_header) {
  const storage::FileDef& def = file_.def();
  // Any target mapped to the autonumber key's first field is dropped below, so the insert alone
  // sets the number.
  int numbered = -1;  // the autonumbered field: never set from a column
  if (file_.autonumber_key() >= 0)
    numbered = def.keys[static_cast<size_t>(file_.autonumber_key())].components.front().field;
  for (const ImportColumn& c : columns) {
    pictures_.push_back(c.PICTURE);
    names_.push_back(c.FIELD);
    std::vector<Feed> feeds;
    // Targets past kind_.targets are ignored, and a field name the file lacks (field_index < 0) is
    // skipped without a message. A column may feed several fields, in target order.
    for (size_t t = 0; t < targets.size() && t < kind_.targets.size(); ++t) {
      if (targets[t].SOURCEFIELD != c.FIELD) continue;
      const int field = def.field_index(kind_.targets[t].field);
      if (field < 0 || field == numbered) continue;
      feeds.push_back({field, kind_.targets[t].conversion});
    }
    // One entry per column, even an empty one, keeps pictures_, names_ and feeds_ aligned with the
    // fields of a line by index.
    feeds_.push_back(std::move(feeds));
  }
}

int ImportRun::percent() const {
  // A size of 0 answers 0 instead of dividing. For example, 3000 bytes read of 12000 gives 25.
  if (size_ <= 0) return 0;
  return static_cast<int>(std::min<int64_t>(100, bytes_ * 100 / size_));
}

void ImportRun::Stop(std::string reason) {
  state_ = State::Stopped;
  stop_line_ = Import_Line_Number();
  reason_ = std::move(reason);
}

bool ImportRun::Fill() {
  const storage::FileDef& def = file_.def();
  unsigned char* record = file_.buffer();
  // Clearing the record and its blobs for each line keeps the previous line's values out of fields
  // this line leaves empty.
  data::clear_record(def, record);
  file_.file().clear_blobs();
  pending_cut_ = 0;
  pending_first_cut_.clear();
  for (size_t c = 0; c < feeds_.size(); ++c) {
    // Every field is read, even for unassigned columns, so field c stays column c. Unassigned ones
    // skip deformatting, so their text never stops the run.
    if (Next_Import_Field() == kNoField) break;  // the rest keep their empty values
    if (feeds_[c].empty()) continue;
    std::string why;
    // Deformatting happens once per column, and all of its feeds share the converted Import_Field.
    if (!Deformat_Import_Field(pictures_[c], &why)) {
      Stop(names_[c] + " «" + Import_Field + "» cannot be read with the picture " + pictures_[c] +
           ": " + why);
      return false;
    }
    for (const Feed& f : feeds_[c]) {
      const storage::FieldDef& field = def.fields[static_cast<size_t>(f.field)];
      bool cut = false;
      why = store_target(field, f.conversion, Import_Field, record, &cut);
      if (!why.empty()) {
        Stop(names_[c] + " into " + field.name + ": " + why);
        return false;
      }
      if (cut && pending_cut_++ == 0)
        pending_first_cut_ = "line " + std::to_string(Import_Line_Number()) + ", " + names_[c] +
                             " into " + field.name;
    }
  }
  return true;
}

bool ImportRun::Prepare() {
  const int32_t bytes = Next_Import_Line();
  if (bytes == 0) return false;
  // The answer includes skipped empty lines and line ends, so bytes_ can reach the file's size.
  bytes_ += bytes;
  // Both checks stop the run before Fill, so no field of a refused line is stored.
  if (const int32_t open = Import_Line_Open_Quote(); open != 0) {
    Stop("the quote opened in line " + std::to_string(open) + " is not closed");
    return false;
  }
  if (Import_Line_Length() > kMaxLineBytes) {
    Stop("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    return false;
  }
  return Fill();
}

bool ImportRun::Start() {
  Rewind_Import_File(true);
  if (strip_header_) {
    const int32_t bytes = Next_Import_Line();
    // A file holding only the header completes with no record added.
    if (bytes == 0) {
      state_ = State::Completed;
      return false;
    }
    bytes_ += bytes;
  }
  if (!Prepare()) {
    // A false Prepare is either the end of the file, which leaves Running and becomes Completed,
    // or a stop, whose Stopped state is kept.
    if (state_ == State::Running) state_ = State::Completed;
    return false;
  }
  return true;
}

bool ImportRun::Step(std::chrono::steady_clock::time_point deadline) {
  while (state_ == State::Running) {
    // The file manager's message caption becomes the reason, and the field is named only for the
    // out-of-range and not-in-list messages.
    if (file_.Insert() != data::Level::Benign) {
      const data::ThreadStatus s = file_.errors().status();
      const data::MessageDef* m = data::find_message(s.message);
      std::string why = m ? m->caption : "the record could not be added";
      if (m && !s.field.empty() &&
          (s.message == data::Msg_FieldOutOfRange || s.message == data::Msg_FieldNotInList))
        why += " in " + s.field;
      Stop(why);
      return false;
    }
    ++added_;
    // first_cut_ is taken only when no added record had a cut yet, and a record whose insert fails
    // never adds its cuts.
    if (pending_cut_ > 0 && cut_ == 0) first_cut_ = pending_first_cut_;
    cut_ += pending_cut_;
    if (!Prepare()) {
      if (state_ == State::Running) state_ = State::Completed;
      return false;
    }
    // The deadline is checked only after an insert, so each Step call adds at least one record.
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return state_ == State::Running;
}

void ImportRun::Cancel() {
  if (state_ != State::Running) return;
  state_ = State::Cancelled;
  // The prepared line, which was never inserted, is the line reported.
  stop_line_ = Import_Line_Number();
}

std::string ImportRun::Summary() const {
  const std::string added = added_ == 1 ? std::string("1 record was added")
                                        : std::to_string(added_) + " records were added";
  const std::string line = std::to_string(stop_line_);
  const std::string cuts = cut_ == 0 ? std::string()
                                     : "|Texts cut to fit: " + std::to_string(cut_) +
                                           ", the first in " + first_cut_ + ".";
  switch (state_) {
    case State::Completed:
    case State::Running:
      return "Process Completed: " + added + "." + cuts;
    case State::Cancelled:
      return "Import cancelled: " + added + ".|Line " + line +
             " and the lines after it were not imported." + cuts;
    case State::Stopped:
      return "The import stopped at line " + line + ": " + reason_ + ".|" + added + "; line " +
             line + " and the lines after it were not imported." + cuts;
  }
  return added + cuts;
}

}  // namespace tarnuvo::import
