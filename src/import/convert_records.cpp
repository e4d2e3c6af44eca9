/*
 * Builds, once per file, the list of byte moves that take a record of an earlier layout to the
 * current one, then applies it record by record. The constructor follows each current field by its
 * bare name through every layout from the record's own to the current one. A field missing
 * anywhere on the way gets no move and keeps its value from the cleared current record. A text
 * field whose length changes on the way is limited to the smallest capacity it meets. carry
 * applies the moves over a copy of the empty record, and skipped then tests the autonumbered key
 * of the carried record.
 */
#include "import/convert_records.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/core/casefold.h"
#include "platform/core/fields.h"
#include "platform/data/record_text.h"

namespace tarnuvo::import {
namespace {

using storage::FieldDef;
using storage::FieldType;
using storage::FileDef;

// Drops everything up to the last ':' and folds case, so "PRD:Name" and "name" compare equal.
std::string bare_name(const std::string& name) {
  size_t colon = name.rfind(':');
  return fold_case(colon == std::string::npos ? name : name.substr(colon + 1));
}

// `bare` must already be folded; the first field with that bare name wins.
int find(const FileDef& def, const std::string& bare) {
  for (size_t i = 0; i < def.fields.size(); ++i)
    if (bare_name(def.fields[i].name) == bare) return static_cast<int>(i);
  return -1;
}

bool is_text(FieldType t) { return t == FieldType::Str || t == FieldType::CStr; }

// Bytes of text a field holds.
uint32_t text_capacity(const FieldDef& f) {
  // A cstr keeps one byte for its terminating zero: cstr(20) holds 19 bytes of text, str(20) holds
  // 20.
  return f.type == FieldType::CStr ? f.size - 1 : f.size;
}

}  // namespace

RecordCarrier::RecordCarrier(const std::vector<const FileDef*>& layouts, size_t from) {
  // With a problem set, the carrier has no moves and no empty record.
  if (layouts.empty() || from >= layouts.size()) {
    problem_ = "no such layout";
    return;
  }
  const FileDef& current = *layouts.back();
  const FileDef& old = *layouts[from];
  empty_.resize(current.record_size);
  data::clear_record(current, empty_.data());

  for (const FieldDef& target : current.fields) {
    const std::string bare = bare_name(target.name);
    // Follow the field back to the record's layout; it starts empty when a layout on the way
    // lacks it.
    bool whole_way = true;
    uint32_t capacity = is_text(target.type) ? text_capacity(target) : 0;
    bool resized = false;
    // Stops before the last layout, which is the target's own; when `from` is the last, the loop
    // is skipped and the field is copied as it stands.
    for (size_t v = from; v + 1 < layouts.size() && whole_way; ++v) {
      int i = find(*layouts[v], bare);
      if (i < 0) {
        whole_way = false;
        break;
      }
      const FieldDef& f = layouts[v]->fields[static_cast<size_t>(i)];
      // Only a text's length may change on the way; any other field must keep its type, size,
      // precision and scale, or the whole carrier is refused.
      if (f.type != target.type ||
          (!is_text(f.type) &&
           (f.size != target.size || f.precision != target.precision || f.scale != target.scale))) {
        problem_ = "the field " + f.name + " cannot be carried to " + target.name;
        return;
      }
      if (is_text(f.type)) {
        resized = resized || f.size != target.size;
        // Example: str(30) in the record's layout, str(20) in the next, str(40) now gives capacity
        // min(40, 30, 20) = 20 and resized, so at most 20 bytes arrive.
        capacity = std::min(capacity, text_capacity(f));
      }
    }
    if (!whole_way) continue;
    // find cannot fail here: the loop's first pass checked layouts[from], which is `old`, and when
    // `from` is the last, `old` is the current layout itself.
    const FieldDef& source = old.fields[static_cast<size_t>(find(old, bare))];
    moves_.push_back({source.offset, source.size, target.offset, target.size, target.type,
                      resized ? capacity : 0});
  }

  // When several keys qualify, the last single-field autonumbered primary key on an int32 field
  // decides number_offset_.
  for (const storage::KeyDef& k : current.keys) {
    if (k.primary && k.autonumber && k.components.size() == 1) {
      const FieldDef& f = current.fields[k.components[0].field];
      if (f.type == FieldType::Int32) number_offset_ = static_cast<int>(f.offset);
    }
  }
}

int RecordCarrier::carry(const unsigned char* image, unsigned char* out) const {
  // Starting from the empty record is what leaves uncarried fields empty.
  std::memcpy(out, empty_.data(), empty_.size());
  int cut = 0;
  for (const Move& m : moves_) {
    const char* from = reinterpret_cast<const char*>(image) + m.from_offset;
    char* to = reinterpret_cast<char*>(out) + m.to_offset;
    if (m.capacity == 0) {
      std::memcpy(to, from, m.to_size);
      continue;
    }
    // A cstr ends at its first zero byte or at its size; a str is taken as clip gives it.
    std::string_view text = m.type == FieldType::CStr
                                ? std::string_view(from, strnlen(from, m.from_size))
                                : clip(std::string_view(from, m.from_size));
    // utf8_fit gives the longest prefix within capacity that ends on a character boundary.
    size_t n = utf8_fit(text, m.capacity);
    // A text counts as cut only when what was dropped is still not empty after clip.
    if (clip(text.substr(n)).size() > 0) ++cut;
    std::memcpy(to, text.data(), n);
    // Capacity never exceeds the target's own text capacity, so a cstr always keeps at least one
    // terminating zero.
    std::memset(to + n, m.type == FieldType::CStr ? 0 : ' ', m.to_size - n);
  }
  return cut;
}

bool RecordCarrier::skipped(const unsigned char* current) const {
  if (number_offset_ < 0) return false;
  int32_t number = 0;
  // memcpy reads the int32 whatever the alignment of the record.
  std::memcpy(&number, current + number_offset_, sizeof number);
  return number == 0;
}

}  // namespace tarnuvo::import
