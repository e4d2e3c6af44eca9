// A drop-down list (or combo) over a catalog file, with the catalog's form as its insert
// procedure.
//
// Its items are the values of one field of the catalog, read in the order of a key. When the user
// leaves it holding a text that no item is, the catalog's buffer is cleared, the text is put in
// the field and the insert procedure (the window's called procedure `number`) runs with request
// insert on this thread. Completed: the items are read again and the record just saved (left in
// the catalog's buffer by the form) is chosen: its value, not the text typed, goes to the
// control and its variable. Cancelled: the text is emptied and the control takes the focus back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/ui/window_manager.h"

namespace tarnuvo::ui {

class DropInsertList : public WindowComponent {
 public:
  // `catalog` is the thread's manager of the catalog file, opened by the window (AddFile);
  // `field` its field shown ("UNI:Unit"), `key` the key that orders the items.
  DropInsertList(WindowManagerClass& manager, int control, data::FileManager& catalog,
                 std::string field, int key, int number);

  // Reads the items again (the catalog's buffer is kept). Call from InitLists, after the files
  // are open; Program when the catalog cannot be read.
  data::Level Load();
  const std::vector<std::string>& items() const { return items_; }

  // Leaving the control: runs the insert procedure when its text is not an item. Notify when it
  // ran and was cancelled (the focus went back), Benign otherwise.
  data::Level TakeLeave();

  data::Level TakeEvent(const Event& event) override;
  void Reset(bool force) override;

 private:
  WindowManagerClass& manager_;
  int control_;
  data::FileManager& catalog_;
  std::string field_;
  int key_;
  int number_;
  std::vector<std::string> items_;
};

}  // namespace tarnuvo::ui
