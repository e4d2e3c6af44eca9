// Small helpers with which the dictionary's tables declare fields, keys and BLOBs.
// Internal to the dictionary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/filedef.h"

namespace tarnuvo::dictionary::declare {

// Key attributes, combined with |. A key without kUnique allows duplicates.
enum KeyAttribute : unsigned {
  kDuplicates = 0,
  kPrimary = 1u << 0,
  kUnique = 1u << 1,
  kNocase = 1u << 2,
  kOptional = 1u << 3,
  kAutonumber = 1u << 4,
};

inline storage::KeyComponent up(uint16_t field) { return {field, true}; }
inline storage::KeyComponent down(uint16_t field) { return {field, false}; }

inline storage::KeyDef key(std::string name, std::vector<storage::KeyComponent> components,
                           unsigned attributes) {
  storage::KeyDef k;
  k.name = std::move(name);
  k.components = std::move(components);
  k.primary = attributes & kPrimary;
  k.unique = attributes & kUnique;
  k.nocase = attributes & kNocase;
  k.optional = attributes & kOptional;
  k.autonumber = attributes & kAutonumber;
  return k;
}

inline storage::BlobDef blob(std::string name) {
  return {std::move(name), storage::BlobKind::Blob, 0};
}
inline storage::BlobDef memo(std::string name, uint32_t max_size) {
  return {std::move(name), storage::BlobKind::Memo, max_size};
}

// Names every field, key and BLOB of `f` with the file's prefix: "Name" and "PRO:Name" both
// become "APRO:Name" when f.prefix is "APRO".
inline void set_prefix(storage::FileDef& f) {
  auto fix = [&](std::string& name) {
    const size_t colon = name.find(':');
    name = f.prefix + ":" + (colon == std::string::npos ? name : name.substr(colon + 1));
  };
  for (auto& x : f.fields) fix(x.name);
  for (auto& x : f.keys) fix(x.name);
  for (auto& x : f.blobs) fix(x.name);
}

// ASCII comparison without regard to letter case (labels are ASCII).
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

}  // namespace tarnuvo::dictionary::declare
