#include "catalogs/catalog_list.h"

#include <memory>
#include <string>

#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/ui/list_browser.h"
#include "platform/ui/window_manager.h"

namespace tarnuvo::catalogs {
namespace {

using data::Level;

// Where the lists keep their formats in local mode.
constexpr const char* kFormatsFile = "Tarnuvo.INI";

class CatalogListWindow : public ui::WindowManagerClass {
 public:
  CatalogListWindow(ui::Window& window, const CatalogDef& def)
      : WindowManagerClass(window, std::string(def.list_procedure)) {}

  ui::ListBrowser* List = nullptr;
  int SelectButton = 0;
  int CloseButton = 0;

  Level InitLists() override {
    Level l = List->Init();
    if (window().valid(SelectButton)) window().at(SelectButton).hidden = !List->lookup();
    return l;
  }

  Level HandleAccepted() override {
    if (event().control != 0 && event().control == CloseButton) {
      Response = List->lookup() ? ui::RequestCancelled : ui::RequestCompleted;
      window().post(ui::EventCode::CloseWindow);
      return Level::Notify;
    }
    return Level::Benign;
  }
};

}  // namespace

uint8_t run_catalog_list(const CatalogDef& def, ui::Procedure update) {
  data::RelationManager* relation = dictionary::RelationManager_of(def.label);
  data::FileManager* file = dictionary::FileManager_of(def.label);
  if (relation == nullptr || file == nullptr) {
    ui::Request_Code = 0;
    ui::Response_Code = ui::RequestCancelled;
    return ui::RequestCancelled;
  }

  ui::Window w(std::string(def.list_procedure), std::string(def.list_title));
  const ui::Align align = def.column_centred ? ui::Align::Center : ui::Align::Left;
  ui::ControlRef list =
      w.list("?BROWSE:1", {ui::Column{.header = std::string(def.column_header),
                                      .width = def.column_width,
                                      .align = align,
                                      .picture = std::string(def.column_picture)}});
  if (!def.list_tooltip.empty()) list.tooltip(def.list_tooltip);
  int select = w.button("?SELECT:2", "&Select").tooltip("Select the Record");
  int view = w.button("?VIEW:3", "&View").tooltip("View Record");
  int insert = w.button("?INSERT:4", "&Insert").tooltip("Insert a Record");
  int change = w.button("?CHANGE:4", "&Change").tooltip("Change the Record");
  int remove = w.button("?DELETE:4", "&Delete").tooltip("Delete the Record");
  const bool fuzzy = !def.fuzzy_query_name.empty();
  if (fuzzy) {
    w.group("?FUZZYGROUP", "", [&w] {
      w.entry("?FUZZYQUERY", "@S255");
      w.button("?FUZZYGO", "Go");
      w.button("?FUZZYCLEAR", "Clear");
    });
  }
  int close = w.button("?CLOSE", "Close").tooltip("Close Window");

  CatalogListWindow manager(w, def);
  manager.AddFile(*relation);
  manager.AddCalledProcedure([file, update = std::move(update)] {
    // A new record starts empty: the form keeps what its caller put in the buffer.
    if (ui::Request_Code == ui::InsertRecord) data::clear_record(file->def(), file->buffer());
    update();
  });

  ui::ListBrowser browser(manager, list.id(), *file);
  const int key = file->key_index(def.key);
  ui::ListColumn column;
  column.header = std::string(def.column_header);
  column.width = def.column_width;
  column.align = align;
  column.picture = std::string(def.column_picture);
  column.field = std::string(def.field);
  browser.AddColumn(std::move(column));
  browser.AddSortOrder(ui::SortOrder::by_key(key));
  browser.SetStepLocator(0);
  browser.SetButtons(
      {.select = select, .view = view, .insert = insert, .change = change, .remove = remove});
  browser.SetUpdateProcedure(1);
  if (fuzzy) {
    browser.SetFuzzySearch({.query_name = std::string(def.fuzzy_query_name),
                            .order = std::string(def.fuzzy_order),
                            .filter = std::string(def.fuzzy_filter),
                            .tie_key = key});
  }
  browser.SetFormats(std::make_unique<ui::IniFormatStore>(kFormatsFile),
                     std::string(def.list_procedure));
  manager.List = &browser;
  manager.SelectButton = select;
  manager.CloseButton = close;
  manager.AddItem(browser);
  return manager.Run();
}

}  // namespace tarnuvo::catalogs
