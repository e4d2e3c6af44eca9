#include "platform/report/designer.h"

#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/report/engine_globals.h"
#include "platform/report/layout_writer.h"
#include "platform/report/print_preview.h"
#include "platform/report/report_style.h"
#include "platform/report/runtime_report.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/memory_list.h"
#include "platform/ui/window.h"

namespace tarnuvo::report {
namespace {

namespace fs = std::filesystem;

int hundredths(double mm) { return static_cast<int>(std::lround(mm * 100)); }

// "#rrggbb" as 00BBGGRR; the default colour when it is not one.
int32_t colour_of(const std::string& hex) {
  if (hex.size() != 7 || hex[0] != '#') return ui::kDefaultColor;
  try {
    const unsigned long rgb = std::stoul(hex.substr(1), nullptr, 16);
    return static_cast<int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
  } catch (...) {
    return ui::kDefaultColor;
  }
}

// What the canvas shows of an item.
std::string shown_text(const Item& it) {
  switch (it.type) {
    case ItemType::Field: return it.name;
    case ItemType::Expr: return it.expr;
    case ItemType::Page: return it.text.empty() ? "Page {n} of {m}" : it.text;
    case ItemType::Date: return it.picture.empty() ? "@D17" : it.picture;
    case ItemType::Line:
    case ItemType::Box: return {};
    case ItemType::Text:
    case ItemType::Image: return it.text;
  }
  return it.text;
}

ui::Align shape_align(HAlign a) {
  return a == HAlign::Center ? ui::Align::Center
         : a == HAlign::Right ? ui::Align::Right
                              : ui::Align::Left;
}

class Designer;

// The menus the commands stand in.
enum class Menu { File, Edit, Insert, Arrange, Help };

// Where a command's key reaches it: anywhere in the window, or on the canvas only.
enum class KeyScope { None, Window, Canvas };

// A designer command, reached from its menu item, the toolbar and its key: the item (its equate
// names the command; a text may name its keys after a tab, the window's own alert keys carry
// them), the key and where it reaches the command, what the command does (none: it closes the
// designer) and when it is offered (none: always).
struct Command {
  const char* equate;
  Menu menu;
  const char* text;
  int key;
  KeyScope scope;
  void (*run)(Designer&);
  bool (*enabled)(const DesignModel&);
};

// The options of the selected item that the panel edits.
struct Panel {
  std::string text, picture, font, hide_if, align = "Left";
  Dec x, y, w, h, size;
  int bold = 0, italic = 0, wrap = 0, grow = 0;
};

constexpr const char* kAligns[] = {"Left", "Center", "Right"};

ui::Binding text_binding(std::string& text) {
  return {[&text] { return Value(text); },
          [&text](const Value& v) {
            text = v.text();
            while (!text.empty() && text.back() == ' ') text.pop_back();
            return text.size() <= kMaxTextBytes;
          }};
}
ui::Binding number_binding(Dec& n) {
  return {[&n] { return Value(n); },
          [&n](const Value& v) {
            n = v.number();
            return true;
          }};
}
ui::Binding flag_binding(int& f) {
  return {[&f] { return Value(f); },
          [&f](const Value& v) {
            f = v.integer() != 0 ? 1 : 0;
            return true;
          }};
}

// The preview's run: three sample lines.
class SampleReport : public RuntimeReport {
 protected:
  void FetchNext() override { FETCHERRORCODE = fetched_++ < 3 ? 0 : 1; }

 private:
  int fetched_ = 0;
};

class Designer {
 public:
  explicit Designer(RuntimeReport& report)
      : r_(report),
        model_(report.REPORT),
        entries_(parse_dictionary(report.LEVELSTRING)),
        w_(kFormatterWindow, "Report Designer") {
    open_.assign(entries_.size(), true);
    model_.set_line_height(&designer_line_height);
  }

  bool Run() {
    Build();
    w_.set_maximized();  // the page wants all the room the frame has
    w_.open();
    style_engine_window(kFormatterWindow, w_);
    StyleIcons();
    Refresh();
    w_.select(canvas_);
    while (w_.accept()) {
      const ui::Event e = w_.event();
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

 private:
  // --- The window ----------------------------------------------------------------------------

  void Build() {
    Menus();
    Toolbar();
    // The working area: the fields, the canvas and the item's panel side by side, the canvas
    // taking the spare room.
    const int area = w_.group("?DESIGNAREA", "", [&] {
      fields_ = w_.list("?FIELDS", {{"Fields", 100, ui::Align::Left, ""}}).lines(24);
      fields_list_ = std::make_unique<ui::MemoryList>(w_, fields_);
      canvas_ = w_.canvas("?CANVAS").tooltip("The layout: drop fields here");
      w_.group("?ITEMGROUP", "Item", [&] {
        w_.prompt("?ITEMTEXT:Prompt", "&Text:");
        Input(w_.entry("?ITEMTEXT", "@s255"), text_binding(panel_.text));
        w_.prompt("?ITEMPICTURE:Prompt", "P&icture:");
        Input(w_.entry("?ITEMPICTURE", "@s32"), text_binding(panel_.picture));
        w_.prompt("?ITEMX:Prompt", "&X (mm):");
        Input(w_.entry("?ITEMX", "@n-9.2"), number_binding(panel_.x));
        w_.prompt("?ITEMY:Prompt", "&Y (mm):");
        Input(w_.entry("?ITEMY", "@n-9.2"), number_binding(panel_.y));
        w_.prompt("?ITEMW:Prompt", "&Width:");
        Input(w_.entry("?ITEMW", "@n-9.2"), number_binding(panel_.w));
        w_.prompt("?ITEMH:Prompt", "&Height:");
        Input(w_.entry("?ITEMH", "@n-9.2"), number_binding(panel_.h));
        w_.prompt("?ITEMFONT:Prompt", "&Font:");
        Input(w_.entry("?ITEMFONT", "@s40"), text_binding(panel_.font));
        w_.prompt("?ITEMSIZE:Prompt", "Si&ze:");
        Input(w_.entry("?ITEMSIZE", "@n5.1"), number_binding(panel_.size));
        Input(w_.check("?ITEMBOLD", "&Bold"), flag_binding(panel_.bold));
        Input(w_.check("?ITEMITALIC", "Itali&c"), flag_binding(panel_.italic));
        w_.prompt("?ITEMALIGN:Prompt", "&Align:");
        Input(w_.drop_list("?ITEMALIGN", {kAligns[0], kAligns[1], kAligns[2]}),
              text_binding(panel_.align));
        Input(w_.check("?ITEMWRAP", "&Wrap"), flag_binding(panel_.wrap));
        Input(w_.check("?ITEMGROW", "&Grow"), flag_binding(panel_.grow));
        w_.prompt("?ITEMHIDEIF:Prompt", "&Hide if:");
        Input(w_.entry("?ITEMHIDEIF", "@s255"), text_binding(panel_.hide_if));
      });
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

  // The menus and the toolbar, their items from the command table.
  void Menus();
  void Items(Menu menu);
  void Toolbar();
  void CommandKeys();

  void Input(const ui::ControlRef& c, ui::Binding b) {
    c.bind(std::move(b));
    inputs_.push_back(c.id());
  }

  // The toolbar's icons as the style registered them.
  void StyleIcons();

  void Title() {
    const std::string file =
        r_.DESIGNPATH.empty() ? r_.REPORTNAME : fs::path(r_.DESIGNPATH).filename().string();
    w_.set_title("Report Designer - " + file);
  }

  // The command of a menu or toolbar item; null for any other control.
  const Command* CommandOf(int control) const {
    for (const auto& [id, command] : commands_)
      if (id == control) return command;
    return nullptr;
  }
  bool Closes(int control) const {
    const Command* c = CommandOf(control);
    return c != nullptr && c->run == nullptr;
  }
  // The command a key reaches in `scope`; null when none does.
  static const Command* CommandOfKey(int key, KeyScope scope);

  // --- Events --------------------------------------------------------------------------------

  void Take(const ui::Event& e) {
    using ui::EventCode;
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

  void Canvas(const ui::Event& e) {
    using ui::EventCode;
    const double x = e.x / 100.0, y = e.y / 100.0;
    switch (e.code) {
      case EventCode::Clicked: {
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
        const DictionaryEntry* entry = e.key == fields_ ? Shown(e.number) : nullptr;
        if (entry == nullptr || entry->kind != 2) return;
        Done(model_.drop_field(entry->name, entry->picture, x, y));
        break;
      }
      case EventCode::Accepted:  // a double click: the item's options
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

  void Key(int k) {
    using namespace ui::key;
    const double step = model_.grid() > 0 ? model_.grid() : 0.5;
    const bool resize = (k & Shift) != 0;
    const int base = k & ~Shift;
    double dx = 0, dy = 0;
    if (base == Left) dx = -step;
    if (base == Right) dx = step;
    if (base == Up) dy = -step;
    if (base == Down) dy = step;
    if (dx != 0 || dy != 0) {
      if (model_.selection().empty()) return;
      Done(resize ? model_.resize_selection(dx, dy) : model_.move_selection(dx, dy));
    } else if (const Command* c = CommandOfKey(k, KeyScope::Canvas)) {
      Do(*c);
      return;
    }
    Refresh();
  }

  void Do(const Command& c) {
    if (c.run != nullptr) c.run(*this);
    Refresh();
  }

 public:
  // --- What the commands do ------------------------------------------------------------------

  DesignModel& model() { return model_; }

  // A command's refusal, said to the user.
  void Done(bool ok) {
    if (!ok && !model_.error().empty()) {
      Refresh();
      ui::message("That cannot be done: " + model_.error() + ".", "Report Designer",
                  data::Icon::Exclamation);
    }
  }

  // A new item in the band of the selection (else the first detail band, else the first band).
  void Insert(ItemType type) {
    if (model_.layout().bands.empty()) {
      ui::message("The layout has no band to place an item in.", "Report Designer");
      return;
    }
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

  void About() { ui::message("Tarnuvo report designer", "About", data::Icon::Information); }

  void Properties() {
    ReportProperties p = model_.properties();
    if (edit_report_properties(p)) Done(model_.set_properties(p));
  }

  void Preview() {
    Layout l = model_.layout();
    l.folder = r_.REPORT.folder.empty() ? r_.DESIGNFOLDER : r_.REPORT.folder;
    const Document pages = sample_pages(l, r_.LEVELSTRING);
    Print_Preview(pages);
  }

  // --- Files -----------------------------------------------------------------------------

  // Saves the design (under a name the user gives for Save As or a new layout). False when it
  // was not saved.
  bool Save(bool as) {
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
    const Layout before = r_.REPORT;
    r_.REPORT = model_.layout();
    r_.REPORT.folder = before.folder;
    bool ok = false;
    if (as || r_.DESIGNPATH.empty()) {
      const std::string proposed =
          r_.DESIGNPATH.empty() ? std::string() : fs::path(r_.DESIGNPATH).filename().string();
      const auto chosen =
          ui::file_dialog("Save Report As", "Reports|*.rpt|All|*.*", true, proposed);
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

  // Unsaved changes asked about: Yes saves them, No drops them, Cancel keeps the design.
  bool MayDrop() {
    if (!model_.unsaved()) return true;
    const std::string file =
        r_.DESIGNPATH.empty() ? r_.REPORTNAME : fs::path(r_.DESIGNPATH).filename().string();
    switch (ui::message("The report layout " + file + " has changes. Do you want to save them?",
                        "Report Designer", data::Icon::Question,
                        data::Button_Yes | data::Button_No | data::Button_Cancel,
                        data::Button_Yes)) {
      case data::Button_Yes: return Save(false);
      case data::Button_No: return true;
      default: return false;
    }
  }

  bool MayClose() {
    if (!MayDrop()) {
      Refresh();
      return false;
    }
    return true;
  }

  void Open() {
    if (!MayDrop()) return;
    const auto chosen = ui::file_dialog("Open Report", "Reports|*.rpt|All|*.*", false);
    if (!chosen) return;
    if (!r_.LOADAS(*chosen)) {
      ui::message(r_.design_error(), "Report Designer", data::Icon::Stop);
      return;
    }
    model_.reset(r_.REPORT);
    Title();
  }

 private:
  // --- What the window shows -------------------------------------------------------------

  // The dictionary entries whose rows show (every row above them open).
  std::vector<size_t> ShownEntries() const {
    std::vector<size_t> out;
    int closed_below = -1;  // the level of a closed row whose rows are hidden
    for (size_t i = 0; i < entries_.size(); ++i) {
      const int level = entries_[i].level;
      if (closed_below >= 0 && level > closed_below) continue;
      closed_below = -1;
      out.push_back(i);
      if (!open_[i] && HasRows(i)) closed_below = level;
    }
    return out;
  }

  bool HasRows(size_t i) const {
    return i + 1 < entries_.size() && entries_[i + 1].level > entries_[i].level;
  }

  // The entry of visible row `n` (1-based) of the tree's page.
  const DictionaryEntry* Shown(int n) const {
    const size_t at = Shown_index(n);
    return at < entries_.size() ? &entries_[at] : nullptr;
  }
  size_t Shown_index(int n) const {
    const int choice = w_.at(fields_).choice;
    const int top = fields_list_->Selected() >= 0 && choice > 0
                        ? fields_list_->Selected() - (choice - 1)
                        : 0;
    const std::vector<size_t> shown = ShownEntries();
    const int v = std::max(0, top) + n - 1;
    return v >= 0 && v < static_cast<int>(shown.size()) ? shown[static_cast<size_t>(v)]
                                                        : entries_.size();
  }

  void Toggle(int n) {
    const size_t at = Shown_index(n);
    if (at >= entries_.size() || !HasRows(at)) return;
    open_[at] = !open_[at];
    ShowFields();
  }

  void ShowFields() {
    // Levels as tree levels: the dictionary's 1, 2 and 5 become 1, 2 and 3.
    std::vector<int> levels;
    for (const DictionaryEntry& e : entries_) levels.push_back(e.level);
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    std::vector<ui::Row> rows;
    for (size_t i : ShownEntries()) {
      const DictionaryEntry& e = entries_[i];
      ui::Row row;
      row.level = static_cast<int>(std::lower_bound(levels.begin(), levels.end(), e.level) -
                                   levels.begin()) + 1;
      row.state = !HasRows(i) ? ui::RowState::Leaf
                  : open_[i]  ? ui::RowState::Open
                              : ui::RowState::Closed;
      const char* icon = e.kind == 2 ? "Field" : e.level <= 1 ? "Root" : "Relation";
      row.cells = {ui::Cell{.text = dictionary_row_text(e), .icon = Icon(icon)}};
      rows.push_back(std::move(row));
    }
    fields_list_->SetRows(std::move(rows));
  }

  std::string Icon(const char* name) const {
    if (ReportStyle* style = FRB.STYLECLASS.load()) {
      std::string file = style->icon(name);
      if (!file.empty()) return file;
    }
    return std::string("~b_") + name + ".ICO";
  }

  void Refresh() {
    if (!tree_shown_) {
      ShowFields();
      tree_shown_ = true;
    }
    w_.at(canvas_).shapes = design_shapes(model_);
    const bool one = model_.selection().size() == 1;
    w_.at(w_.id_of("?ITEMGROUP")).disabled = !one;
    if (one) {
      const Item& it = Selected();
      panel_.text = it.type == ItemType::Field  ? it.name
                    : it.type == ItemType::Expr ? it.expr
                                                : it.text;
      panel_.picture = it.picture;
      panel_.x = Dec::from_double(it.x, 2);
      panel_.y = Dec::from_double(it.y, 2);
      panel_.w = Dec::from_double(it.w, 2);
      panel_.h = Dec::from_double(it.h, 2);
      panel_.font = it.font.family;
      panel_.size = Dec::from_double(it.font.size, 1);
      panel_.bold = it.font.bold;
      panel_.italic = it.font.italic;
      panel_.wrap = it.wrap;
      panel_.grow = it.grow;
      panel_.align = kAligns[static_cast<int>(it.align)];
      panel_.hide_if = it.hide_if;
    } else {
      panel_ = Panel();
    }
    for (int id : inputs_) w_.display(id);
    for (const auto& [id, command] : commands_)
      if (command->enabled != nullptr) w_.at(id).disabled = !command->enabled(model_);
  }

  const Item& Selected() const {
    const ItemRef r = model_.selection().front();
    return model_.layout().bands[r.band].items[r.item];
  }

  // The panel's values onto the selected item.
  void ApplyPanel() {
    if (model_.selection().size() != 1 || !w_.update()) return;
    Item it = Selected();
    if (it.type == ItemType::Field) {
      it.name = panel_.text;
    } else if (it.type == ItemType::Expr) {
      it.expr = panel_.text;
    } else if (it.type != ItemType::Image) {
      it.text = panel_.text;  // an image's file comes only through Insert|Image
    }
    it.picture = panel_.picture;
    it.x = panel_.x.to_double();
    it.y = panel_.y.to_double();
    it.w = panel_.w.to_double();
    it.h = panel_.h.to_double();
    it.font.family = panel_.font.empty() ? model_.layout().font.family : panel_.font;
    it.font.size = panel_.size.to_double();
    it.font.bold = panel_.bold != 0;
    it.font.italic = panel_.italic != 0;
    it.wrap = panel_.wrap != 0;
    it.grow = panel_.grow != 0;
    for (int a = 0; a < 3; ++a)
      if (panel_.align == kAligns[a]) it.align = static_cast<HAlign>(a);
    it.hide_if = panel_.hide_if;
    const Item& now = Selected();
    if (it.name == now.name && it.expr == now.expr && it.text == now.text &&
        it.picture == now.picture && it.x == now.x && it.y == now.y && it.w == now.w &&
        it.h == now.h && it.font.family == now.font.family && it.font.size == now.font.size &&
        it.font.bold == now.font.bold && it.font.italic == now.font.italic &&
        it.wrap == now.wrap && it.grow == now.grow && it.align == now.align &&
        it.hide_if == now.hide_if)
      return;  // nothing changed: no undo step
    Done(model_.set_item(model_.selection().front(), it));
    Refresh();
  }

  RuntimeReport& r_;
  DesignModel model_;
  std::vector<DictionaryEntry> entries_;
  std::vector<bool> open_;  // by entry: its rows show
  ui::Window w_;
  int fields_ = 0, canvas_ = 0;
  std::unique_ptr<ui::MemoryList> fields_list_;
  std::vector<std::pair<int, const Command*>> commands_;  // by menu or toolbar item
  std::vector<int> inputs_;  // the panel's controls
  Panel panel_;
  bool tree_shown_ = false;
  bool saved_ = false;
};

// --- The commands ----------------------------------------------------------------------------

bool can_undo(const DesignModel& m) { return m.can_undo(); }
bool can_redo(const DesignModel& m) { return m.can_redo(); }
bool can_paste(const DesignModel& m) { return !m.clipboard_empty(); }

// The designer's commands, in the order of their menus.
constexpr int kCtrl = ui::key::Ctrl;
constexpr Command kCommands[] = {
    {"?OPEN", Menu::File, "&Open...\tCtrl+O", kCtrl | 'O', KeyScope::Window,
     [](Designer& d) { d.Open(); }, nullptr},
    {"?SAVE", Menu::File, "&Save\tCtrl+S", kCtrl | 'S', KeyScope::Window,
     [](Designer& d) { d.Save(false); }, nullptr},
    {"?SAVEAS", Menu::File, "Save &As...", 0, KeyScope::None,
     [](Designer& d) { d.Save(true); }, nullptr},
    {"?PROPERTIES", Menu::File, "Report &Properties...", 0, KeyScope::None,
     [](Designer& d) { d.Properties(); }, nullptr},
    {"?PREVIEW", Menu::File, "Pre&view", 0, KeyScope::None, [](Designer& d) { d.Preview(); },
     nullptr},
    {"?EXIT", Menu::File, "E&xit", 0, KeyScope::None, nullptr, nullptr},
    {"?UNDO", Menu::Edit, "&Undo\tCtrl+Z", kCtrl | 'Z', KeyScope::Canvas,
     [](Designer& d) {
       if (d.model().can_undo()) d.model().undo();
     },
     can_undo},
    {"?REDO", Menu::Edit, "&Redo\tCtrl+Y", kCtrl | 'Y', KeyScope::Canvas,
     [](Designer& d) {
       if (d.model().can_redo()) d.model().redo();
     },
     can_redo},
    {"?CUT", Menu::Edit, "Cu&t\tCtrl+X", kCtrl | 'X', KeyScope::Canvas,
     [](Designer& d) {
       if (!d.model().selection().empty()) d.Done(d.model().cut());
     },
     nullptr},
    {"?COPY", Menu::Edit, "&Copy\tCtrl+C", kCtrl | 'C', KeyScope::Canvas,
     [](Designer& d) {
       if (!d.model().selection().empty()) d.Done(d.model().copy());
     },
     nullptr},
    {"?PASTE", Menu::Edit, "&Paste\tCtrl+V", kCtrl | 'V', KeyScope::Canvas,
     [](Designer& d) { d.Done(d.model().paste()); }, can_paste},
    {"?DELETE", Menu::Edit, "&Delete\tDel", ui::key::Delete, KeyScope::Canvas,
     [](Designer& d) {
       if (!d.model().selection().empty()) d.Done(d.model().delete_selection());
     },
     nullptr},
    {"?SELECTALL", Menu::Edit, "Select &All", 0, KeyScope::None,
     [](Designer& d) { d.model().select_all(); }, nullptr},
    {"?BRINGFORWARD", Menu::Edit, "Bring to &Front", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().bring_forward()); }, nullptr},
    {"?SENDBACK", Menu::Edit, "Send to &Back", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().send_back()); }, nullptr},
    {"?INSERTTEXT", Menu::Insert, "&Text", 0, KeyScope::None,
     [](Designer& d) { d.Insert(ItemType::Text); }, nullptr},
    {"?INSERTEXPR", Menu::Insert, "&Expression", 0, KeyScope::None,
     [](Designer& d) { d.Insert(ItemType::Expr); }, nullptr},
    {"?INSERTPAGE", Menu::Insert, "&Page Number", 0, KeyScope::None,
     [](Designer& d) { d.Insert(ItemType::Page); }, nullptr},
    {"?INSERTDATE", Menu::Insert, "&Date", 0, KeyScope::None,
     [](Designer& d) { d.Insert(ItemType::Date); }, nullptr},
    {"?INSERTLINE", Menu::Insert, "&Line", 0, KeyScope::None,
     [](Designer& d) { d.Insert(ItemType::Line); }, nullptr},
    {"?INSERTBOX", Menu::Insert, "&Box", 0, KeyScope::None,
     [](Designer& d) { d.Insert(ItemType::Box); }, nullptr},
    {"?INSERTIMAGE", Menu::Insert, "&Image...", 0, KeyScope::None,
     [](Designer& d) { d.Insert(ItemType::Image); }, nullptr},
    {"?MENUALIGNLEFT", Menu::Arrange, "Align &Left", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().align(AlignHow::Left)); }, nullptr},
    {"?MENUALIGNCENTER", Menu::Arrange, "Align &Center", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().align(AlignHow::Center)); }, nullptr},
    {"?MENUALIGNRIGHT", Menu::Arrange, "Align &Right", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().align(AlignHow::Right)); }, nullptr},
    {"?MENUALIGNTOP", Menu::Arrange, "Align &Top", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().align(AlignHow::Top)); }, nullptr},
    {"?MENUALIGNMIDDLE", Menu::Arrange, "Align &Middle", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().align(AlignHow::Middle)); }, nullptr},
    {"?MENUALIGNBOTTOM", Menu::Arrange, "Align &Bottom", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().align(AlignHow::Bottom)); }, nullptr},
    {"?SPREADACROSS", Menu::Arrange, "Spread &Across", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().spread(Direction::Across)); }, nullptr},
    {"?SPREADDOWN", Menu::Arrange, "Spread &Down", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().spread(Direction::Down)); }, nullptr},
    {"?SAMEWIDTH", Menu::Arrange, "Same &Width", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().same_size(SizeHow::Width)); }, nullptr},
    {"?SAMEHEIGHT", Menu::Arrange, "Same &Height", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().same_size(SizeHow::Height)); }, nullptr},
    {"?SAMESIZE", Menu::Arrange, "Same &Size", 0, KeyScope::None,
     [](Designer& d) { d.Done(d.model().same_size(SizeHow::Both)); }, nullptr},
    {"?ABOUT", Menu::Help, "&About", 0, KeyScope::None, [](Designer& d) { d.About(); }, nullptr},
};

// The command a menu item names; a name not in the table does not compile.
constexpr const Command* command(std::string_view equate) {
  for (const Command& c : kCommands)
    if (std::string_view(c.equate) == equate) return &c;
  throw "no such command";
}

struct ToolEntry {
  const char* equate;
  const char* icon;  // the style's icon name
  const char* tip;
  const Command* command;
};

constexpr ToolEntry kTools[] = {
    {"?TOOLOPEN", "OpenFile", "Open a layout", command("?OPEN")},
    {"?TOOLSAVE", "SaveFile", "Save the layout", command("?SAVE")},
    {"?TOOLPREVIEW", "Print", "Preview with sample data", command("?PREVIEW")},
    {"?TOOLPROPERTIES", "Change", "Report properties", command("?PROPERTIES")},
    {"?TOOLCUT", "Cut", "Cut", command("?CUT")},
    {"?TOOLCOPY", "Copy", "Copy", command("?COPY")},
    {"?TOOLPASTE", "Paste", "Paste", command("?PASTE")},
    {"?TOOLDELETE", "Delete", "Delete", command("?DELETE")},
    {"?TOOLUNDO", "Cancel", "Undo", command("?UNDO")},
    {"?TOOLREDO", "Ok", "Redo", command("?REDO")},
    {"?TOOLINSERT", "Insert", "Insert a text", command("?INSERTTEXT")},
    {"?TOOLEXPR", "Mask", "Insert an expression", command("?INSERTEXPR")},
    {"?TOOLSELECTALL", "Select", "Select all", command("?SELECTALL")},
    {"?ALIGNLEFT", "AlignLeft", "Align left edges", command("?MENUALIGNLEFT")},
    {"?ALIGNCENTER", "AlignCenter", "Align centres", command("?MENUALIGNCENTER")},
    {"?ALIGNRIGHT", "AlignRight", "Align right edges", command("?MENUALIGNRIGHT")},
    {"?ALIGNTOP", "AlignTop", "Align tops", command("?MENUALIGNTOP")},
    {"?ALIGNMIDDLE", "AlignMiddle", "Align middles", command("?MENUALIGNMIDDLE")},
    {"?ALIGNBOTTOM", "AlignBottom", "Align bottoms", command("?MENUALIGNBOTTOM")},
    {"?SPREAD", "AlignSpread", "Spread across", command("?SPREADACROSS")},
    {"?SAMESIZE", "AlignBoth", "Same size", command("?SAMESIZE")},
    {"?FORWARD", "MoveUp", "Bring to front", command("?BRINGFORWARD")},
    {"?BACK", "MoveDown", "Send to back", command("?SENDBACK")},
};

void Designer::Menus() {
  w_.menu("?FILEMENU", "&File", [&] { Items(Menu::File); });
  w_.menu("?EDITMENU", "&Edit", [&] {
    Items(Menu::Edit);
    w_.menu("?INSERTMENU", "&Insert", [&] { Items(Menu::Insert); });
    w_.menu("?ARRANGEMENU", "A&rrange", [&] { Items(Menu::Arrange); });
  });
  w_.menu("?HELPMENU", "&Help", [&] { Items(Menu::Help); });
}

void Designer::Items(Menu menu) {
  for (const Command& c : kCommands)
    if (c.menu == menu) commands_.emplace_back(w_.menu_item(c.equate, c.text), &c);
}

void Designer::Toolbar() {
  w_.toolbar("?TOOLBAR", [&] {
    for (const ToolEntry& t : kTools) {
      const int id = w_.tool_item(t.equate, std::string("~b_") + t.icon + ".ICO", t.tip);
      commands_.emplace_back(id, t.command);
    }
  });
}

void Designer::CommandKeys() {
  for (const Command& c : kCommands)
    if (c.scope != KeyScope::None) w_.alert(c.key);
}

const Command* Designer::CommandOfKey(int key, KeyScope scope) {
  for (const Command& c : kCommands)
    if (c.scope == scope && c.key == key) return &c;
  return nullptr;
}

void Designer::StyleIcons() {
  ReportStyle* style = FRB.STYLECLASS.load();
  if (style == nullptr) return;
  for (const ToolEntry& t : kTools) {
    const std::string file = style->icon(t.icon);
    if (!file.empty()) w_.find(t.equate)->icon = file;
  }
}

}  // namespace

double designer_line_height(const FontSpec& f) {
  // Measured as the print measures a grown text: on a 1200 dpi device.
  constexpr double kDpi = 1200, kMmPerInch = 25.4;
  thread_local QImage device = [] {
    QImage i(1, 1, QImage::Format_ARGB32);
    const int dpm = static_cast<int>(kDpi / kMmPerInch * 1000 + 0.5);
    i.setDotsPerMeterX(dpm);
    i.setDotsPerMeterY(dpm);
    return i;
  }();
  const QFontMetricsF fm(qfont(f), &device);
  return fm.boundingRect(QRectF(0, 0, 1e7, 1e7), text_flags(HAlign::Left, VAlign::Top, true),
                         QStringLiteral("Ag"))
             .height() /
         (kDpi / kMmPerInch);
}

std::vector<ui::Shape> design_shapes(const DesignModel& model) {
  const Layout& l = model.layout();
  std::vector<ui::Shape> out;
  int id = 1;
  const int width = hundredths(model.canvas_width());
  std::vector<double> tops;
  for (size_t b = 0; b < l.bands.size(); ++b) {
    tops.push_back(model.band_top(b));
    ui::Shape s;
    s.id = id++;
    s.kind = "band";
    s.y = hundredths(tops.back());
    s.w = width;
    s.h = hundredths(model.band_extent(b));
    s.text = band_kind_name(l.bands[b].kind);
    out.push_back(std::move(s));
  }
  for (size_t b = 0; b < l.bands.size(); ++b) {
    for (size_t i = 0; i < l.bands[b].items.size(); ++i) {
      const Item& it = l.bands[b].items[i];
      ui::Shape s;
      s.id = id++;
      s.kind = item_type_name(it.type);
      s.x = hundredths(it.x);
      s.y = hundredths(tops[b] + it.y);
      s.w = hundredths(it.w);
      s.h = hundredths(it.h);
      s.text = shown_text(it);
      s.font = it.font.family;
      s.font_size = static_cast<int>(std::lround(it.font.size));
      s.bold = it.font.bold;
      s.italic = it.font.italic;
      s.align = shape_align(it.align);
      s.selected = model.selected({b, i});
      if (it.type == ItemType::Box) s.background = colour_of(it.fill);
      out.push_back(std::move(s));
    }
  }
  return out;
}

std::string dictionary_row_text(const DictionaryEntry& e) {
  return e.text.empty() || e.text == " " ? e.name : e.text;
}

Value sample_value(const DictionaryEntry& e) {
  std::string p = e.picture;
  for (char& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (p.rfind("@d", 0) == 0) return Value(today());
  if (p.rfind("@n", 0) == 0 || p.rfind("@p", 0) == 0 || p.rfind("@e", 0) == 0) {
    if (p.find('.') != std::string::npos) return Value(Dec::from_double(1234.5, 2));
    return Value(1001);
  }
  return Value(dictionary_row_text(e));
}

Document sample_pages(const Layout& layout, const std::string& level_string) {
  SampleReport sample;
  sample.REPORT = layout;
  for (const DictionaryEntry& e : parse_dictionary(level_string)) {
    if (e.kind != 2) continue;
    const Value v = sample_value(e);
    sample.bindings().bind(e.name, [v] { return v; });
  }
  sample.PROCESSDATA();
  return std::move(sample.PRINTPREVIEWQUEUE);
}

bool run_designer(RuntimeReport& report) { return Designer(report).Run(); }

void RuntimeReport::EDITPAGE() {
  DESIGNSAVEDAS.clear();
  RESPONSE = run_designer(*this) ? 1 : 2;
}

}  // namespace tarnuvo::report
