/*
 * List helpers shared by the catalog windows, and ListWindow's default behaviour. The helpers
 * build a fuzzy search and list columns and apply the common list setup. ListWindow attaches the
 * main list and initialises it and any following lists, and on Close it sets a response that
 * depends on whether the list is a lookup.
 */
#include "catalogs/list_window.h"

#include <memory>
#include <utility>

#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {

using data::Level;

ui::FuzzySearch fuzzy_match_search(const std::string& query_name, std::string_view matched,
                                   int tie_key, bool filter) {
  // For query "Q" over "CUS:Name" this gives FuzzyMatch(Q,CUS:Name). The order is 200 minus that
  // score, and the filter, only when asked for, keeps scores of 60 and up.
  const std::string match = "FuzzyMatch(" + query_name + "," + std::string(matched) + ")";
  return {.query_name = query_name,
          .order = "200-" + match,
          .filter = filter ? match + ">=60" : std::string(),
          .tie_key = tie_key};
}

ui::ListColumn list_column(std::string header, int width, std::string field, std::string picture,
                           ui::Align align, bool sortable) {
  return {.header = std::move(header),
          .width = width,
          .align = align,
          .picture = std::move(picture),
          .field = std::move(field),
          .sortable = sortable};
}

void set_up_list(ui::ListBrowser& list, const ui::ListButtons& buttons, int update,
                 std::optional<ui::FuzzySearch> fuzzy, std::string formats) {
  // The step locator is set on column 0, the first list column.
  list.SetStepLocator(0);
  list.SetButtons(buttons);
  list.SetUpdateProcedure(update);
  if (fuzzy) list.SetFuzzySearch(std::move(*fuzzy));
  list.SetFormats(std::make_unique<ui::IniFormatStore>(kFormatsFile), std::move(formats));
}

void ListWindow::AttachList(ui::ListBrowser& list, int select, int close) {
  List = &list;
  SelectButton = select;
  CloseButton = close;
  AddItem(list);
}

Level ListWindow::InitLists() {
  Level l = List->Init();
  // The select button is shown only when the list runs as a lookup.
  if (window().valid(SelectButton)) window().at(SelectButton).hidden = !List->lookup();
  return l;
}

Level ListWindow::InitFollowingLists(std::initializer_list<ui::ListBrowser*> lists) {
  const uint8_t request = Request;
  // A View request passes on, so following lists are also read-only. Any other request becomes 0,
  // so a following list never acts as a lookup. The caller's request is restored afterwards.
  Request = request == ui::ViewRecord ? ui::ViewRecord : 0;
  Level l = Level::Benign;
  for (ui::ListBrowser* list : lists) {
    // Once a list reports a level other than Benign, the remaining lists are skipped, but the
    // request is still restored.
    if (l == Level::Benign) l = list->Init();
  }
  Request = request;
  return l;
}

Level ListWindow::HandleAccepted() { return CloseAccepted() ? Level::Notify : Level::Benign; }

bool ListWindow::CloseAccepted() {
  if (event().control == 0 || event().control != CloseButton) return false;
  // Closing a lookup is a cancel, so no record is chosen, while closing a plain browse counts as
  // completed.
  Response = List->lookup() ? ui::RequestCancelled : ui::RequestCompleted;
  window().post(ui::EventCode::CloseWindow);
  return true;
}

}  // namespace tarnuvo::catalogs
