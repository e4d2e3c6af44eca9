// encode_key: the memcmp order of the encodings must be the key order of the values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/storage/isam.h"

namespace tarnuvo::storage {
namespace {

// One field of each type, at fixed offsets of a 48-byte record.
enum Field { kInt32, kName, kCode, kPrice, kDay, kReal, kInt8, kUInt16, kTime, kUInt32 };

// Field order follows the Field enum, so an enum value cast to uint16_t is that field's index in a
// KeyComponent. The offsets leave no gaps and end at byte 47.
FileDef typed_def() {
  FileDef d;
  d.label = "T";
  d.physical_name = "T";
  d.record_size = 48;
  d.fields = {{"T:I32", FieldType::Int32, 0, 4},  {"T:Name", FieldType::Str, 4, 8},
              {"T:Code", FieldType::CStr, 12, 8}, {"T:Price", FieldType::Decimal, 20, 4, 7, 2},
              {"T:Day", FieldType::Date, 24, 4},  {"T:Real", FieldType::Real, 28, 8},
              {"T:I8", FieldType::Int8, 36, 1},   {"T:U16", FieldType::UInt16, 37, 2},
              {"T:Time", FieldType::Time, 39, 4}, {"T:U32", FieldType::UInt32, 43, 4}};
  return d;
}

// A record image with every field zero except the blank-padded Str. Rec() therefore gives blank
// text and zero numbers, dates and times, and each setter returns *this so setters chain.
struct Rec {
  unsigned char b[48] = {};
  Rec() {
    std::memset(b + 4, ' ', 8);  // Str is space padded
  }
  template <typename T>
  Rec& num(size_t offset, T v) {
    std::memcpy(b + offset, &v, sizeof v);  // little-endian host, as the record image
    return *this;
  }
  Rec& text(size_t offset, size_t size, const std::string& s, char pad) {
    // Fills the field with pad first, then copies at most size bytes, so longer strings are cut
    // and shorter ones padded.
    std::memset(b + offset, pad, size);
    std::memcpy(b + offset, s.data(), std::min(size, s.size()));
    return *this;
  }
  Rec& name(const std::string& s) { return text(4, 8, s, ' '); }
  // CStr is padded with zero bytes rather than blanks.
  Rec& code(const std::string& s) { return text(12, 8, s, '\0'); }
  Rec& price(int64_t cents) {
    // Writes the cents as packed decimal into the four bytes of the Price field.
    bcd::encode(cents, b + 20, 4);
    return *this;
  }
  Rec& day(int y, int m, int d) {
    reinterpret_cast<DateField*>(b + 24)->set_ymd(y, m, d);
    return *this;
  }
  Rec& time(int h, int m, int s, int c) {
    reinterpret_cast<TimeField*>(b + 39)->set_hmsc(h, m, s, c);
    return *this;
  }
};

// d is a copy, so the one-key definition built here never changes the caller's. encode_key encodes
// key 0 for the image r.b and reports through entry whether the key has an entry.
std::string key_of(FileDef d, std::vector<KeyComponent> comps, const Rec& r, bool nocase = false,
                   bool optional = false, bool* has_entry = nullptr) {
  KeyDef k{"T:K", std::move(comps)};
  k.nocase = nocase;
  k.optional = optional;
  d.keys = {k};
  bool entry = false;
  std::string v = encode_key(d, 0, r.b, entry);
  if (has_entry) *has_entry = entry;
  return v;
}

// `recs` are in ascending order of the field: ascending encodings must rise strictly, descending
// ones fall strictly.
void expect_strict_order(Field f, const std::vector<Rec>& recs, const char* what) {
  // std::string comparison orders bytes as memcmp does, so EXPECT_LT on the encodings checks
  // memcmp order.
  FileDef d = typed_def();
  for (bool ascending : {true, false}) {
    // Only neighbours are compared; with strict steps, that is enough for the whole list to be in
    // order.
    for (size_t i = 1; i < recs.size(); ++i) {
      std::string lo = key_of(d, {{static_cast<uint16_t>(f), ascending}}, recs[i - 1]);
      std::string hi = key_of(d, {{static_cast<uint16_t>(f), ascending}}, recs[i]);
      if (ascending) {
        EXPECT_LT(lo, hi) << what << " ascending, values " << i - 1 << " and " << i;
      } else {
        EXPECT_GT(lo, hi) << what << " descending, values " << i - 1 << " and " << i;
      }
    }
  }
}

TEST(KeyEncoding, NumbersDatesAndTimesSortInValueOrderBothWays) {
  std::vector<Rec> i32;
  // The values sit on both sides of the sign and of byte boundaries, where comparing raw
  // little-endian or signed bytes would put them out of order.
  for (int32_t v : {std::numeric_limits<int32_t>::min(), -65536, -256, -1, 0, 1, 255, 256, 65536,
                    std::numeric_limits<int32_t>::max()})
    i32.push_back(Rec().num(0, v));
  expect_strict_order(kInt32, i32, "int32");

  std::vector<Rec> i8;
  for (int8_t v : {int8_t{-128}, int8_t{-1}, int8_t{0}, int8_t{1}, int8_t{127}})
    i8.push_back(Rec().num(36, v));
  expect_strict_order(kInt8, i8, "int8");

  std::vector<Rec> u16;
  for (uint16_t v : {0, 1, 255, 256, 65535}) u16.push_back(Rec().num(37, static_cast<uint16_t>(v)));
  expect_strict_order(kUInt16, u16, "uint16");

  std::vector<Rec> u32;
  for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
    u32.push_back(Rec().num(43, v));
  expect_strict_order(kUInt32, u32, "uint32");

  std::vector<Rec> dec;
  for (int64_t v : {-9999999LL, -100LL, -1LL, 0LL, 1LL, 99LL, 100LL, 9999999LL})
    dec.push_back(Rec().price(v));
  expect_strict_order(kPrice, dec, "decimal");

  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Rec> real;
  for (double v : {-inf, -1e300, -2.5, -1e-300, 0.0, 1e-300, 2.5, 1e300, inf})
    real.push_back(Rec().num(28, v));
  expect_strict_order(kReal, real, "real");

  // Rec() leaves a zero date, which must sort before any real date; the zero time below must do
  // the same.
  std::vector<Rec> days = {Rec(),
                           Rec().day(1801, 1, 1),
                           Rec().day(1999, 12, 31),
                           Rec().day(2000, 1, 1),
                           Rec().day(2000, 1, 2),
                           Rec().day(2000, 2, 1),
                           Rec().day(2001, 1, 1),
                           Rec().day(2300, 12, 31)};
  expect_strict_order(kDay, days, "date");

  std::vector<Rec> times = {Rec(),
                            Rec().time(0, 0, 0, 1),
                            Rec().time(0, 0, 1, 0),
                            Rec().time(0, 1, 0, 0),
                            Rec().time(1, 0, 0, 0),
                            Rec().time(23, 59, 59, 99)};
  expect_strict_order(kTime, times, "time");
}

TEST(KeyEncoding, MinusZeroIsZero) {
  FileDef d = typed_def();
  // Negative zero must not sort apart from positive zero.
  EXPECT_EQ(key_of(d, {{kReal, true}}, Rec().num(28, -0.0)),
            key_of(d, {{kReal, true}}, Rec().num(28, 0.0)));
}

TEST(KeyEncoding, TrailingBlanksNeverCountAndCaseOnlyUnderNocase) {
  FileDef d = typed_def();
  struct Case {
    const char* a;
    const char* b;
    bool nocase;
    bool equal;
  };
  // Each case runs for both Str (blank padded) and CStr (zero padded). "" against "    " shows
  // trailing blanks only pad, while " abc" shows a leading blank counts.
  const Case cases[] = {
      {"abc", "abc  ", false, true},
      {"abc", "ABC", false, false},
      {"abc", "ABC", true, true},
      {"Tax1", "tAX1   ", true, true},
      {"abc", " abc", true, false},
      {"", "    ", false, true},
      {"\u00C9COLE", "\u00E9cole", true, true},  // folding is Unicode, not ASCII only
      {"\u00C9COLE", "\u00E9cole", false, false},
  };
  for (const Case& c : cases) {
    for (Field f : {kName, kCode}) {
      Rec ra, rb;
      if (f == kName)
        ra.name(c.a), rb.name(c.b);
      else
        ra.code(c.a), rb.code(c.b);
      std::string ka = key_of(d, {{static_cast<uint16_t>(f), true}}, ra, c.nocase);
      std::string kb = key_of(d, {{static_cast<uint16_t>(f), true}}, rb, c.nocase);
      EXPECT_EQ(ka == kb, c.equal) << "'" << c.a << "' vs '" << c.b << "' nocase=" << c.nocase
                                   << (f == kName ? " str" : " cstr");
    }
  }
}

TEST(KeyEncoding, ShorterTextSortsBeforeItsExtensionsInMultiComponentKeys) {
  FileDef d = typed_def();
  // (name, int32): the second component must never decide before the first has ended.
  auto key = [&](const std::string& name, int32_t n, bool name_ascending) {
    return key_of(d, {{kName, name_ascending}, {kInt32, true}}, Rec().name(name).num(0, n));
  };
  // The pairs ascend by name alone, and several ids run against that order; for example, "a" with
  // 9 comes before "a\0b" with 0. A key that let the id decide early would misorder them. The zero
  // byte and \x01 must also sort after the bare "a".
  std::vector<std::pair<std::string, int32_t>> ascending = {
      {"", 7},   {"a", 9}, {std::string("a\0b", 3), 0}, {"a\x01", 0}, {"a b", 1},
      {"ab", 0}, {"b", -5}};
  for (size_t i = 1; i < ascending.size(); ++i) {
    EXPECT_LT(key(ascending[i - 1].first, ascending[i - 1].second, true),
              key(ascending[i].first, ascending[i].second, true))
        << "ascending " << i;
    // Descending text reverses the text order but the id still breaks ties upward.
    EXPECT_GT(key(ascending[i - 1].first, ascending[i - 1].second, false),
              key(ascending[i].first, ascending[i].second, false))
        << "descending " << i;
  }
  // When a descending name component holds equal text, the ascending id still decides.
  EXPECT_LT(key("a", 1, false), key("a", 2, false));
}

TEST(KeyEncoding, OptionalKeyWithOnlyEmptyComponentsHasNoEntry) {
  FileDef d = typed_def();
  struct Case {
    const char* what;
    Rec rec;
    bool optional;
    bool has_entry;
  };
  std::vector<Case> cases = {
      {"blank text, zero number", Rec().name("   ").num(0, int32_t{0}), true, false},
      {"blank text, zero number, not optional", Rec().name("   "), false, true},
      {"a text", Rec().name("x"), true, true},
      {"a number", Rec().num(0, int32_t{-1}), true, true},
  };
  for (const Case& c : cases) {
    bool entry = false;
    std::string v = key_of(d, {{kName, true}, {kInt32, false}}, c.rec, false, c.optional, &entry);
    EXPECT_EQ(entry, c.has_entry) << c.what;
    // A key without an entry encodes as an empty string.
    EXPECT_EQ(v.empty(), !c.has_entry) << c.what;
  }
  for (Rec r : {Rec().price(0), Rec(), Rec().num(28, 0.0)}) {
    // Each record has zero price, date and real. entry starts true, so the check fails unless
    // encode_key clears it.
    bool entry = true;
    key_of(d, {{kPrice, true}, {kDay, true}, {kReal, true}}, r, false, true, &entry);
    EXPECT_FALSE(entry);
  }
}

}  // namespace
}  // namespace tarnuvo::storage
