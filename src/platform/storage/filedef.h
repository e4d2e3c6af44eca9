// What the storage engine knows of a data file: its record layout, keys and BLOB/memo columns.
// The dictionary supplies one FileDef per physical layout; the engine derives from it the
// table's columns, its indexes and the layout signature stored in the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnuvo::storage {

enum class FieldType : uint8_t {
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Real,     // 8-byte IEEE double
  Decimal,  // packed BCD, see core/fields.h
  Str,      // space padded text
  CStr,     // zero-terminated text
  Date,     // packed date, see core/fields.h
  Time,     // packed time, see core/fields.h
};

struct FieldDef {
  std::string name;  // with prefix, as the system names it: "CUS:Name"
  FieldType type;
  uint32_t offset;        // bytes from the start of the record
  uint32_t size;          // bytes
  uint8_t precision = 0;  // Decimal only
  uint8_t scale = 0;      // Decimal only
};

struct KeyComponent {
  uint16_t field;  // index into FileDef::fields
  bool ascending = true;
};

struct KeyDef {
  std::string name;  // with prefix: "CUS:Customer_ID_Key"
  std::vector<KeyComponent> components;
  bool primary = false;
  bool unique = false;      // otherwise duplicates allowed, kept in insertion order
  bool nocase = false;      // text components compare without regard to letter case
  bool optional = false;    // a record whose components are all empty or zero has no entry
  bool autonumber = false;  // the single component is numbered on insert (by the file manager)
};

enum class BlobKind : uint8_t { Blob, Memo };

struct BlobDef {
  std::string name;  // with prefix: "PIC:PICTURE"
  BlobKind kind = BlobKind::Blob;
  uint32_t max_size = 0;  // memo(n): n characters; 0 = no limit
};

struct FileDef {
  std::string label;          // "Quote_Details"
  std::string prefix;         // "QDET"
  std::string physical_name;  // "Quote Details" (the file is "<physical name>.isam")
  std::string description;
  uint32_t record_size = 0;
  std::vector<FieldDef> fields;
  std::vector<KeyDef> keys;
  std::vector<BlobDef> blobs;

  int field_index(const std::string& name) const;  // -1 when absent; case-insensitive
  int key_index(const std::string& name) const;    // -1 when absent; case-insensitive
};

}  // namespace tarnuvo::storage
