// The four small catalogs (units, terms, currencies, payment methods): one data file of one text
// field each, kept by one list procedure and one form procedure. The pairs share one design; a
// CatalogDef holds what differs between them.
#pragma once

#include <string_view>

namespace tarnuvo::catalogs {

struct CatalogDef {
  std::string_view label;  // the data file ("Units")
  std::string_view field;  // its one field ("UNI:Unit")
  std::string_view key;    // its one key ("UNI:Units_Key")
  std::string_view noun;   // the value as the user calls it, in messages ("unit")

  // The list window.
  std::string_view list_procedure;  // "Units"
  std::string_view list_title;      // "Units"
  std::string_view column_header;   // "Unit"
  std::string_view column_picture;  // "@s34"
  int column_width;                 // in average characters
  bool column_centred;
  std::string_view list_tooltip;  // empty: none
  std::string_view list_format;   // "80L(2)|M~Unit~C(2)@s34@"
  // Fuzzy search box; an empty query name means none.
  std::string_view fuzzy_query_name;  // "FuzzyQuery12"
  std::string_view fuzzy_order;       // "200-FuzzyMatch(FuzzyQuery12,UNI:Unit)"
  std::string_view fuzzy_filter;      // empty: every row stays

  // The form window.
  std::string_view form_procedure;  // "Update_Units"
  std::string_view form_title;      // the layout's title, "Form Units"
  std::string_view prompt;          // "Unit:"
  std::string_view control;         // "?UNI:UNIT"
  std::string_view entry_picture;   // "@s34"; empty: a multi-line text box
  int text_lines;                   // lines of the text box
};

extern const CatalogDef kUnits;
extern const CatalogDef kTerms;
extern const CatalogDef kCurrencies;
extern const CatalogDef kPaymentMethods;

// True when `value` holds nothing but blanks: such a record would be stored, but every list runs
// over the catalog's key, which skips empty values, so it could never be seen or deleted.
bool catalog_value_empty(std::string_view value);

}  // namespace tarnuvo::catalogs
