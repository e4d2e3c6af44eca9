// Renders the dictionary's FileDefs in the notation of the declarations ("cstr(255)",
// "-CUS:ID", "primary, unique, optional"), so that tests compare readable texts.
#pragma once

#include <strings.h>

#include <string>

#include "platform/storage/filedef.h"

namespace tarnuvo::dictionary::render {

inline std::string type(const storage::FieldDef& f) {
  using storage::FieldType;
  switch (f.type) {
    case FieldType::Int8:
      return "int8";
    case FieldType::UInt8:
      return "uint8";
    case FieldType::Int16:
      return "int16";
    case FieldType::UInt16:
      return "uint16";
    case FieldType::Int32:
      return "int32";
    case FieldType::UInt32:
      return "uint32";
    case FieldType::Real:
      return "real";
    case FieldType::Decimal:
      return "decimal(" + std::to_string(f.precision) + "," + std::to_string(f.scale) + ")";
    case FieldType::Str:
      return "str(" + std::to_string(f.size) + ")";
    case FieldType::CStr:
      return "cstr(" + std::to_string(f.size) + ")";
    case FieldType::Date:
      return "date";
    case FieldType::Time:
      return "time";
  }
  return "?";
}

inline std::string attributes(const storage::KeyDef& k) {
  std::string s;
  auto add = [&](const char* a) { s += (s.empty() ? "" : ", ") + std::string(a); };
  if (k.primary) add("primary");
  add(k.unique ? "unique" : "duplicates allowed");
  if (k.nocase) add("case-insensitive");
  if (k.optional) add("optional");
  if (k.autonumber) add("autonumbered");
  return s;
}

// "+CUS:Name, -CUS:ID"; a component naming no field shows as "?".
inline std::string components(const storage::FileDef& f, const storage::KeyDef& k) {
  std::string s;
  for (const auto& c : k.components) {
    if (!s.empty()) s += ", ";
    s += c.ascending ? "+" : "-";
    s += c.field < f.fields.size() ? f.fields[c.field].name : "?";
  }
  return s;
}

inline std::string blob_kind(const storage::BlobDef& b) {
  return b.kind == storage::BlobKind::Blob ? "blob" : "memo(" + std::to_string(b.max_size) + ")";
}

// What the storage engine keeps of a layout, without any name: each field's type, offset, size
// and precision; each key's components by position, directions and attributes; the BLOBs' kinds.
inline std::string signature(const storage::FileDef& f) {
  std::string s = "record " + std::to_string(f.record_size) + ":";
  for (const auto& x : f.fields)
    s += " " + type(x) + "@" + std::to_string(x.offset) + "/" + std::to_string(x.size);
  s += "\nkeys:";
  for (const auto& k : f.keys) {
    s += " [";
    for (const auto& c : k.components) s += (c.ascending ? "+" : "-") + std::to_string(c.field);
    s += " " + attributes(k) + "]";
  }
  s += "\nblobs:";
  for (const auto& b : f.blobs) s += " " + blob_kind(b);
  return s;
}

inline bool same_apart_from_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The part of a name after its prefix: "CUS:Name" -> "Name".
inline std::string bare(const std::string& name) { return name.substr(name.find(':') + 1); }

}  // namespace tarnuvo::dictionary::render
