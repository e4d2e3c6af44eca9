/*
 * Name lookups for a product file's keys and BLOBs, plus a builder of list columns.
 */
#include "catalogs/product_support.h"

#include <utility>

#include "platform/core/casefold.h"

namespace tarnuvo::catalogs {

// Tries `name` as given first, then prefixed by the file's prefix and a colon; -1 when neither
// exists.
int product_key(const data::FileManager& fm, std::string_view name) {
  int k = fm.key_index(name);
  if (k >= 0) return k;
  return fm.key_index(fm.def().prefix + ":" + std::string(name));
}

ui::ListColumn product_column(std::string header, int width, std::string field, std::string picture,
                              ui::Align align, bool sortable) {
  ui::ListColumn c;
  c.header = std::move(header);
  c.width = width;
  c.align = align;
  c.picture = std::move(picture);
  c.field = std::move(field);
  c.sortable = sortable;
  return c;
}

// Drops each stored BLOB name's text up to its first colon and compares case-insensitively; the
// first match wins, so pass a bare name.
int product_blob(const data::FileManager& fm, std::string_view name) {
  const auto& blobs = fm.def().blobs;
  for (size_t i = 0; i < blobs.size(); ++i) {
    std::string_view b = blobs[i].name;
    if (auto colon = b.find(':'); colon != std::string_view::npos) b.remove_prefix(colon + 1);
    if (to_upper(b) == to_upper(name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tarnuvo::catalogs
