// Field values of a record image by name, as text, for generic code: the scripted-user tool
// (`add LABEL "FIELD=value"`, `expect record`), the expression evaluator and the file managers'
// checks.
//
// Text forms: integers plain ("-12"); decimals with exactly their decimals ("12.50"); reals in
// their shortest exact form ("0.1"); dates "YYYY-MM-DD" (empty for no date); times "HH:MM:SS",
// with ".cc" when there are hundredths (empty for no time); text without its trailing blanks.
//
// Setting never changes a record silently: a text longer than the field, a number that does not
// fit the field's type or digits, or a malformed number, date or time is refused and the record
// is left as it was. A decimal with more decimals than the field is rounded half away from zero,
// as every stored decimal is; an empty text sets 0, no date, no time or empty text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/storage/filedef.h"

namespace tarnuvo::data {

enum class FieldTextError {
  None = 0,
  NoSuchField,
  TooLong,    // text longer than the field
  TooLarge,   // number outside the field's type or digits
  Malformed,  // not a number, date or time of the field's form
};

// A short English description ("text too long for the field").
const char* describe(FieldTextError error);

// Index of field `name` in `def`, or -1: the full name ("CUS:Name"), the name with "." for ":"
// ("CUS.Name") or without its prefix ("Name"); letter case does not matter.
int find_field(const storage::FileDef& def, std::string_view name);

// --- By index (into def.fields) ------------------------------------------------------------
std::string field_text(const storage::FieldDef& field, const unsigned char* record);
FieldTextError set_field_text(const storage::FieldDef& field, unsigned char* record,
                              std::string_view text);

// The field's value as a number (integers, reals, decimals, dates as day numbers, times as time
// numbers); 0 for text.
double field_number(const storage::FieldDef& field, const unsigned char* record);
bool is_integer_field(const storage::FieldDef& field);
// Integer fields only (0 for any other type).
int64_t field_integer(const storage::FieldDef& field, const unsigned char* record);
// Integer fields only; false (record unchanged) when `value` does not fit the type.
bool set_field_integer(const storage::FieldDef& field, unsigned char* record, int64_t value);
// The largest value the integer field holds.
int64_t field_integer_max(const storage::FieldDef& field);
// Writes the field's empty value: spaces for str, zeros for everything else.
void clear_field(const storage::FieldDef& field, unsigned char* record);
// Clears every field of the record.
void clear_record(const storage::FileDef& def, unsigned char* record);

// --- By name ---------------------------------------------------------------------------------
// nullopt when there is no such field.
std::optional<std::string> get_field_text(const storage::FileDef& def, const unsigned char* record,
                                          std::string_view name);
FieldTextError set_field_text(const storage::FileDef& def, unsigned char* record,
                              std::string_view name, std::string_view text);
// Every field as (full name, text), in layout order.
std::vector<std::pair<std::string, std::string>> record_text(const storage::FileDef& def,
                                                             const unsigned char* record);

}  // namespace tarnuvo::data
