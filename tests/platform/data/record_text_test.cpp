/*
 * Tests how record fields convert to and from text, using one packed definition that has a field
 * of every storage type. Each row of the round-trip table writes text into a fresh record by field
 * name. It then reads the field back, or checks that a refused write left every byte unchanged.
 * Other tests cover field lookup by name, what a cleared record reads as, and integer limits and
 * sign handling for each width.
 */
#include "platform/data/record_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnuvo::data {
namespace {

using storage::FieldType;

// One field of every type, packed.
storage::FileDef every_type() {
  // Each field's offset is the previous offset plus its size, so the fields sit back to back with
  // no gaps.
  storage::FileDef d;
  d.label = "Every";
  d.prefix = "T";
  d.physical_name = "Every";
  d.fields = {
      {"T:I8", FieldType::Int8, 0, 1},   {"T:U8", FieldType::UInt8, 1, 1},
      {"T:I16", FieldType::Int16, 2, 2}, {"T:U16", FieldType::UInt16, 4, 2},
      {"T:I32", FieldType::Int32, 6, 4}, {"T:U32", FieldType::UInt32, 10, 4},
      {"T:R", FieldType::Real, 14, 8},   {"T:D", FieldType::Decimal, 22, 3, 5, 2},
      {"T:S", FieldType::Str, 25, 5},    {"T:C", FieldType::CStr, 30, 5},
      {"T:Day", FieldType::Date, 35, 4}, {"T:Time", FieldType::Time, 39, 4},
  };
  // Computed as 39 + 4: the last field, T:Time, starts at 39 and takes four bytes.
  d.record_size = 43;
  return d;
}

// One row of the round-trip table. When error is None, reads holds the expected text read back;
// otherwise it is null and the record must stay unchanged.
struct Case {
  const char* field;
  const char* text;
  FieldTextError error;
  const char* reads;  // the field's text afterwards, when set
};

// The cases show the decimal field holds magnitudes below 1000 with two places, rounding half away
// from zero.
TEST(RecordText, ValuesRoundTripAndBadValuesLeaveTheRecordAlone) {
  const storage::FileDef def = every_type();
  const Case cases[] = {
      {"T:I8", "-128", FieldTextError::None, "-128"},
      {"T:I8", "128", FieldTextError::TooLarge, nullptr},
      {"T:I8", "1.5", FieldTextError::Malformed, nullptr},
      {"T:I8", "12abc", FieldTextError::Malformed, nullptr},
      {"T:I8", "", FieldTextError::None, "0"},
      {"T:U8", "-1", FieldTextError::TooLarge, nullptr},
      {"T:U8", "255", FieldTextError::None, "255"},
      {"T:I16", " -32768 ", FieldTextError::None, "-32768"},
      {"T:U16", "65536", FieldTextError::TooLarge, nullptr},
      {"T:I32", "2147483647", FieldTextError::None, "2147483647"},
      {"T:I32", "2147483648", FieldTextError::TooLarge, nullptr},
      {"T:I32", "99999999999999999999999999999999999999999", FieldTextError::TooLarge, nullptr},
      {"T:U32", "4294967295", FieldTextError::None, "4294967295"},
      {"T:R", "0.1", FieldTextError::None, "0.1"},
      {"T:R", "-1e3", FieldTextError::None, "-1000"},
      {"T:R", "1e999", FieldTextError::TooLarge, nullptr},
      {"T:R", "one", FieldTextError::Malformed, nullptr},
      {"T:D", "123.45", FieldTextError::None, "123.45"},
      {"T:D", "-0.5", FieldTextError::None, "-0.50"},
      {"T:D", "1.005", FieldTextError::None, "1.01"},  // half away from zero, as stored
      {"T:D", "1000", FieldTextError::TooLarge, nullptr},
      {"T:D", "999.995", FieldTextError::TooLarge, nullptr},  // rounds to 1000.00
      {"T:D", "1,5", FieldTextError::Malformed, nullptr},
      {"T:S", "abcde", FieldTextError::None, "abcde"},
      {"T:S", "ab   ", FieldTextError::None, "ab"},
      {"T:S", "abcdef", FieldTextError::TooLong, nullptr},
      {"T:S", "ééé", FieldTextError::TooLong, nullptr},  // 6 bytes
      {"T:C", "abcd", FieldTextError::None, "abcd"},
      {"T:C", "abcde", FieldTextError::TooLong, nullptr},  // one byte is the terminator
      {"T:Day", "2024-02-29", FieldTextError::None, "2024-02-29"},
      {"T:Day", "2024-2-3", FieldTextError::None, "2024-02-03"},
      {"T:Day", "2023-02-29", FieldTextError::Malformed, nullptr},
      {"T:Day", "24-02-03", FieldTextError::Malformed, nullptr},
      {"T:Day", "2024/02/03", FieldTextError::Malformed, nullptr},
      {"T:Day", "", FieldTextError::None, ""},
      {"T:Time", "13:45:10", FieldTextError::None, "13:45:10"},
      {"T:Time", "13:45", FieldTextError::None, "13:45:00"},
      {"T:Time", "13:45:10.5", FieldTextError::None, "13:45:10.50"},
      {"T:Time", "25:00", FieldTextError::Malformed, nullptr},
      {"T:Time", "12:00.5", FieldTextError::Malformed, nullptr},
      {"T:Nope", "1", FieldTextError::NoSuchField, nullptr},
  };
  // Each case uses a new record, so writes from one case cannot affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = \"" + c.text + "\"");
    std::vector<unsigned char> record(def.record_size, 0x5A);
    clear_record(def, record.data());
    // Give the field a known value first, so a refusal can be seen to leave it.
    if (int i = find_field(def, c.field);
        i >= 0 && def.fields[i].type != FieldType::Str && def.fields[i].type != FieldType::CStr) {
      // The field-level overload takes the definition directly rather than looking it up by name.
      // Empty text is accepted for non-string types, as the "" cases in the table show.
      ASSERT_EQ(set_field_text(def.fields[i], record.data(), ""), FieldTextError::None);
    }
    // Snapshot for the byte-for-byte comparison when the write is refused.
    const std::vector<unsigned char> before = record;
    // The by-name overload looks the field up first, so "T:Nope" fails with NoSuchField before any
    // byte is written.
    EXPECT_EQ(set_field_text(def, record.data(), c.field, c.text), c.error);
    if (c.error == FieldTextError::None) {
      // value_or("?") makes a failed read show up as a mismatch instead of an exception.
      EXPECT_EQ(get_field_text(def, record.data(), c.field).value_or("?"), c.reads);
    } else {
      // A refusal must leave the whole record untouched, not just the named field.
      EXPECT_EQ(record, before);
    }
  }
}

TEST(RecordText, FieldIsFoundByFullNameDotNameOrBareName) {
  const storage::FileDef def = every_type();
  // T:I16 is the third field, so it has index 2. The next lines show that lookup ignores case,
  // accepts a dot in place of the colon, and accepts the name without its prefix.
  EXPECT_EQ(find_field(def, "T:I16"), 2);
  EXPECT_EQ(find_field(def, "t.i16"), 2);
  EXPECT_EQ(find_field(def, "i16"), 2);
  // A prefix that doesn't match, or an empty name, gives -1 rather than a field.
  EXPECT_EQ(find_field(def, "X:I16"), -1);
  EXPECT_EQ(find_field(def, ""), -1);
}

TEST(RecordText, ClearedRecordReadsEmptyAndZero) {
  const storage::FileDef def = every_type();
  // Filling with 0xFF means clear_record must actually write each field to make it read as empty
  // or zero.
  std::vector<unsigned char> record(def.record_size, 0xFF);
  clear_record(def, record.data());
  // Offsets 25 and 30 are the first bytes of T:S and T:C.
  EXPECT_EQ(record[25], ' ');  // str is padded with spaces
  EXPECT_EQ(record[30], 0);    // cstr with zeros
  // record_text returns one name and text pair per field, in definition order.
  auto all = record_text(def, record.data());
  ASSERT_EQ(all.size(), def.fields.size());
  for (const auto& [name, text] : all) {
    if (name == "T:S" || name == "T:C" || name == "T:Day" || name == "T:Time") {
      EXPECT_EQ(text, "") << name;
    } else if (name == "T:D") {
      // The decimal reads with its two places even when it is zero.
      EXPECT_EQ(text, "0.00");
    } else {
      EXPECT_EQ(text, "0") << name;
    }
  }
}

TEST(RecordText, IntegersKeepTheirSignAcrossWidths) {
  const storage::FileDef def = every_type();
  std::vector<unsigned char> record(def.record_size, 0);
  // Fields 0 to 5 of every_type are I8, U8, I16, U16, I32 and U32, in that order.
  for (int i = 0; i < 6; ++i) {  // the six integer types
    const auto& f = def.fields[i];
    ASSERT_TRUE(set_field_integer(f, record.data(), field_integer_max(f)));
    EXPECT_EQ(field_integer(f, record.data()), field_integer_max(f)) << f.name;
    // One past the maximum must be refused at every width, for example 128 for I8 and 65536 for
    // U16.
    EXPECT_FALSE(set_field_integer(f, record.data(), field_integer_max(f) + 1)) << f.name;
  }
  // Index 4 is T:I32. Storing -2 in four bytes must read back as -2, not as the unsigned
  // 4294967294.
  ASSERT_TRUE(set_field_integer(def.fields[4], record.data(), -2));  // I32
  EXPECT_EQ(field_integer(def.fields[4], record.data()), -2);
  // field_number reads the same bytes as a double, so the sign must survive there too.
  EXPECT_EQ(field_number(def.fields[4], record.data()), -2.0);
}

}  // namespace
}  // namespace tarnuvo::data
