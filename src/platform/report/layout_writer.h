// Writing a layout back in our JSON format (what the loader in layout.h reads): the designer's
// Save and Save As, and tests that build layouts in code.
#pragma once

#include <string>

#include "platform/report/layout.h"

namespace tarnuvo::report {

// The names the layout file gives an item's type ("text", "field", ...) and a band's kind
// ("title", "page_header", ...).
const char* item_type_name(ItemType t);
const char* band_kind_name(BandKind k);

// The layout as the JSON text parse_layout reads back to the same layout (every field written,
// each item with its whole font).
std::string layout_json(const Layout& layout);

// Writes the layout to `path` through a temporary file beside it, renamed over `path` only once
// whole; on failure `path` is left as it was and `error` says why.
bool save_layout(const Layout& layout, const std::string& path, std::string& error);

}  // namespace tarnuvo::report
