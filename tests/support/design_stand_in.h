// A stand-in for the report designer's window, for the desktop canvas's tests and the designer
// bench until the designer window itself is there: a tree of fields ?FIELDS and a canvas ?CANVAS
// over a report::DesignModel. Its handler turns the canvas's actions into the model's gestures
// (click, drag, drop of a field, Ctrl+Z undoes) and shows the model's shapes again; after each
// of these events it publishes the layout and what it handled, for a test to wait on.
#pragma once

#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/design_model.h"
#include "platform/ui/events.h"
#include "platform/ui/view_state.h"
#include "platform/ui/window.h"

namespace tarnuvo::standin {

inline const char* band_kind_name(report::BandKind k) {
  switch (k) {
    case report::BandKind::Title: return "title";
    case report::BandKind::PageHeader: return "pageheader";
    case report::BandKind::GroupHeader: return "groupheader";
    case report::BandKind::Detail: return "detail";
    case report::BandKind::GroupFooter: return "groupfooter";
    case report::BandKind::Summary: return "summary";
    case report::BandKind::PageFooter: return "pagefooter";
  }
  return "band";
}

inline int hundredths(double mm) { return static_cast<int>(std::lround(mm * 100)); }

// The model's bands and items as canvas shapes (hundredths of a millimetre), the grid first.
inline std::vector<ui::Shape> design_shapes(const report::DesignModel& m) {
  std::vector<ui::Shape> out;
  int id = 0;
  const int width = hundredths(m.canvas_width());
  if (m.grid() > 0)
    out.push_back({++id, "grid", 0, 0, hundredths(m.grid()), hundredths(m.grid())});
  const auto& bands = m.layout().bands;
  for (size_t b = 0; b < bands.size(); ++b) {
    const int top = hundredths(m.band_top(b));
    out.push_back({++id, "band", 0, top, width, hundredths(m.band_extent(b)),
                   band_kind_name(bands[b].kind)});
    for (size_t i = 0; i < bands[b].items.size(); ++i) {
      const report::Item& it = bands[b].items[i];
      ui::Shape s{++id, "text", hundredths(it.x), top + hundredths(it.y), hundredths(it.w),
                  hundredths(it.h)};
      switch (it.type) {
        case report::ItemType::Text: s.text = it.text; break;
        case report::ItemType::Field: s.kind = "field"; s.text = it.name; break;
        case report::ItemType::Expr: s.kind = "expr"; s.text = it.expr; break;
        case report::ItemType::Page: s.kind = "page"; s.text = it.text; break;
        case report::ItemType::Date: s.kind = "date"; s.text = "Date"; break;
        case report::ItemType::Line: s.kind = "line"; break;
        case report::ItemType::Box: s.kind = "box"; break;
        case report::ItemType::Image: s.kind = "image"; s.text = it.text; break;
      }
      s.font = it.font.family;
      s.font_size = static_cast<int>(std::lround(it.font.size));
      s.bold = it.font.bold;
      s.italic = it.font.italic;
      s.align = it.align == report::HAlign::Right    ? ui::Align::Right
                : it.align == report::HAlign::Center ? ui::Align::Center
                                                     : ui::Align::Left;
      s.selected = m.selected({b, i});
      out.push_back(std::move(s));
    }
  }
  return out;
}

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
  w.at(canvas).shapes = design_shapes(model);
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
    w.at(canvas).shapes = design_shapes(model);
    out.publish(model.layout(), what + " " + std::to_string(e.x) + " " + std::to_string(e.y));
  }
}

}  // namespace tarnuvo::standin
