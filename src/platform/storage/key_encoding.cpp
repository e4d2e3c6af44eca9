// Byte-comparable key values: memcmp order of two encodings is the key order of the records.
//
//   signed integers    big-endian with the sign bit flipped
//   unsigned integers  big-endian
//   decimals           the scaled value (bcd::decode) as a signed 64-bit integer
//   reals              IEEE bits, sign flipped for positives, all bits inverted for negatives
//   dates / times      year (2 bytes), month, day / hours, minutes, seconds, hundredths
//   text               trailing blanks and zero padding removed, case-folded for a case-insensitive
//                      key, every 0x00 written 0x00 0xFF, ended by 0x00 0x00: a shorter text sorts
//                      before its extensions and no encoding is a prefix of another
// A descending component has every byte of its encoding inverted (which reverses the order,
// since the encodings are prefix-free).
#include <cstring>

#include "platform/core/casefold.h"
#include "platform/core/fields.h"
#include "platform/storage/isam.h"
#include "platform/storage/layout.h"

namespace tarnuvo::storage {
namespace {

uint64_t load_le(const unsigned char* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

void put_be(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put_signed(std::string& out, int64_t v, int bytes) {
  const uint64_t sign = uint64_t{1} << (8 * bytes - 1);
  put_be(out, static_cast<uint64_t>(v) ^ sign, bytes);
}

bool is_text(FieldType t) { return t == FieldType::Str || t == FieldType::CStr; }

// Appends one component; answers whether it is empty (blank text, zero number, no date).
bool append_component(std::string& out, const FieldDef& f, const unsigned char* record,
                      bool nocase) {
  const unsigned char* p = record + f.offset;
  switch (f.type) {
    case FieldType::Int8:
      put_signed(out, static_cast<int8_t>(p[0]), 1);
      return p[0] == 0;
    case FieldType::Int16: {
      auto v = static_cast<int16_t>(load_le(p, 2));
      put_signed(out, v, 2);
      return v == 0;
    }
    case FieldType::Int32: {
      auto v = static_cast<int32_t>(load_le(p, 4));
      put_signed(out, v, 4);
      return v == 0;
    }
    case FieldType::UInt8:
    case FieldType::UInt16:
    case FieldType::UInt32: {
      int n = f.type == FieldType::UInt8 ? 1 : f.type == FieldType::UInt16 ? 2 : 4;
      uint64_t v = load_le(p, static_cast<size_t>(n));
      put_be(out, v, n);
      return v == 0;
    }
    case FieldType::Real: {
      uint64_t bits = load_le(p, 8);
      double d;
      std::memcpy(&d, &bits, 8);
      if (d == 0.0) bits = 0;  // -0 and +0 are one value
      bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
      put_be(out, bits, 8);
      return d == 0.0;
    }
    case FieldType::Decimal: {
      int64_t v = bcd::decode(p, f.size);
      put_signed(out, v, 8);
      return v == 0;
    }
    case FieldType::Date:
      put_be(out, load_le(p + 2, 2), 2);
      out += static_cast<char>(p[1]);
      out += static_cast<char>(p[0]);
      return (p[0] | p[1] | p[2] | p[3]) == 0;
    case FieldType::Time:
      for (int i = 3; i >= 0; --i) out += static_cast<char>(p[i]);
      return (p[0] | p[1] | p[2] | p[3]) == 0;
    case FieldType::Str:
    case FieldType::CStr: {
      std::string_view text(reinterpret_cast<const char*>(p), f.size);
      if (f.type == FieldType::CStr) text = text.substr(0, strnlen(text.data(), text.size()));
      text = clip(text);
      std::string folded;
      if (nocase) {
        folded = fold_case(text);
        text = folded;
      }
      for (char c : text) {
        out += c;
        if (c == '\0') out += '\xFF';
      }
      out += '\0';
      out += '\0';
      return text.empty();
    }
  }
  return true;
}

}  // namespace

namespace layout {

void encode_key_raw(const FileDef& def, int key, const unsigned char* record, std::string& out,
                    bool& empty) {
  out.clear();
  empty = true;
  const KeyDef& k = def.keys[static_cast<size_t>(key)];
  for (const KeyComponent& c : k.components) {
    if (c.field >= def.fields.size()) continue;  // layout::check refuses such definitions
    const FieldDef& f = def.fields[c.field];
    if (size_t{f.offset} + f.size > def.record_size) continue;
    size_t start = out.size();
    bool nocase = k.nocase && is_text(f.type);
    if (!append_component(out, f, record, nocase)) empty = false;
    if (!c.ascending)
      for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
  }
}

}  // namespace layout

std::string encode_key(const FileDef& def, int key, const unsigned char* record, bool& has_entry) {
  std::string out;
  if (key < 0 || static_cast<size_t>(key) >= def.keys.size()) {
    has_entry = false;
    return out;
  }
  bool empty = false;
  layout::encode_key_raw(def, key, record, out, empty);
  has_entry = !(empty && def.keys[static_cast<size_t>(key)].optional);
  if (!has_entry) out.clear();
  return out;
}

}  // namespace tarnuvo::storage
