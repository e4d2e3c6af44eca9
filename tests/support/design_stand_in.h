// A small window in place of the report designer, for the desktop canvas's tests and the
// designer bench (which measure the canvas, not the designer's panels and menus): a tree of fields
// ?FIELDS and a canvas ?CANVAS over a report::DesignModel. Its handler turns the canvas's actions
// into the model's gestures (click, drag, drop of a field, Ctrl+Z undoes) and shows the model's
// shapes again; after each of these events it publishes the layout and what it handled, for a test
// to wait on.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/design_model.h"
#include "platform/report/designer.h"
#include "platform/ui/events.h"
#include "platform/ui/view_state.h"
#include "platform/ui/window.h"

namespace tarnuvo::standin {

// What the window handled so far, shared with the test's thread.
class Published {
 public:
  void publish(const report::Layout& layout, std::string event) {
    std::lock_guard lock(mutex_);
    layout_ = layout;
    events_.push_back(std::move(event));
  }
  report::Layout layout() const {
    std::lock_guard lock(mutex_);
    return layout_;
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  size_t count() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  mutable std::mutex mutex_;
  report::Layout layout_;
  std::vector<std::string> events_;
};

inline double mm(int hundredths) { return hundredths / 100.0; }

// The window's procedure: runs until closed or the runtime ends every loop. `grid`: the model's
// snap in millimetres (0: none).
inline void design_window(report::Layout layout, double grid, Published& out) {
  report::DesignModel model(std::move(layout));
  model.set_grid(grid);
  ui::Window w("Design_Stand_In", "Design Stand-In");
  const int fields = w.list("?FIELDS", {{"Field", 30, ui::Align::Left, ""}});
  w.at(fields).rows = {{{{"Invoice"}}, 0, ui::RowState::Open},
                       {{{"Site"}}, 1, ui::RowState::Leaf},
                       {{{"Contact"}}, 1, ui::RowState::Leaf}};
  const int canvas = w.canvas("?CANVAS");
  w.alert(ui::key::Ctrl | 'Z');
  w.at(canvas).shapes = report::design_shapes(model);
  out.publish(model.layout(), "opened");
  if (!w.open()) return;
  while (w.accept()) {
    const ui::Event& e = w.event();
    if (e.code == ui::EventCode::CloseWindow) break;
    if (e.control != canvas && e.code != ui::EventCode::AlertKey) continue;  // focus moves
    const auto how = e.key & ui::key::Shift  ? report::SelectHow::Add
                     : e.key & ui::key::Ctrl ? report::SelectHow::Toggle
                                             : report::SelectHow::Only;
    std::string what = ui::event_name(e.code);
    if (e.code == ui::EventCode::Clicked) {
      model.click(mm(e.x), mm(e.y), how);
    } else if (e.code == ui::EventCode::Dragged) {
      model.drag(mm(e.x), mm(e.y), mm(e.x2), mm(e.y2));
    } else if (e.code == ui::EventCode::Dropped) {
      model.drop_field(e.text, "@s20", mm(e.x), mm(e.y));
    } else if (e.code == ui::EventCode::AlertKey && e.key == (ui::key::Ctrl | 'Z')) {
      model.undo();
    } else if (e.code == ui::EventCode::Accepted && e.key == ui::key::MouseLeft2) {
      what = "Double";
    } else {
      continue;
    }
    w.at(canvas).shapes = report::design_shapes(model);
    out.publish(model.layout(), what + " " + std::to_string(e.x) + " " + std::to_string(e.y));
  }
}

}  // namespace tarnuvo::standin
