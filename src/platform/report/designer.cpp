// The designer window: built, run, its events taken, and the commands that open, save, insert
// and preview.
#include <algorithm>
#include <filesystem>

#include "platform/report/designer_window.h"
#include "platform/report/print_preview.h"
#include "platform/ui/dialogs.h"

namespace tarnuvo::report {
namespace designer {

namespace fs = std::filesystem;

// Builds the window, opens it maximized and styled, draws the model and puts focus on the canvas
// before the event loop starts. It returns saved_, which Save sets once a save succeeds, so the
// result tells whether anything was saved while the designer was open.
bool Designer::Run() {
  Build();
  w_.set_maximized();  // the page wants all the room the frame has
  w_.open();
  style_engine_window(kFormatterWindow, w_);
  StyleIcons();
  Refresh();
  w_.select(canvas_);
  while (w_.accept()) {
    const ui::Event e = w_.event();
    // A close event asks MayClose first. When that refuses (for example the user cancels the save
    // question), the loop goes on and the window stays open; only an accepted close breaks out to
    // w_.close().
    const bool closing = e.code == ui::EventCode::CloseWindow ||
                         e.code == ui::EventCode::CloseDown ||
                         (e.code == ui::EventCode::Accepted && Closes(e.control));
    if (closing) {
      if (MayClose()) break;
      continue;
    }
    Take(e);
  }
  w_.close();
  return saved_;
}

void Designer::Build() {
  Menus();
  Toolbar();
  // The working area: the fields, the canvas and the item's panel side by side, the canvas
  // taking the spare room.
  const int area = w_.group("?DESIGNAREA", "", [&] {
    fields_ = w_.list("?FIELDS", {{"Fields", 100, ui::Align::Left, ""}}).lines(24);
    fields_list_ = std::make_unique<ui::MemoryList>(w_, fields_);
    canvas_ = w_.canvas("?CANVAS").tooltip("The layout: drop fields here");
    DeclarePanel();
  });
  w_.at(area).across = 3;
  // The canvas's keys.
  for (int k : {ui::key::Up, ui::key::Down, ui::key::Left, ui::key::Right}) {
    w_.alert(k);
    w_.alert(k | ui::key::Shift);
  }
  // The commands' keys, on the canvas or anywhere in the window.
  CommandKeys();
  Title();
}

void Designer::Title() {
  const std::string file =
      r_.DESIGNPATH.empty() ? r_.REPORTNAME : fs::path(r_.DESIGNPATH).filename().string();
  w_.set_title("Report Designer - " + file);
}

// --- Events ----------------------------------------------------------------------------------

void Designer::Take(const ui::Event& e) {
  using ui::EventCode;
  // Alerted keys are tried in order: a window-scoped command key first, then the canvas's own
  // keys. Any other key is pressed back so the focused control still gets it.
  if (e.code == EventCode::AlertKey) {
    engine_window_event(kFormatterWindow, w_);
    const bool menu_key = e.key == kAltAlone || e.key == ui::key::F10;
    // On the frame's thread the style has translated them; elsewhere they keep their meaning.
    if (menu_key && w_.thread() == kFrameThread) return;
    if (const Command* c = CommandOfKey(e.key, KeyScope::Window)) {
      // What was typed into the item's panel goes in first, as when leaving it.
      if (std::find(inputs_.begin(), inputs_.end(), e.control) != inputs_.end()) ApplyPanel();
      Do(*c);
      return;
    }
    if (e.control == canvas_ && !menu_key) {
      Key(e.key);
    } else {
      w_.press_key(e.key, e.text, false);  // the key's own meaning elsewhere
    }
    return;
  }
  if (e.control == fields_) {
    fields_list_->TakeEvent(e);
    if (e.code == EventCode::Toggled) Toggle(e.number);
    return;
  }
  if (e.control == canvas_) {
    Canvas(e);
    return;
  }
  if (e.code != EventCode::Accepted) return;
  if (std::find(inputs_.begin(), inputs_.end(), e.control) != inputs_.end()) {
    ApplyPanel();
    return;
  }
  if (const Command* c = CommandOf(e.control)) Do(*c);
}

void Designer::Canvas(const ui::Event& e) {
  using ui::EventCode;
  // Event coordinates are hundredths of the model's millimetres; for example e.x of 1250 becomes
  // 12.5 mm before it reaches the model.
  const double x = e.x / 100.0, y = e.y / 100.0;
  switch (e.code) {
    case EventCode::Clicked: {
      // Ctrl is tested before Shift, so Ctrl+Shift+click toggles rather than adds.
      const auto how = (e.key & ui::key::Ctrl)    ? SelectHow::Toggle
                       : (e.key & ui::key::Shift) ? SelectHow::Add
                                                  : SelectHow::Only;
      model_.click(x, y, how);
      break;
    }
    case EventCode::Dragged:
      Done(model_.drag(x, y, e.x2 / 100.0, e.y2 / 100.0));
      break;
    case EventCode::Dropped: {
      // For a drop, e.key carries the control it came from. Only drops from the fields list count,
      // and only entries of kind 2 can be placed. The early return skips the Refresh below.
      const DictionaryEntry* entry = e.key == fields_ ? Shown(e.number) : nullptr;
      if (entry == nullptr || entry->kind != 2) return;
      Done(model_.drop_field(entry->name, entry->picture, x, y));
      break;
    }
    case EventCode::Accepted:  // a double click: the item's options
      // On the canvas, Accepted acts only on a left double click. It selects what is under the
      // pointer as a plain click would. When exactly one item ends up selected, focus moves to the
      // panel's text input after refreshing, and the return avoids a second Refresh.
      if (e.key != ui::key::MouseLeft2) return;
      model_.click(x, y);
      if (model_.selection().size() == 1) {
        Refresh();
        w_.select(w_.id_of("?ITEMTEXT"));
        return;
      }
      break;
    default:
      return;
  }
  Refresh();
}

void Designer::Key(int k) {
  using namespace ui::key;
  // The arrow step is the grid size, or 0.5 mm when the grid is off (0). With a grid of 2,
  // Shift+Right widens each selected item by 2 mm.
  const double step = model_.grid() > 0 ? model_.grid() : 0.5;
  const bool resize = (k & Shift) != 0;
  // Shift is stripped so that Shift+Left still matches Left; resize remembers that Shift was held.
  const int base = k & ~Shift;
  double dx = 0, dy = 0;
  if (base == Left) dx = -step;
  if (base == Right) dx = step;
  if (base == Up) dy = -step;
  if (base == Down) dy = step;
  if (dx != 0 || dy != 0) {
    // An arrow with nothing selected does nothing, not even a redraw.
    if (model_.selection().empty()) return;
    Done(resize ? model_.resize_selection(dx, dy) : model_.move_selection(dx, dy));
  } else if (const Command* c = CommandOfKey(k, KeyScope::Canvas)) {
    Do(*c);
    return;
  }
  Refresh();
}

void Designer::Refresh() {
  // The dictionary's field list is filled once, on the first Refresh.
  if (!tree_shown_) {
    ShowFields();
    tree_shown_ = true;
  }
  // Every refresh rebuilds the canvas shapes from the model and recomputes each command control's
  // disabled state from its enabled test.
  w_.at(canvas_).shapes = design_shapes(model_);
  ShowPanel();
  for (const auto& [id, command] : commands_)
    if (command->enabled != nullptr) w_.at(id).disabled = !command->enabled(model_);
}

// --- What the commands do --------------------------------------------------------------------

void Designer::Done(bool ok) {
  // Only a refusal that carries a reason is reported; a false result with an empty error stays
  // silent. The canvas is refreshed first, so the dialog shows over the unchanged layout.
  if (!ok && !model_.error().empty()) {
    Refresh();
    ui::message("That cannot be done: " + model_.error() + ".", "Report Designer",
                data::Icon::Exclamation);
  }
}

void Designer::Insert(ItemType type) {
  if (model_.layout().bands.empty()) {
    ui::message("The layout has no band to place an item in.", "Report Designer");
    return;
  }
  // The new item goes into the first selected item's band, else the first Detail band, else band
  // 0.
  size_t band = 0;
  if (!model_.selection().empty()) {
    band = model_.selection().front().band;
  } else if (auto detail = model_.band_of_kind(BandKind::Detail)) {
    band = *detail;
  }
  Item it;
  it.font = model_.layout().font;
  it.w = 30;
  it.h = 5;
  switch (type) {
    case ItemType::Text:
      it.type = ItemType::Text;
      it.text = "Text";
      break;
    case ItemType::Expr:
      it.type = ItemType::Expr;
      it.expr = "''";
      break;
    case ItemType::Page:
      it.type = ItemType::Page;
      it.text = "Page {n} of {m}";
      break;
    case ItemType::Date:
      it.type = ItemType::Date;
      it.picture = "@D17";
      break;
    case ItemType::Line:
      it.type = ItemType::Line;
      it.w = 50;
      it.h = 0;
      break;
    case ItemType::Box:
      it.type = ItemType::Box;
      it.w = 40;
      it.h = 10;
      break;
    case ItemType::Image: {
      // The chosen picture goes through SETIMAGE, and the name it returns becomes the item's text.
      // An empty name means it was refused, and design_error says why.
      const auto chosen = ui::file_dialog("Choose a Picture",
                                          "Pictures|*.png;*.jpg;*.jpeg;*.gif;*.bmp|All|*.*", false);
      if (!chosen) return;
      const std::string name = r_.SETIMAGE(*chosen);
      if (name.empty()) {
        ui::message(r_.design_error(), "Report Designer", data::Icon::Stop);
        return;
      }
      it.type = ItemType::Image;
      it.text = name;
      it.h = 20;
      break;
    }
    default:
      return;
  }
  Done(model_.insert_item(band, std::move(it)));
}

void Designer::About() { ui::message("Tarnuvo report designer", "About", data::Icon::Information); }

void Designer::Properties() {
  ReportProperties p = model_.properties();
  if (edit_report_properties(p)) Done(model_.set_properties(p));
}

void Designer::Preview() {
  Layout l = model_.layout();
  // The preview works on a copy of the layout, not the model's own. Its folder is the report's
  // folder, or DESIGNFOLDER when that is empty.
  l.folder = r_.REPORT.folder.empty() ? r_.DESIGNFOLDER : r_.REPORT.folder;
  const Document pages = sample_pages(l, r_.LEVELSTRING);
  Print_Preview(pages);
}

// --- Files -----------------------------------------------------------------------------------

bool Designer::Save(bool as) {
  // The checks run before anything is written. Each doubt is followed by "|" and another "|" comes
  // before the question. The default button is No, so an unanswered question saves nothing.
  std::vector<std::string> doubts = model_.check(r_.LEVELSTRING);
  if (model_.typed_without_filter())
    doubts.insert(doubts.begin(),
                  "The layout has no filter: printed from a list it would print the lines of "
                  "every document.");
  if (!doubts.empty()) {
    std::string text;
    for (const std::string& d : doubts) text += d + "|";
    if (ui::message(text + "|Save it anyway?", "Report Designer", data::Icon::Question,
                    data::Button_Yes | data::Button_No, data::Button_No) != data::Button_Yes)
      return false;
  }
  // REPORT is kept aside so a failed or cancelled save leaves it as it was. The saved layout keeps
  // the folder REPORT already had rather than the model's.
  const Layout before = r_.REPORT;
  r_.REPORT = model_.layout();
  r_.REPORT.folder = before.folder;
  bool ok = false;
  // Save As runs when it is asked for or when there is no path yet, proposing the current file
  // name.
  if (as || r_.DESIGNPATH.empty()) {
    const std::string proposed =
        r_.DESIGNPATH.empty() ? std::string() : fs::path(r_.DESIGNPATH).filename().string();
    const auto chosen = ui::file_dialog("Save Report As", "Reports|*.rpt|All|*.*", true, proposed);
    ok = chosen && r_.SAVEAS(*chosen);
  } else {
    ok = r_.SAVEREPORT();
  }
  if (!ok) {
    r_.REPORT = before;
    if (!r_.design_error().empty())
      ui::message(r_.design_error(), "Report Designer", data::Icon::Stop);
    return false;
  }
  // After a successful save, the runtime's name, type, filter and order mirror the layout. The
  // folder becomes DESIGNFOLDER when one is set, and mark_saved makes unsaved() false.
  r_.REPORTNAME = r_.REPORT.name;
  r_.REPORTTYPE = r_.REPORT.type;
  r_.FILTER = r_.REPORT.filter;
  r_.ORDER = r_.REPORT.order;
  if (!r_.DESIGNFOLDER.empty()) r_.REPORT.folder = r_.DESIGNFOLDER;
  model_.mark_saved();
  saved_ = true;
  Title();
  return true;
}

bool Designer::MayDrop() {
  // Yes returns Save's own result, so a failed or cancelled save keeps the layout. Cancel, or any
  // other answer, returns false.
  if (!model_.unsaved()) return true;
  const std::string file =
      r_.DESIGNPATH.empty() ? r_.REPORTNAME : fs::path(r_.DESIGNPATH).filename().string();
  switch (ui::message("The report layout " + file + " has changes. Do you want to save them?",
                      "Report Designer", data::Icon::Question,
                      data::Button_Yes | data::Button_No | data::Button_Cancel, data::Button_Yes)) {
    case data::Button_Yes:
      return Save(false);
    case data::Button_No:
      return true;
    default:
      return false;
  }
}

bool Designer::MayClose() {
  if (!MayDrop()) {
    // Refused: the window is redrawn and stays open.
    Refresh();
    return false;
  }
  return true;
}

void Designer::Open() {
  if (!MayDrop()) return;
  const auto chosen = ui::file_dialog("Open Report", "Reports|*.rpt|All|*.*", false);
  if (!chosen) return;
  if (!r_.LOADAS(*chosen)) {
    ui::message(r_.design_error(), "Report Designer", data::Icon::Stop);
    return;
  }
  // After a successful load, the model starts a fresh history over REPORT, marked saved, so the
  // previous layout's undo steps are gone.
  model_.reset(r_.REPORT);
  Title();
}

}  // namespace designer

bool run_designer(RuntimeReport& report) { return designer::Designer(report).Run(); }

void RuntimeReport::EDITPAGE() {
  DESIGNSAVEDAS.clear();
  // DESIGNSAVEDAS is cleared first. RESPONSE is 1 when the designer saved at least once and 2
  // otherwise.
  RESPONSE = run_designer(*this) ? 1 : 2;
}

}  // namespace tarnuvo::report
