/*
 * Turns one column's text into a value in a raw record buffer, and holds the target lists of the
 * product and customer imports. store_target picks the path by the target's conversion. Text is
 * clipped and cut to the field's room. Numbers go through number_text and, for whole-number
 * fields, lose a zero fraction. Dates must already be day numbers, which store_date writes as a
 * DateField. Each path answers an empty string on success, or a message that names the text in «».
 */
#include "import/import_targets.h"

#include <cstring>

#include "import/csv_reader.h"
#include "platform/core/datetime.h"
#include "platform/core/fields.h"
#include "platform/data/record_text.h"

namespace tarnuvo::import {
namespace {

std::string quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// Only digits are read, after leading blanks and tabs, so a date picture must already have turned
// the column's text into a day number.
std::string store_date(const storage::FieldDef& field, std::string_view text,
                       unsigned char* record) {
  std::string_view t = clip(text);
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  int64_t day = 0;
  for (char c : t) {
    if (c < '0' || c > '9')
      return quoted(text) + " is not a date: the column needs a date picture that reads it";
    day = day * 10 + (c - '0');
    // Stopping once the number passes the last day keeps the product from overflowing. The rest of
    // the text is then not read, so a long run of digits followed by a letter is reported as
    // beyond the last date rather than as no date.
    if (day > last_day_number()) break;
  }
  if (day > last_day_number()) return quoted(text) + " is beyond the last date there is";
  // The field's type is checked only after the text, so a bad text is reported even for a target
  // that is not a date.
  if (field.type != storage::FieldType::Date) return "the field is not a date";
  DateField d;
  tarnuvo::store_date(d, static_cast<int32_t>(day));
  std::memcpy(record + field.offset, d.bytes, sizeof d.bytes);
  return {};
}

// An integer field, or a decimal one without places.
bool whole_number_field(const storage::FieldDef& field) {
  return data::is_integer_field(field) ||
         (field.type == storage::FieldType::Decimal && field.scale == 0);
}

// "7.00" -> "7"; false for a number with a fraction ("7.5"), which stays as it is.
bool drop_zero_fraction(std::string& number) {
  const size_t point = number.find('.');
  if (point == std::string::npos) return true;
  // Any character after the point other than '0' refuses the text and leaves it unchanged, so
  // "7.50" is refused while "7.00" passes.
  if (number.find_first_not_of('0', point + 1) != std::string::npos) return false;
  number.resize(point);
  // A text that was only a fraction keeps a digit: ".00" becomes "0" and "-.0" becomes "-0".
  if (number.empty() || number == "-" || number == "+") number += '0';
  return true;
}

}  // namespace

// Built once, on first call. For some targets the shown name and the record field differ, as
// "Price" is stored in PRO:UnitPrice.
const ImportKind& product_import() {
  static const ImportKind kind{
      "Import_Product_Data",
      "Products",
      {
          {"Product_Code", "PRO:Product_Code", Conversion::Text},
          {"Supplier", "PRO:Supplier", Conversion::Text},
          {"PurchasePrice", "PRO:Purchase_Price", Conversion::Number},
          {"Item", "PRO:Item", Conversion::Text},
          {"Unit", "PRO:UNIT", Conversion::Text},
          {"Description", "PRO:Description", Conversion::Text},
          {"Price", "PRO:UnitPrice", Conversion::Number},
          {"PRO:Special", "PRO:Special", Conversion::Number},
          {"PRO:SpecialPrice", "PRO:SpecialPrice", Conversion::Number},
          {"PRO:SpecialPriceValidUntil", "PRO:SpecialPriceValidUntil", Conversion::Date},
          {"PRO:ETA", "PRO:ETA", Conversion::Text},
          {"PRO:Profit", "PRO:Profit", Conversion::Number},
      }};
  return kind;
}

const ImportKind& customer_import() {
  static const ImportKind kind = [] {
    ImportKind k{"Import_Customer_Data_Proc", "Customers", {}};
    const char* const fields[] = {
        "Name",     "Contact", "JobTitle", "ID",     "TAX_ID",     "Address",         "Address2",
        "City",     "State",   "Note",     "ZIP",    "Email",      "SecondaryEmail",  "AltEmail",
        "Site",     "Phone",   "Phone2",   "Mobile", "OtherPhone", "AssistantsPhone", "Fax",
        "Discount", "Credit"};
    for (const char* f : fields) {
      std::string name = std::string("CUS:") + f;
      // The test uses the prefixed name: only ID, Discount and Credit convert as numbers, and
      // every other customer field converts as text.
      const bool number = name == "CUS:ID" || name == "CUS:Discount" || name == "CUS:Credit";
      k.targets.push_back({name, name, number ? Conversion::Number : Conversion::Text});
    }
    return k;
  }();
  return kind;
}

std::string store_target(const storage::FieldDef& field, Conversion conversion,
                         std::string_view text, unsigned char* record, bool* cut) {
  using data::FieldTextError;
  // Cleared first, so it ends true only when a text target lost bytes.
  if (cut) *cut = false;
  switch (conversion) {
    case Conversion::Text: {
      std::string_view t = clip(text);
      // A CStr field keeps its last byte for the terminator, so a 20-byte CStr takes at most 19
      // bytes of text.
      const size_t room = field.type == storage::FieldType::CStr ? field.size - 1 : field.size;
      const size_t fit = utf8_fit(t, room);
      if (cut) *cut = fit < t.size();
      t = t.substr(0, fit);
      FieldTextError e = data::set_field_text(field, record, t);
      if (e == FieldTextError::None) return {};
      // The message quotes the text as given, not the clipped or cut one.
      return quoted(text) + " cannot be stored: " + data::describe(e);
    }
    case Conversion::Number: {
      std::optional<std::string> number = number_text(text);
      if (!number) return quoted(clip(text)) + " is not a number";
      // "7.00" is stored in a whole-number field as "7", while "7.5" is refused before anything is
      // written.
      if (whole_number_field(field) && !drop_zero_fraction(*number))
        return quoted(clip(text)) + " is not a whole number";
      FieldTextError e = data::set_field_text(field, record, *number);
      if (e == FieldTextError::None) return {};
      if (e == FieldTextError::TooLarge) return quoted(clip(text)) + " is too large for the field";
      if (data::is_integer_field(field)) return quoted(clip(text)) + " is not a whole number";
      return quoted(clip(text)) + " is not a number";
    }
    case Conversion::Date:
      return store_date(field, text, record);
  }
  return "unknown conversion";
}

}  // namespace tarnuvo::import
