// The desktop presenter's controls: one row per control type, each with how its widget is made
// and laid out and how the model's state is shown in it. QtPresenter::build and show_control only
// look the row up (kind_of) and call it; everything particular to a type lives in its family's
// file here (buttons, entries, drops, lists, pictures, containers, texts, menus).
//
// Adding a control type (a canvas, a tree list, ...):
//   1. a new file controls/<family>.cpp (or qt_<name>.cpp beside the presenter) with its
//      `QWidget* make_<name>(Making&)` and `void show_<name>(View&, const ui::ControlState&)`;
//   2. their two declarations below;
//   3. one row in kControlKinds (controls/registry.cpp): type, make, show, place, grows, focus.
// The make wires the user's actions through Making::host (act, watch_focus, watch_keys, ...);
// the show starts with show_common(), which sets what every widget shares (name, tooltip,
// enabled, visible, colours, bold) and gives back the widget (nullptr when there is none).
// A type without a row is an error the presenter reports and otherwise skips.
#pragma once

#include <QString>

#include "platform/present/qt/qt_presenter_parts.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenuBar;
class QPushButton;

namespace tarnuvo::present::detail {

// How a made widget goes into its container's grid.
enum class Place : uint8_t {
  Beside,  // beside the prompt before it (else a row of its own); its caption-less buttons follow
  Row,     // a row of its own, across the grid
  Self,    // the make placed it (or there is nothing to place)
};

// One container's grid, filled in declaration order: a prompt and the control after it share a
// row, consecutive buttons share a row, a caption-less button after an input sits beside it.
// Rows that grow share the spare height; the others keep their size.
class Form {
 public:
  // window: the grid of the window's body itself (not of a group or tab).
  // side_by_side: a group whose controls stand `across` to a row, each in a column of its own;
  // a growing control's row takes the spare height, and its column the spare width unless it is
  // a list (a list is as wide as its columns).
  Form(QWidget* parent, int across, bool window, bool side_by_side = false);
  QGridLayout* grid() const { return grid_; }
  // Before each control: whether a button is the last input's own, and which runs it ends.
  void next(const ui::ControlState& c);
  bool own_button() const { return own_button_; }
  void prompt(QLabel* label);
  void button(QPushButton* button);
  // A radio of an option box laid out in columns (across > 0).
  bool in_columns() const { return across_ > 0; }
  void radio(QWidget* radio);
  // A list with its scroll bar: a row of its own that takes the spare height.
  void list(QWidget* box);
  // The window's own menus, above its controls (made at the first menu).
  QMenuBar* menu_bar(QWidget* parent);
  // A widget that make() returned, placed as its row says; a growing one takes spare height.
  void place(QWidget* w, Place how, bool grows);
  // After the last control: the spare height goes below the controls when no row takes it.
  void finish();

 private:
  QHBoxLayout* beside_row(QWidget* w);

  QGridLayout* grid_;
  int row_ = 0;
  QLabel* pending_prompt_ = nullptr;  // a prompt waits for the control it names
  QMenuBar* menu_bar_ = nullptr;      // the window's own menus, above its controls
  QHBoxLayout* buttons_ = nullptr;    // consecutive buttons share a row
  QHBoxLayout* beside_ = nullptr;     // the row of the last input: its own button goes there
  bool own_button_ = false;
  bool stretchy_ = false;  // a row takes the window's spare height
  int across_ = 0;         // an option box in columns: radios fill rows of `across`
  int radios_ = 0;
  bool side_by_side_ = false;  // a group's controls `across` to a row
  int cells_ = 0;              // the cells filled so far, side by side
  void cell(QWidget* w, bool grows, bool wide);
};

// What a make gets: the presenter, the window, the control and where it goes.
struct Making {
  Host host;
  View& view;
  const ui::ControlState& c;
  QWidget* parent;
  Form& form;
  bool grows;  // from the row; a make may decide otherwise
  ui::WindowId window() const { return view.state.id; }
  // The slot of this control's widget in the view.
  QWidget*& slot() const { return view.widgets[static_cast<size_t>(c.id - 1)]; }
};

struct ControlKind {
  ui::ControlType type;
  QWidget* (*make)(Making&);  // the widget to place, nullptr when placed already (Place::Self)
  void (*show)(View&, const ui::ControlState&);
  Place place;
  bool grows;  // takes the window's spare height
  bool focus;  // the user can give it the focus (Tab, a click); it reports its keys
};

// The row of a control type; nullptr when there is none.
const ControlKind* kind_of(ui::ControlType type);

// What every control's widget shares; the widget, nullptr when the control has none.
// `visibility`: false for a control whose showing is its container's (a sheet's tab).
QWidget* show_common(View& v, const ui::ControlState& c, bool visibility = true);
// An input the user must fill gets a light tint; one whose text could not be read back shows
// in red until corrected. A colour the window sets itself wins over the tint.
void mark_state(QWidget* w, const ui::ControlState& c);
// An input no wider than its picture shows (and never very narrow): a quantity, a date or an
// amount does not stretch across the window. `extra`: the widget's own frame and buttons.
void limit_width(QWidget* w, const ui::ControlState& c, int extra);
Qt::Alignment align_of(ui::Align a);

// --- The families ---------------------------------------------------------------------------
// texts.cpp
QWidget* make_prompt(Making&);
QWidget* make_string(Making&);
QWidget* make_progress(Making&);
QWidget* make_rich_text_control(Making&);
void show_label(View&, const ui::ControlState&);
void show_progress(View&, const ui::ControlState&);
void show_rich_text_control(View&, const ui::ControlState&);
// entries.cpp
QWidget* make_entry(Making&);
QWidget* make_spin(Making&);
QWidget* make_text(Making&);
void show_entry(View&, const ui::ControlState&);
void show_text(View&, const ui::ControlState&);
// drops.cpp
QWidget* make_drop_combo(Making&);
QWidget* make_drop_list(Making&);
void show_drop_combo(View&, const ui::ControlState&);
void show_drop_list(View&, const ui::ControlState&);
// buttons.cpp
QWidget* make_button(Making&);
QWidget* make_check(Making&);
QWidget* make_radio(Making&);
void show_button(View&, const ui::ControlState&);
// containers.cpp
QWidget* make_group(Making&);
QWidget* make_sheet(Making&);
QWidget* make_nothing(Making&);  // tabs, menu items and tool items: made with their container
void show_group(View&, const ui::ControlState&);
void show_sheet(View&, const ui::ControlState&);
void show_tab(View&, const ui::ControlState&);
// lists.cpp
QWidget* make_list(Making&);
void show_list(View&, const ui::ControlState&);
// pictures.cpp
QWidget* make_image(Making&);
QWidget* make_region(Making&);
void show_picture(View&, const ui::ControlState&);
// qt_canvas.cpp
QWidget* make_canvas(Making&);
void show_canvas(View&, const ui::ControlState&);
// menus.cpp
QWidget* make_menu(Making&);
QWidget* make_toolbar(Making&);
void build_menu(Host host, View& v, int container, QMenu* menu);
void show_action(View&, const ui::ControlState&);
void show_toolbar(View&, const ui::ControlState&);

}  // namespace tarnuvo::present::detail
