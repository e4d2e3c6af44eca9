// What the two imports fill: the target fields of products and customers, and how a column's text
// becomes a target's stored value.
//
// Conversions refuse what they cannot store faithfully instead of storing a guess: a number text
// that is no number, a fraction for a whole-number field (an integer, or a decimal without places,
// as a customer's discount), a value too large for its field, a date whose text is no day number
// (a date column needs a date picture that turns its text into one). Digits beyond a decimal
// field's places round half away from zero. Text is cut to the field's size at a character
// boundary, and the caller is told so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/filedef.h"

namespace tarnuvo::import {

enum class Conversion { Text, Number, Date };

struct Target {
  std::string name;   // as the target list shows it ("Price", "CUS:Name")
  std::string field;  // the record field ("PRO:UnitPrice")
  Conversion conversion = Conversion::Text;
};

// One configuration of the import procedure.
struct ImportKind {
  std::string procedure;  // "Import_Product_Data"
  std::string label;      // the data file ("Products")
  std::vector<Target> targets;
};

const ImportKind& product_import();
const ImportKind& customer_import();

// Stores `text` (a column's field, deformatted) into `field` of `record`; answers the empty text,
// or why it could not (naming the text in «»). `cut`, when given, is set when text was cut to fit.
std::string store_target(const storage::FieldDef& field, Conversion conversion,
                         std::string_view text, unsigned char* record, bool* cut = nullptr);

}  // namespace tarnuvo::import
