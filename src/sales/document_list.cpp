/*
 * Helpers shared by the quotation and invoice lists: list columns built through the catalogs'
 * list_column, the highlighted row's record image copied out, read-only totals bound to a file's
 * buffer, and a counter check that re-reads a list. bind_totals pairs controls with field names by
 * position, so both must come in the same order.
 */
#include "sales/document_list.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "catalogs/list_window.h"
#include "platform/ui/field_binding.h"

namespace tarnuvo::sales {

ui::ListColumn document_column(std::string header, int width, std::string field,
                               std::string picture, ui::Align align, bool sortable) {
  return catalogs::list_column(std::move(header), width, std::move(field), std::move(picture),
                               align, sortable);
}

bool copy_highlighted(ui::ListBrowser& list, void* record, size_t size) {
  if (list.view().empty()) return false;
  const std::string& image = list.view().image(list.view().selected());
  // Copies the shorter of image and record: a short image leaves the record's tail as it was, and
  // a long one is cut at size.
  std::memcpy(record, image.data(), std::min(image.size(), size));
  return true;
}

int declare_total(ui::Window& w, const char* equate, const char* prompt) {
  w.prompt(std::string(equate) + ":Prompt", prompt);
  return w.entry(equate, "@n$-14.2B").read_only();
}

void bind_totals(ui::Window& w, data::FileManager& file, const std::vector<int>& totals,
                 std::initializer_list<const char*> fields) {
  size_t i = 0;
  for (const char* field : fields) {
    if (i >= totals.size()) break;
    if (auto b = ui::field_binding(file.def(), file.buffer(), field)) {
      // The setter accepts and drops every value, so the screen never writes into the buffer.
      w.bind(totals[i], ui::Binding{b->get, [](const Value&) { return true; }});
    }
    ++i;
  }
}

bool catch_up(int32_t counter, int32_t& last, ui::ListBrowser& list) {
  if (counter == last) return false;
  last = counter;
  list.Refresh();
  return true;
}

}  // namespace tarnuvo::sales
