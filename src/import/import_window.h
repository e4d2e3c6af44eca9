// The import's windows, which the import procedures (import_procedures.h) open.
#pragma once

#include <string>
#include <string_view>

#include "import/import_targets.h"

namespace tarnuvo::import {

// The window "Assign fields for Import..." for one import kind, then the import itself under the
// progress window "Importing Records". Sets the response to cancelled when the kind's data file
// is not known.
void run_import(const ImportKind& kind);

// The picture dialog "Format Picture" for the import field `field`: answers the picture the user
// accepted, or `picture` when the dialog was cancelled (both cut to at most 50 bytes).
std::string ask_picture(std::string_view picture, std::string_view field);

}  // namespace tarnuvo::import
