// Small helpers shared by the product window procedures.
#pragma once

#include <string>
#include <string_view>

#include "platform/data/file_manager.h"

namespace tarnuvo::catalogs {

// GLO:Mode in upper case is "SERVER" / "LOCAL".
bool product_server_mode();
bool product_local_mode();

// A key of `fm` by its name with or without the file's prefix ("Product_Product_Code_Key");
// -1 when there is none.
int product_key(const data::FileManager& fm, std::string_view name);

// The index of BLOB `name` ("PICTURE") of the file, -1 when none.
int product_blob(const data::FileManager& fm, std::string_view name);

// A procedure's answer when it cannot run at all: codes reset, cancelled.
void answer_cancelled();

}  // namespace tarnuvo::catalogs
