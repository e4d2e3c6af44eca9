/*
 * Builds and runs one catalog's list window from a CatalogDef. It opens the catalog's file,
 * declares a one-column list with record buttons, an optional fuzzy-search group and a close
 * button, and ties a ListWindow manager to a ListBrowser over that file. The manager owns the
 * called procedure that runs the catalog's form. The browser shows the definition's field in the
 * order of its key. set_up_list then adds the step locator, the buttons, update procedure 1, the
 * optional search and the stored column formats. The same def fields describe the column twice,
 * for the window's control and for the browser, so the two must stay in step.
 */
#include "catalogs/catalog_list.h"

#include <optional>
#include <string>
#include <utility>

#include "catalogs/list_window.h"
#include "catalogs/procedures.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {

uint8_t run_catalog_list(const CatalogDef& def, ui::Procedure update) {
  const auto files = files_or_cancel(def.label);
  // When the file cannot be opened, no window is built and the caller gets RequestCancelled.
  if (!files) return ui::RequestCancelled;
  const auto [relation, file] = (*files)[0];

  ui::Window w(std::string(def.list_procedure), std::string(def.list_title));
  const ui::Align align = def.column_centred ? ui::Align::Center : ui::Align::Left;
  ui::ControlRef list =
      w.list("?BROWSE:1", {ui::Column{.header = std::string(def.column_header),
                                      .width = def.column_width,
                                      .align = align,
                                      .picture = std::string(def.column_picture)}});
  if (!def.list_tooltip.empty()) list.tooltip(def.list_tooltip);
  const ui::ListButtons buttons = declare_record_buttons(w, ButtonLook::Captions);
  // An empty query name in the definition means the catalog has no fuzzy search. This one flag
  // decides both the declared search group and the search handed to set_up_list.
  const bool fuzzy = !def.fuzzy_query_name.empty();
  if (fuzzy) declare_fuzzy_group(w, ButtonLook::Captions);
  const int close = declare_close_button(w, ButtonLook::Captions);

  ListWindow manager(w, std::string(def.list_procedure));
  manager.AddFile(*relation);
  // `update` is moved into the lambda, so the manager's called procedure owns the form procedure
  // for the life of the window.
  manager.AddCalledProcedure([file, update = std::move(update)] {
    // A new record starts empty: the form keeps what its caller put in the buffer.
    if (ui::Request_Code == ui::InsertRecord) data::clear_record(file->def(), file->buffer());
    update();
  });

  ui::ListBrowser browser(manager, list.id(), *file);
  // The key index found here serves both as the sort order and as the tie key of the fuzzy search.
  const int key = file->key_index(def.key);
  ui::ListColumn column;
  column.header = std::string(def.column_header);
  column.width = def.column_width;
  column.align = align;
  column.picture = std::string(def.column_picture);
  column.field = std::string(def.field);
  browser.AddColumn(std::move(column));
  browser.AddSortOrder(ui::SortOrder::by_key(key));
  std::optional<ui::FuzzySearch> search;
  if (fuzzy) {
    search = ui::FuzzySearch{.query_name = std::string(def.fuzzy_query_name),
                             .order = std::string(def.fuzzy_order),
                             .filter = std::string(def.fuzzy_filter),
                             .tie_key = key};
  }
  // The list uses procedure 1, which is the one AddCalledProcedure registered above.
  set_up_list(browser, buttons, 1, std::move(search), std::string(def.list_procedure));
  manager.AttachList(browser, buttons.select, close);
  return manager.Run();
}

}  // namespace tarnuvo::catalogs
