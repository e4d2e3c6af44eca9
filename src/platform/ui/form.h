// The class library's form: a window manager over one record of a primary file.
//
// The request taken from Request_Code fixes the form's mode:
//   insert  the record is primed through the file manager: cleared, linked to the caller's
//           record by PrimeLinks(), and (an autonumbered file) added at once under the next
//           number; then PrimeNewFields() gives defaults;
//   change  the record in the thread's buffer (the caller read it) is edited;
//   view    entries are read-only, OK and Cancel only close, called procedures answer cancelled;
//   delete  with DeleteAction 2 (ask message 11 first) or 4 (do not ask) the record and its
//           children are deleted through the relation manager and no window opens; the response
//           is completed when the record was deleted.
// The title becomes "View Record", "Record Will Be Added" or "Record Will Be Changed" when the
// loop starts.
//
// OK runs an accept-all pass (every control's checks again; a check that selects a control stops
// it), then completes: the record is copied into the thread's history copy of this form and
// written (insert, or update with its cascade); the form closes with response completed, or
// stays open with the focus on its first field when the write failed (a duplicate key, a check).
//
// Closing without completing: an insert or change whose record differs from the one primed (for
// an insert also when a child form wrote records meanwhile) asks message 38 (Yes saves through
// OK, No goes on, Cancel stays) or, with OnCancel ConfirmCancel, message 10 (only Yes goes on);
// a cancelled insert then deletes the reserved record with its children.
//
// History: Ctrl+H (HistoryKey) in a history field puts back the field's value from the thread's
// history copy of this form (cleared when the form first runs on the thread).
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/window_manager.h"

namespace tarnuvo::ui {

enum class CancelAction : uint8_t {
  AskSave,            // message 38: Yes / No / Cancel
  SaveWithoutAsking,  // as Yes
  ConfirmCancel,      // message 10: lose the changes?
};

// What the form's delete request does.
inline constexpr uint8_t kDeleteAsk = 2;     // message 11, then delete; no window
inline constexpr uint8_t kDeleteNoAsk = 4;   // delete at once; no window
inline constexpr uint8_t kDeleteWindow = 1;  // open the window; OK deletes

class FormWindow : public WindowManagerClass {
 public:
  FormWindow(Window& window, std::string procedure_name, data::RelationManager& primary,
             data::ErrorManager& errors = data::GlobalErrorManager);

  data::RelationManager& Primary;
  CancelAction OnCancel = CancelAction::AskSave;
  uint8_t DeleteAction = kDeleteAsk;
  int HistoryKey = key::CtrlH;

  // Binds `control` to field `field` of the primary record buffer. False when there is no such
  // control or field.
  bool BindField(int control, std::string_view field);
  // Shows field `field` in `control` without ever reading it back: a computed value (a total)
  // that no pass of OK takes from the screen, so it cannot refuse OK.
  bool ShowField(int control, std::string_view field);
  // Ctrl+H in `control` puts back `field` from the history copy.
  bool AddHistoryField(int control, std::string_view field);
  // Records written in child files count as a change of a new record.
  void MarkChildChanged() { child_changed_ = true; }
  bool ChildChanged() const { return child_changed_; }
  // The record differs from the one primed (or a child changed, on insert).
  bool RecordChanged() const;

  // The thread's history copy of a form (cleared to the empty record when first asked for).
  static std::vector<unsigned char>& HistoryCopy(std::string_view procedure,
                                                 const storage::FileDef& def);

  void RunEventLoop() override;
  data::Level PrimeFields() override;
  void InitOpened() override;
  void SetAlertKeys() override;
  data::Level TakeWindowEvent() override;
  data::Level TakeCompleted() override;
  data::Level HandleCloseRequest() override;
  // An insert that did not complete removes its reserved record on every way out (the program
  // closing under an open message too) before the files close.
  data::Level Kill() override;
  uint8_t RunCalledProcedure(int number, uint8_t request) override;

  virtual data::Level CompleteInsert();
  virtual data::Level CompleteChange();
  virtual data::Level CompleteDelete();

 private:
  // After a failed write: the form stays, with the focus on its first field.
  data::Level stay();

  std::vector<unsigned char> primed_;
  bool child_changed_ = false;
  std::vector<std::pair<int, int>> history_fields_;  // control, field index
};

}  // namespace tarnuvo::ui
