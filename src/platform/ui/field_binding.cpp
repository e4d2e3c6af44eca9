/*
 * Builds Binding objects whose get and set closures read and write one field of a raw record
 * buffer. get turns the stored field into the Value its control expects, and set turns a Value
 * back into text that data::set_field_text checks and stores, so every write goes through that one
 * text path. The closures keep pointers to the FieldDef and to the buffer, so both must outlive
 * the binding. flag_binding does the same for a plain int.
 */
#include "platform/ui/field_binding.h"

#include <cstdio>

#include "platform/core/datetime.h"
#include "platform/core/fields.h"
#include "platform/data/record_text.h"

namespace tarnuvo::ui {
namespace {

using storage::FieldType;

// A zero day gives empty text. A day that ymd_of cannot place (year 0) gives "-". Any other day
// prints as a four-digit year, two-digit month and two-digit day, joined by hyphens.
std::string date_text(int64_t day) {
  if (day == 0) return {};
  Ymd d = ymd_of(static_cast<int32_t>(day));
  if (d.year == 0) return "-";  // not a date: refused by set_field_text
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

// A zero time gives empty text. Anything below zero or above 23:59:59.99 gives "-". Any other time
// prints as hours, minutes, seconds and hundredths.
std::string time_text(int64_t time) {
  if (time == 0) return {};
  Hms t = hms_of(static_cast<int32_t>(time));
  if (time < 0 || time > time_number(23, 59, 59, 99)) return "-";
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.hundredths);
  return buf;
}

}  // namespace

Binding field_binding(const storage::FieldDef& field, unsigned char* record) {
  const storage::FieldDef* f = &field;
  Binding b;
  // Text and real fields read as their text, and decimals are parsed from that text. Date and time
  // fields read as their raw number, and every other type reads as an integer.
  b.get = [f, record]() -> Value {
    switch (f->type) {
      case FieldType::Str:
      case FieldType::CStr:
      case FieldType::Real:
        return Value(data::field_text(*f, record));
      case FieldType::Decimal: {
        auto d = Dec::parse(data::field_text(*f, record));
        // A decimal whose stored text does not parse reads as 0 rather than failing.
        return d ? Value(*d) : Value(0);
      }
      case FieldType::Date:
      case FieldType::Time:
        return Value(static_cast<int64_t>(data::field_number(*f, record)));
      default:
        return Value(data::field_integer(*f, record));
    }
  };
  b.set = [f, record](const Value& v) -> bool {
    std::string text;
    switch (f->type) {
      case FieldType::Str:
      case FieldType::CStr: {
        text = v.text();
        // A CStr keeps one byte of its size back, so a size of 10 holds at most 9 bytes of text.
        size_t room = f->type == FieldType::CStr ? f->size - 1 : f->size;
        text.resize(utf8_fit(text, room));
        break;
      }
      case FieldType::Date:
        text = date_text(v.integer());
        break;
      case FieldType::Time:
        text = time_text(v.integer());
        break;
      case FieldType::Decimal:
      case FieldType::Real:
        text = v.number().to_plain_string();
        break;
      default:
        // Every other type is written as decimal text, and set_field_text decides whether it fits
        // the field.
        text = std::to_string(v.integer());
        break;
    }
    // Returns true only when set_field_text reports no error.
    return data::set_field_text(*f, record, text) == data::FieldTextError::None;
  };
  return b;
}

std::optional<Binding> field_binding(const storage::FileDef& def, unsigned char* record,
                                     std::string_view name) {
  // find_field returns a negative index when no field matches.
  int i = data::find_field(def, name);
  if (i < 0) return std::nullopt;
  return field_binding(def.fields[static_cast<size_t>(i)], record);
}

// Any nonzero value stores 1 and zero stores 0, and the write always reports success.
Binding flag_binding(int& flag) {
  return {[&flag] { return Value(flag); },
          [&flag](const Value& v) {
            flag = v.integer() != 0 ? 1 : 0;
            return true;
          }};
}

}  // namespace tarnuvo::ui
