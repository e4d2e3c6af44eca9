// The designer's commands as one table, and the menus, toolbar, keys and dispatch read from it.
#include <string>
#include <string_view>

#include "platform/report/designer_window.h"

namespace tarnuvo::report::designer {
namespace {

// Declares every designer command once in kCommands and builds the menus, toolbar, key alerts and
// dispatch from that table. Menus and Toolbar store each created control id with its command row
// in commands_, so CommandOf can map a clicked control back to its row. CommandKeys registers each
// scoped key with the window, and CommandOfKey finds the row for a pressed key in the matching
// scope. Do runs a row's action and then refreshes. The one row without an action is Exit, which
// Closes reports so the caller can end the designer.
bool can_undo(const DesignModel& m) { return m.can_undo(); }
bool can_redo(const DesignModel& m) { return m.can_redo(); }
bool can_paste(const DesignModel& m) { return !m.clipboard_empty(); }

// The designer's commands, in the order of their menus.
constexpr int kCtrl = ui::key::Ctrl;
// Order matters: Items adds rows to each menu in table order, and CommandOfKey returns the first
// row that matches a key and scope.
constexpr Command kCommands[] = {
    {"?OPEN", Menu::File, "&Open...\tCtrl+O", kCtrl | 'O', KeyScope::Window,
     [](Designer& d) { d.Open(); }, nullptr},
    {"?SAVE", Menu::File, "&Save\tCtrl+S", kCtrl | 'S', KeyScope::Window,
     [](Designer& d) { d.Save(false); }, nullptr},
    {"?SAVEAS", Menu::File, "Save &As...", 0, KeyScope::None, [](Designer& d) { d.Save(true); },
     nullptr},
    {"?PROPERTIES", Menu::File, "Report &Properties...", 0, KeyScope::None,
     [](Designer& d) { d.Properties(); }, nullptr},
    {"?PREVIEW", Menu::File, "Pre&view", 0, KeyScope::None, [](Designer& d) { d.Preview(); },
     nullptr},
    {"?EXIT", Menu::File, "E&xit", 0, KeyScope::None, nullptr, nullptr},
    {"?UNDO", Menu::Edit, "&Undo\tCtrl+Z", kCtrl | 'Z', KeyScope::Canvas,
     [](Designer& d) {
       // The action checks can_undo itself rather than leaning on the enabled test, so reaching it
       // with nothing to undo does nothing.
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
       // Cut, copy and delete do nothing on an empty selection; otherwise the model's answer goes
       // to Done so a refusal is told to the user.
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
  // Evaluated while the constexpr kTools is initialised, so a misspelt equate reaches the throw
  // and that initialisation is no longer a constant expression.
  for (const Command& c : kCommands)
    if (std::string_view(c.equate) == equate) return &c;
  throw "no such command";
}

// A toolbar button: its own control equate, an icon name (looked up in the style and used for the
// fallback file), a tooltip, and the command row it shares with a menu item.
struct ToolEntry {
  const char* equate;
  const char* icon;  // the style's icon name
  const char* tip;
  const Command* command;
};

// Each button points at a kCommands row, so it runs the same action and shares the enabled test of
// the matching menu item.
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

}  // namespace

void Designer::Menus() {
  w_.menu("?FILEMENU", "&File", [&] { Items(Menu::File); });
  w_.menu("?EDITMENU", "&Edit", [&] {
    Items(Menu::Edit);
    // Insert and Arrange are built inside the Edit menu's builder, so they appear as submenus
    // after Edit's own items.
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
      // The default file is built from the icon name, so "Cut" gives "~b_Cut.ICO"; StyleIcons may
      // replace it afterwards.
      const int id = w_.tool_item(t.equate, std::string("~b_") + t.icon + ".ICO", t.tip);
      // Toolbar ids go into the same list as menu ids, so one lookup serves both.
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
  // With no style loaded, the buttons keep the ~b_ defaults that Toolbar set.
  if (style == nullptr) return;
  for (const ToolEntry& t : kTools) {
    const std::string file = style->icon(t.icon);
    // Buttons are found by equate, so this relies on Toolbar having created them. An empty file
    // from the style leaves the button's current icon.
    if (!file.empty()) w_.find(t.equate)->icon = file;
  }
}

const Command* Designer::CommandOf(int control) const {
  for (const auto& [id, command] : commands_)
    if (id == control) return command;
  return nullptr;
}

bool Designer::Closes(int control) const {
  const Command* c = CommandOf(control);
  // A null action marks the closing command; an unknown control never closes.
  return c != nullptr && c->run == nullptr;
}

void Designer::Do(const Command& c) {
  if (c.run != nullptr) c.run(*this);
  // Refresh runs even when the row has no action or the action refused.
  Refresh();
}

}  // namespace tarnuvo::report::designer
