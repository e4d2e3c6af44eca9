// Key order through a data file: one table of cases, each a key over a small record, the records
// added in turn (some refused as duplicates) and the order in which the key reads them.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/storage/isam.h"
#include "storage_support.h"

namespace tarnuvo::storage {
namespace {

using testing::TempDir;

#pragma pack(push, 1)
// Packed so the image matches the field table in row_def: id at 0, name at 4 and tag at 14, 20
// bytes in all.
struct Row {
  int32_t id;
  Str<10> name;
  CStr<6> tag;
};
#pragma pack(pop)

struct Entry {
  int32_t id;
  // An entry given only an id leaves name and tag empty.
  const char* name = "";
  const char* tag = "";
};

struct OrderCase {
  const char* what;
  std::vector<KeyComponent> components;  // fields: 0 id, 1 name, 2 tag
  bool unique, nocase, optional;
  std::vector<Entry> added;
  // Cases are checked by id, so the ids within a case must differ.
  std::vector<int32_t> refused;  // ids answered kDuplicateKey
  std::vector<int32_t> order;    // ids in key order
};

// Builds one definition per case, with that case's key as key 0.
FileDef row_def(const OrderCase& c) {
  FileDef d;
  d.label = "Rows";
  d.prefix = "ROW";
  d.physical_name = "Rows";
  d.record_size = sizeof(Row);
  d.fields = {{"ROW:ID", FieldType::Int32, 0, 4},
              {"ROW:Name", FieldType::Str, 4, 10},
              {"ROW:Tag", FieldType::CStr, 14, 6}};
  KeyDef k{"ROW:Key", c.components};
  k.unique = c.unique;
  k.nocase = c.nocase;
  k.optional = c.optional;
  d.keys = {k};
  return d;
}

// Field order: description, components, unique, nocase, optional, records added, ids refused, ids
// in key order. In the optional unique case, ids 1 and 2 have empty names and no entry, so they
// neither collide nor appear in the order, while 4 repeats 3's "x" and is refused. The unique
// case-sensitive case reads "TAX1" before "Tax1" because 'A' sorts below 'a' by byte.
const OrderCase kCases[] = {
    {"case-insensitive text, duplicates in insertion order",
     {{1, true}},
     false,
     true,
     false,
     {{1, "beta"}, {2, "Alpha"}, {3, "alpha"}, {4, "BETA"}, {5, "Gamma"}},
     {},
     {2, 3, 1, 4, 5}},
    {"case-sensitive text sorts by bytes",
     {{1, true}},
     false,
     false,
     false,
     {{1, "beta"}, {2, "alpha"}, {3, "Alpha"}},
     {},
     {3, 2, 1}},
    {"padded text equals unpadded text",
     {{2, true}},
     true,
     false,
     false,
     {{1, "", "ab"}, {2, "", "ab  "}, {3, "", "abc"}},
     {2},
     {1, 3}},
    {"descending numbers, newest first",
     {{0, false}},
     true,
     false,
     false,
     {{5}, {-5}, {0}, {12}},
     {},
     {12, 5, 0, -5}},
    {"optional key leaves empty records out of its order",
     {{1, true}},
     false,
     false,
     true,
     {{1, "b"}, {2, ""}, {3, "   "}, {4, "a"}},
     {},
     {4, 1}},
    {"optional unique key: empty values never collide",
     {{1, true}},
     true,
     false,
     true,
     {{1, ""}, {2, ""}, {3, "x"}, {4, "x"}},
     {4},
     {3}},
    {"optional descending number key leaves zero out",
     {{0, false}},
     true,
     false,
     true,
     {{0}, {1}, {0}, {2}},
     {},
     {2, 1}},
    {"unique key refuses a duplicate",
     {{1, true}},
     true,
     false,
     false,
     {{1, "x"}, {2, "y"}, {3, "x"}},
     {3},
     {1, 2}},
    {"unique case-insensitive key refuses a case variant",
     {{1, true}},
     true,
     true,
     true,
     {{1, "Tax1"}, {2, "TAX1"}, {3, "tax2"}},
     {2},
     {1, 3}},
    {"unique case-sensitive key takes case variants",
     {{1, true}},
     true,
     false,
     true,
     {{1, "Tax1"}, {2, "TAX1"}},
     {},
     {2, 1}},
    {"duplicates keep insertion order",
     {{2, true}},
     false,
     false,
     false,
     {{5, "", "k"}, {1, "", "k"}, {3, "", "k"}, {2, "", "a"}},
     {},
     {2, 5, 1, 3}},
    {"multi-component key: a shorter text sorts before its extensions",
     {{1, true}, {0, true}},
     false,
     false,
     false,
     {{1, "a b"}, {9, "a"}, {5, "ab"}, {2, "a"}},
     {},
     {2, 9, 1, 5}},
    {"multi-component key with mixed directions",
     {{1, true}, {0, false}},
     false,
     true,
     false,
     {{1, "a"}, {2, "A"}, {3, "b"}},
     {},
     {2, 1, 3}},
    {"descending text puts extensions first",
     {{1, false}},
     false,
     false,
     false,
     {{1, "a"}, {2, "ab"}, {3, "b"}},
     {},
     {3, 2, 1}},
    {"unique multi-component key compares every component",
     {{1, true}, {2, true}},
     true,
     true,
     false,
     {{1, "a", "x"}, {2, "a", "y"}, {3, "A", "X"}},
     {3},
     {1, 2}},
};

class KeyOrder : public ::testing::TestWithParam<OrderCase> {};

// Each case gets its own directory and file, so cases share no records.
TEST_P(KeyOrder, ReadsInKeyOrderAndRefusesDuplicates) {
  const OrderCase& c = GetParam();
  TempDir dir;
  FileDef def = row_def(c);
  Row row;
  Connection conn;
  // row's bytes are the record buffer: assigning row's fields sets what add() writes, and each
  // read fills row.
  File f(def, reinterpret_cast<unsigned char*>(&row), conn, dir.file("Rows.isam"));
  ASSERT_EQ(f.create(), kNoError) << f.last_error();
  ASSERT_EQ(f.open(), kNoError) << f.last_error();

  std::vector<int32_t> refused;
  for (const Entry& e : c.added) {
    row.id = e.id;
    row.name = e.name;
    row.tag = e.tag;
    int code = f.add();
    if (code == kDuplicateKey) {
      refused.push_back(e.id);
      // Every refusal must name this case's single key.
      EXPECT_EQ(f.duplicate_key(), "ROW:Key");
    } else {
      EXPECT_EQ(code, kNoError) << f.last_error();
    }
  }
  EXPECT_EQ(refused, c.refused);
  // Refused adds must not leave a record behind.
  EXPECT_EQ(f.records(), static_cast<int64_t>(c.added.size() - c.refused.size()));

  std::vector<int32_t> forward, backward;
  ASSERT_EQ(f.set(0), kNoError);
  while (f.next() == kNoError) forward.push_back(row.id);
  ASSERT_EQ(f.set(0), kNoError);
  while (f.previous() == kNoError) backward.insert(backward.begin(), row.id);
  EXPECT_EQ(forward, c.order);
  EXPECT_EQ(backward, c.order);
}

// Lets gtest print a case by its description.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }

// "unique key refuses a duplicate" -> "UniqueKeyRefusesADuplicate"
std::string camel_case(const char* what) {
  std::string out;
  bool upper = true;
  for (const char* p = what; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
      upper = false;
    } else {
      upper = true;
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyOrder, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                           return camel_case(info.param.what);
                         });

}  // namespace
}  // namespace tarnuvo::storage
