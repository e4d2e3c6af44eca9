// A list control over rows held in memory (the system's in-memory lists): the window shows a page
// of the control's `lines` rows (kDefaultRows when 0) and this component turns the page with the
// keys, the scroll bar and the wheel, and keeps the selected row.
//
//   MemoryList columns(window, window.id_of("?IMPORTFIELDSLIST"));
//   columns.SetRows(rows);  // then Select(i); manager.AddItem(columns);
//
// Everything belongs to the window's thread.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/window_manager.h"

namespace tarnuvo::ui {

class MemoryList : public WindowComponent {
 public:
  static constexpr int kDefaultRows = 10;

  MemoryList(Window& window, int list);

  // Replaces the rows; the selection stays on the same index (within the new rows).
  void SetRows(std::vector<Row> rows);
  int count() const { return static_cast<int>(rows_.size()); }
  // The selected row (0-based), -1 when the list is empty.
  int Selected() const { return selected_; }
  // Selects row `index` (clamped to the rows) and turns the page so that it shows.
  void Select(int index);
  // No row selected (until the user or Select() chooses one).
  void Unselect();
  // Called after the user moved the selection.
  void OnSelect(std::function<void()> f) { on_select_ = std::move(f); }

  data::Level TakeEvent(const Event& e) override;

 private:
  int page() const;
  void Show();

  Window& window_;
  int list_;
  std::vector<Row> rows_;
  int selected_ = -1;
  int top_ = 0;
  std::function<void()> on_select_;
};

}  // namespace tarnuvo::ui
