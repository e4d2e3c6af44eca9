// What the quotation and invoice lists share: their columns, the highlighted document's record
// image, the read-only totals of the highlighted document and the refresh counter they follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/ui/list_browser.h"
#include "platform/ui/window.h"

namespace tarnuvo::sales {

// A column of a document list.
ui::ListColumn document_column(std::string header, int width, std::string field,
                               std::string picture, ui::Align align = ui::Align::Left,
                               bool sortable = true);

// Copies the highlighted row's record image into `record` (at most `size` bytes); false, and
// `record` left alone, when the list is empty.
bool copy_highlighted(ui::ListBrowser& list, void* record, size_t size);

// The highlighted row as a record; a zeroed record when the list is empty.
template <class Record>
Record highlighted(ui::ListBrowser& list) {
  Record r{};
  copy_highlighted(list, &r, sizeof r);
  return r;
}

// Declares the prompt and the read-only money entry of one total; the entry's control.
int declare_total(ui::Window& w, const char* equate, const char* prompt);

// Shows in each of `totals` the field of `fields` (the same order) in `file`'s buffer; the user
// never changes them.
void bind_totals(ui::Window& w, data::FileManager& file, const std::vector<int>& totals,
                 std::initializer_list<const char*> fields);

// Re-reads `list` when `counter` moved since `last` (and notes it in `last`); true when it did.
bool catch_up(int32_t counter, int32_t& last, ui::ListBrowser& list);

}  // namespace tarnuvo::sales
