/*
 * Supplies FormWindow's overrides of the WindowManagerClass hooks for one record of a primary
 * file. PrimeFields prepares the request, or carries out a delete that needs no window, and
 * snapshots the primed record into primed_. RecordChanged later compares that snapshot with the
 * live buffer. TakeCompleted saves the record into the history copy and writes it, while
 * HandleCloseRequest and Kill decide what becomes of unsaved edits and of a reserved insert
 * record. History copies sit in a thread_local map keyed by procedure name, so each thread keeps
 * its own.
 */
#include "platform/ui/form.h"

#include <cstring>
#include <map>
#include <string>

#include "platform/data/record_text.h"
#include "platform/ui/field_binding.h"

namespace tarnuvo::ui {

using data::Level;

namespace {
// The history copies of this thread, by form.
thread_local std::map<std::string, std::vector<unsigned char>, std::less<>> t_history;
}  // namespace

FormWindow::FormWindow(Window& window, std::string procedure_name, data::RelationManager& primary,
                       data::ErrorManager& errors)
    : WindowManagerClass(window, std::move(procedure_name), errors), Primary(primary) {
  AddFile(primary);
}

// The copy is rebuilt as a cleared record when it is missing or its size differs from
// def.record_size, so a copy of another layout is never handed out. The std::less<> map lets the
// string_view lookup work without building a string.
std::vector<unsigned char>& FormWindow::HistoryCopy(std::string_view procedure,
                                                    const storage::FileDef& def) {
  auto it = t_history.find(procedure);
  if (it == t_history.end() || it->second.size() != def.record_size) {
    std::vector<unsigned char> empty(def.record_size, 0);
    data::clear_record(def, empty.data());
    it = t_history.insert_or_assign(std::string(procedure), std::move(empty)).first;
  }
  return it->second;
}

// Binds both get and set over the primary file's current buffer. It fails when the control id is
// invalid or the field name is unknown.
bool FormWindow::BindField(int control, std::string_view field) {
  if (!window().valid(control)) return false;
  std::optional<Binding> b = field_binding(Primary.file().def(), Primary.file().buffer(), field);
  if (!b) return false;
  window().bind(control, std::move(*b));
  return true;
}

bool FormWindow::ShowField(int control, std::string_view field) {
  if (!window().valid(control)) return false;
  std::optional<Binding> b = field_binding(Primary.file().def(), Primary.file().buffer(), field);
  if (!b) return false;
  // Only get is kept and set is left empty, so the window never writes this control back into the
  // record.
  window().bind(control, Binding{std::move(b->get), {}});
  return true;
}

// The field index is resolved once here, and TakeWindowEvent uses it to find the field's offset
// and size.
bool FormWindow::AddHistoryField(int control, std::string_view field) {
  int index = data::find_field(Primary.file().def(), field);
  if (!window().valid(control) || index < 0) return false;
  history_fields_.emplace_back(control, index);
  return true;
}

// On insert, a completed child write counts as a change on its own. Otherwise the snapshot is
// compared byte for byte with the buffer, and a size mismatch, such as before PrimeFields has run,
// counts as changed.
bool FormWindow::RecordChanged() const {
  if (Request == InsertRecord && child_changed_) return true;
  const auto& fm = Primary.file();
  return primed_.size() != fm.def().record_size ||
         std::memcmp(primed_.data(), fm.buffer(), primed_.size()) != 0;
}

// Delete and select requests leave the title as it was.
void FormWindow::RunEventLoop() {
  switch (Request) {
    case ViewRecord:
      window().set_title("View Record");
      break;
    case InsertRecord:
      window().set_title("Record Will Be Added");
      break;
    case ChangeRecord:
      window().set_title("Record Will Be Changed");
      break;
    default:
      break;
  }
  WindowManagerClass::RunEventLoop();
}

Level FormWindow::PrimeFields() {
  data::FileManager& fm = Primary.file();
  // A delete with DeleteAction 2 or 4 happens here through the relation manager. The response is
  // completed only when the delete returns Benign, and Notify tells the base class not to open the
  // window.
  if (Request == DeleteRecord && (DeleteAction == kDeleteAsk || DeleteAction == kDeleteNoAsk)) {
    Level l = Primary.Delete(DeleteAction == kDeleteAsk);
    Response = l == Level::Benign ? RequestCompleted : RequestCancelled;
    return Level::Notify;  // no window
  }
  if (Request == InsertRecord) {
    // The link to the caller's record goes in before the record is added, so the reserved
    // record carries it from its first write.
    if (Level l = fm.PrimeRecord([this] { PrimeLinks(); }); l != Level::Benign) return l;
    PrimeNewFields();
  }
  // The snapshot is taken after PrimeLinks and PrimeNewFields, so their defaults do not count as
  // user changes.
  primed_.assign(fm.buffer(), fm.buffer() + fm.def().record_size);
  HistoryCopy(procedure_name(), fm.def());  // cleared on the thread's first run of the form
  return Level::Benign;
}

// Only view requests change anything: every Entry, Spin and DropCombo control, numbered 1 to
// control_count, becomes read-only.
void FormWindow::InitOpened() {
  if (Request != ViewRecord) return;
  Window& w = window();
  for (int i = 1; i <= w.control_count(); ++i) {
    ControlType t = w.at(i).type;
    if (t == ControlType::Entry || t == ControlType::Spin || t == ControlType::DropCombo) {
      w.at(i).read_only = true;
    }
  }
}

void FormWindow::SetAlertKeys() {
  WindowManagerClass::SetAlertKeys();
  // The history key is registered only when at least one history field exists and the key is
  // nonzero.
  if (!history_fields_.empty() && HistoryKey != 0) window().alert(HistoryKey);
}

Level FormWindow::TakeWindowEvent() {
  const Event& e = event();
  // The event's control is the one with the focus. Only a registered history field takes the key,
  // and any other control passes it to the base class.
  if (e.code == EventCode::AlertKey && e.key == HistoryKey && HistoryKey != 0) {
    for (auto [control, index] : history_fields_) {
      if (control != e.control) continue;
      data::FileManager& fm = Primary.file();
      const storage::FieldDef& f = fm.def().fields[static_cast<size_t>(index)];
      const std::vector<unsigned char>& copy = HistoryCopy(procedure_name(), fm.def());
      // Copies just this field's f.size bytes at f.offset from the history copy into the live
      // buffer, then redisplays the control.
      std::memcpy(fm.buffer() + f.offset, copy.data() + f.offset, f.size);
      window().display(control);
      return Level::Notify;
    }
  }
  return WindowManagerClass::TakeWindowEvent();
}

Level FormWindow::TakeCompleted() {
  data::FileManager& fm = Primary.file();
  switch (Request) {
    case InsertRecord:
    case ChangeRecord: {
      // The history copy is updated before the write, so it keeps the entered values even when the
      // write fails and the form stays open.
      std::vector<unsigned char>& copy = HistoryCopy(procedure_name(), fm.def());
      copy.assign(fm.buffer(), fm.buffer() + fm.def().record_size);
      return Request == InsertRecord ? CompleteInsert() : CompleteChange();
    }
    case DeleteRecord:
      return CompleteDelete();
    default:
      // View and any other request simply close.
      window().post(EventCode::CloseWindow);
      return Level::Notify;
  }
}

Level FormWindow::stay() {
  window().select(first_field());
  return Level::Notify;
}

Level FormWindow::CompleteInsert() {
  // An insert is written through the file manager, while a change and a delete go through the
  // relation manager.
  if (Primary.file().Insert() != Level::Benign) return stay();
  Response = RequestCompleted;
  window().post(EventCode::CloseWindow);
  return Level::Notify;
}

Level FormWindow::CompleteChange() {
  if (Primary.Update() != Level::Benign) return stay();
  Response = RequestCompleted;
  window().post(EventCode::CloseWindow);
  return Level::Notify;
}

Level FormWindow::CompleteDelete() {
  if (Primary.Delete(false) != Level::Benign) return stay();
  Response = RequestCompleted;
  window().post(EventCode::CloseWindow);
  return Level::Notify;
}

Level FormWindow::HandleCloseRequest() {
  // Once the request has completed, the close goes ahead with no questions.
  if (Response == RequestCompleted) return Level::Benign;
  if ((Request == InsertRecord || Request == ChangeRecord) && RecordChanged()) {
    switch (OnCancel) {
      case CancelAction::AskSave: {
        data::Button b = errors().Ask(data::Msg_SaveRecord);
        if (b == data::Button_Yes) {
          // Yes does not save here: it posts Accepted to the OK control so the normal OK path
          // saves, and Notify keeps the window open meanwhile.
          if (OkControl != 0) window().post(EventCode::Accepted, OkControl);
          return Level::Notify;
        }
        // Any answer other than Yes or No keeps the form open.
        if (b != data::Button_No) return Level::Notify;
        break;
      }
      case CancelAction::SaveWithoutAsking:
        if (OkControl != 0) window().post(EventCode::Accepted, OkControl);
        return Level::Notify;
      case CancelAction::ConfirmCancel:
        if (errors().Ask(data::Msg_ConfirmCancel) != data::Button_Yes) return Level::Notify;
        break;
    }
  }
  // A cancelled insert removes its reserved record. If that fails, the window stays open.
  if (Request == InsertRecord && Primary.CancelAutoInc() != Level::Benign) return Level::Notify;
  return Level::Benign;
}

Level FormWindow::Kill() {
  // The result of CancelAutoInc is ignored here, so the base Kill always runs.
  if (Request == InsertRecord && Response != RequestCompleted) Primary.CancelAutoInc();
  return WindowManagerClass::Kill();
}

uint8_t FormWindow::RunCalledProcedure(int number, uint8_t request) {
  uint8_t response = WindowManagerClass::RunCalledProcedure(number, request);
  // Only a called child form that completed an insert, change or delete marks the record as
  // changed.
  if (response == RequestCompleted && is_child_form(number) &&
      (request == InsertRecord || request == ChangeRecord || request == DeleteRecord)) {
    child_changed_ = true;
  }
  return response;
}

}  // namespace tarnuvo::ui
