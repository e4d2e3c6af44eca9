// What the quotation and invoice windows share: the discount question, labelled entries, the
// columns of a line list and bindings of the add-product dialogs' values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/core/decimal.h"
#include "platform/core/fields.h"
#include "platform/core/picture.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/list_browser.h"
#include "platform/ui/window.h"

namespace tarnuvo::sales {

enum class DiscountKind { General, Individual, None };

// "What kind of discount would you likt to apply?" with the buttons &General, &Individual and
// &None (the default); closing the question answers None.
DiscountKind ask_discount_kind();

// A record of type Record from a list row's image.
template <typename Record>
Record record_of(const std::string& image) {
  Record r{};
  std::memcpy(&r, image.data(), std::min(image.size(), sizeof(Record)));
  return r;
}

// An entry with its prompt ("<equate>:Prompt").
inline ui::ControlRef labelled(ui::Window& w, const std::string& equate, const char* prompt,
                               const char* picture) {
  w.prompt(equate + ":Prompt", prompt);
  return w.entry(equate, picture);
}

// A column of a document's line list (sorted by the list's own key, not by its header).
inline ui::ListColumn line_column(std::string header, int width, std::string field,
                                  std::string picture, ui::Align align = ui::Align::Left) {
  return {.header = std::move(header),
          .width = width,
          .align = align,
          .picture = std::move(picture),
          .field = std::move(field),
          .sortable = false};
}

// A cell of two lines, `top` over `below`, each formatted by its picture: a list shows a cell's
// "\n" as a line break and makes its row as tall as its tallest cell. One line when `below` is
// blank.
inline std::string two_line_cell(std::string_view top, const char* top_picture,
                                 std::string_view below, const char* below_picture) {
  std::string cell(clip(format_picture(top_picture, Value(top))));
  const std::string second(clip(format_picture(below_picture, Value(below))));
  if (!second.empty()) cell += "\n" + second;
  return cell;
}

// A dialog value shown in an entry.
template <size_t N>
ui::Binding text_binding(CStr<N>& text) {
  return ui::Binding{
      [&text] { return Value(text.view()); },
      [&text](const Value& v) {
        text = v.text();
        return true;
      },
  };
}

// A whole quantity; a value outside int32 is refused.
inline ui::Binding quantity_binding(int32_t& qnty) {
  return ui::Binding{
      [&qnty] { return Value(qnty); },
      [&qnty](const Value& v) {
        const Dec n = v.number();
        if (n.overflowed() || n < Dec::of(INT32_MIN) || n > Dec::of(INT32_MAX)) return false;
        qnty = static_cast<int32_t>(n.to_int());
        return true;
      },
  };
}

}  // namespace tarnuvo::sales
