#include "platform/report/report_style.h"

#include "platform/ui/events.h"
#include "platform/ui/window.h"

namespace tarnuvo::report {
namespace {

// The designer's commands, in the order they are registered; each icon is "~b_<name>.ICO".
constexpr const char* kIconNames[kStyleIconCount] = {
    "AlignBoth",   "AlignBottom", "AlignCenter",  "AlignLeft",   "AlignMiddle", "AlignRight",
    "AlignSpread", "AlignTop",    "BorderBottom", "BorderColor", "BorderLeft",  "BorderRight",
    "BorderTop",   "Cancel",      "Change",       "Copy",        "Cut",         "Delete",
    "Field",       "FillColor",   "Font",         "Insert",      "Mask",        "MoveDown",
    "MoveUp",      "NewFile",     "Ok",           "OpenFile",    "Paste",       "Print",
    "Relation",    "Relation1M",  "RelationM1",   "Root",        "SaveFile",    "Search",
    "Select"};

bool takes_window_colour(ui::ControlType t) {
  using ui::ControlType;
  return t == ControlType::Option || t == ControlType::Group || t == ControlType::Radio ||
         t == ControlType::String || t == ControlType::Check || t == ControlType::Prompt;
}

bool takes_entry_colour(ui::ControlType t) {
  using ui::ControlType;
  return t == ControlType::Entry || t == ControlType::Text || t == ControlType::Spin ||
         t == ControlType::DropCombo;
}

bool holds_window_coloured(ui::ControlType t) {
  using ui::ControlType;
  return t == ControlType::Tab || t == ControlType::Option || t == ControlType::Group;
}

}  // namespace

void GlobalReportStyle::LoadStyle() {
  ENTRYCONTROLSCOLOR = 0x0FFFFF0;
  LISTCONTROLSCOLOR = 0x0FFF0F0;
  APPFRAMEBACKIMAGE = "~FRBmainback.gif";
  OTHERWINBACKIMAGE = "~FRBwinback.gif";
  for (const char* name : kIconNames) ADDICON(std::string("~b_") + name + ".ICO", name);
  INITIALIZED.store(1, std::memory_order_release);
}

void GlobalReportStyle::StyleWindow(const std::string& name, ui::Window& window) {
  // The program's small "Wait" window, shown while the style loads.
  ui::Window wait("Wait", "Wait");
  wait.string("?WAITTEXT", "Please wait...");
  const bool formatter = name == kFormatterWindow;
  if (formatter) {
    window.alert(kAltAlone);
    window.alert(ui::key::F10);
  }
  if (INITIALIZED.load(std::memory_order_acquire) == 0) {
    // One load for the process: a second thread waits for the first one's.
    std::lock_guard<std::mutex> lock(load_);
    if (INITIALIZED.load(std::memory_order_acquire) == 0) LoadStyle();
  }
  wait.open();
  wait.close();
  for (int id = 1; id <= window.control_count(); ++id) {
    ui::ControlState& c = window.at(id);
    if (formatter && c.type == ui::ControlType::MenuItem && c.text == "&About") c.hidden = true;
    if (c.parent != 0 && holds_window_coloured(window.at(c.parent).type) &&
        takes_window_colour(c.type))
      c.background = ui::kWindowColor;
  }
}

int GlobalReportStyle::HandleWindowEvent(const std::string& name, ui::Window& window) {
  const ui::Event& e = window.event();
  if (e.code != ui::EventCode::AlertKey || name != kFormatterWindow ||
      window.thread() != frame_thread)
    return 0;
  if (e.key == kAltAlone) {
    window.press_key(ui::key::F10);
  } else if (e.key == ui::key::F10) {
    window.press_key(kAltF);
  }
  return 0;
}

void GlobalReportStyle::WindowClosing(const std::string&) {}

void style_engine_window(const std::string& name, ui::Window& window) {
  ReportStyle* style = FRB.STYLECLASS.load();
  if (style == nullptr) return;
  style->StyleWindow(name, window);
  if (style->INITIALIZED.load(std::memory_order_acquire) == 0) return;
  // The engine's use of the style: its entries and lists in the style's colours, the window
  // over its background picture. (The engine opens no frame of its own, so the frame's picture
  // has no window to go behind.) A colour the window chose itself stays.
  for (int id = 1; id <= window.control_count(); ++id) {
    ui::ControlState& c = window.at(id);
    if (c.background != ui::kDefaultColor) continue;
    if (takes_entry_colour(c.type)) c.background = style->ENTRYCONTROLSCOLOR;
    if (c.type == ui::ControlType::List) c.background = style->LISTCONTROLSCOLOR;
  }
  if (window.wallpaper().empty()) window.set_wallpaper(style->OTHERWINBACKIMAGE);
}

int engine_window_event(const std::string& name, ui::Window& window) {
  ReportStyle* style = FRB.STYLECLASS.load();
  return style ? style->HandleWindowEvent(name, window) : 0;
}

}  // namespace tarnuvo::report
