// The designer window's inside, shared by its files: the command table's row, the item panel's
// values and the Designer itself. designer.cpp runs the window and takes its events,
// designer_commands.cpp holds the command table with the menus and toolbar built from it,
// designer_fields.cpp the dictionary's field tree, designer_panel.cpp the item panel.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/report/design_model.h"
#include "platform/report/designer.h"
#include "platform/report/engine_globals.h"
#include "platform/report/report_style.h"
#include "platform/report/runtime_report.h"
#include "platform/ui/memory_list.h"
#include "platform/ui/window.h"

namespace tarnuvo::report::designer {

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

  bool Run();

  // --- What the commands do ------------------------------------------------------------------

  DesignModel& model() { return model_; }
  // A command's refusal, said to the user.
  void Done(bool ok);
  // A new item in the band of the selection (else the first detail band, else the first band).
  void Insert(ItemType type);
  void About();
  void Properties();
  void Preview();
  // Saves the design (under a name the user gives for Save As or a new layout). False when it
  // was not saved.
  bool Save(bool as);
  void Open();

 private:
  // --- The window (designer.cpp) -------------------------------------------------------------

  void Build();
  void Title();
  void Take(const ui::Event& e);
  void Canvas(const ui::Event& e);
  void Key(int k);
  void Refresh();
  // Unsaved changes asked about: Yes saves them, No drops them, Cancel keeps the design.
  bool MayDrop();
  bool MayClose();

  // --- The commands (designer_commands.cpp) --------------------------------------------------

  // The menus and the toolbar, their items from the command table.
  void Menus();
  void Items(Menu menu);
  void Toolbar();
  // The toolbar's icons as the style registered them.
  void StyleIcons();
  // The commands' keys, on the canvas or anywhere in the window.
  void CommandKeys();
  // The command of a menu or toolbar item; null for any other control.
  const Command* CommandOf(int control) const;
  bool Closes(int control) const;
  // The command a key reaches in `scope`; null when none does.
  static const Command* CommandOfKey(int key, KeyScope scope);
  void Do(const Command& c);

  // --- The field tree (designer_fields.cpp) --------------------------------------------------

  // The dictionary entries whose rows show (every row above them open).
  std::vector<size_t> ShownEntries() const;
  bool HasRows(size_t i) const;
  // The entry of visible row `n` (1-based) of the tree's page.
  const DictionaryEntry* Shown(int n) const;
  size_t Shown_index(int n) const;
  void Toggle(int n);
  void ShowFields();
  std::string Icon(const char* name) const;

  // --- The item panel (designer_panel.cpp) ---------------------------------------------------

  // The item panel: the selected item's options, each bound to the panel's copy.
  void DeclarePanel();
  void Input(const ui::ControlRef& c, ui::Binding b);
  // The selected item's options in the panel; the panel off unless one item is selected.
  void ShowPanel();
  const Item& Selected() const;
  // The panel's values onto the selected item.
  void ApplyPanel();

  RuntimeReport& r_;
  DesignModel model_;
  std::vector<DictionaryEntry> entries_;
  std::vector<bool> open_;  // by entry: its rows show
  ui::Window w_;
  int fields_ = 0, canvas_ = 0;
  std::unique_ptr<ui::MemoryList> fields_list_;
  std::vector<std::pair<int, const Command*>> commands_;  // by menu or toolbar item
  std::vector<int> inputs_;                               // the panel's controls
  Panel panel_;
  bool tree_shown_ = false;
  bool saved_ = false;
};

}  // namespace tarnuvo::report::designer
