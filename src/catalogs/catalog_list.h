// The list of a catalog (Units, Terms, Currencies, Payment_Methods): the catalog's records in
// the order of its key, with View, Insert, Change and Delete calling the catalog's form, a step
// locator, and for units and terms a fuzzy search box (units reorder only, terms also filter
// below 60). Each window keeps its own search.
#pragma once

#include <cstdint>

#include "catalogs/catalog_defs.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {

// Runs the list on this thread with the request in Request_Code; `update` is its form (called
// procedure 1). Answers the response (completed, or cancelled for a lookup closed without a
// choice).
uint8_t run_catalog_list(const CatalogDef& def, ui::Procedure update);

}  // namespace tarnuvo::catalogs
