// Small helpers shared by the product window procedures.
#pragma once

#include <string>
#include <string_view>

#include "platform/data/file_manager.h"
#include "platform/ui/list_browser.h"

namespace tarnuvo::catalogs {

// A key of `fm` by its name with or without the file's prefix ("Product_Product_Code_Key");
// -1 when there is none.
int product_key(const data::FileManager& fm, std::string_view name);

// A list column showing `field` with `picture`; a header click orders by it when `sortable`.
ui::ListColumn product_column(std::string header, int width, std::string field, std::string picture,
                              ui::Align align = ui::Align::Left, bool sortable = true);

// The index of BLOB `name` ("PICTURE") of the file, -1 when none.
int product_blob(const data::FileManager& fm, std::string_view name);

}  // namespace tarnuvo::catalogs
