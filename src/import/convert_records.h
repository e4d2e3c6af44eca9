// Carrying a record of an earlier layout forward to a file's current layout.
//
// A record reaches the current layout through every layout in between: each field goes to the
// field of the same name in the next layout (same position, name compared without prefix and
// letter case); a field the next layout lacks is dropped, and a field only the next layout has
// starts empty (numbers and dates 0, texts empty). Texts longer than a layout's field are cut
// at a character boundary (a cstr(n) keeps n - 1 bytes), so the shortest field on the way
// decides. The whole way is worked out once per file and then applied to each record in one
// pass, which gives what the steps one by one would give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/storage/filedef.h"

namespace tarnuvo::import {

class RecordCarrier {
 public:
  // `layouts` oldest first, the current layout last; `from` is the position of the record's
  // layout in it (0-based).
  RecordCarrier(const std::vector<const storage::FileDef*>& layouts, size_t from);

  // Empty when every field can be carried; otherwise what cannot (a field whose type changes on
  // the way other than a text's length).
  const std::string& problem() const { return problem_; }

  // Fills `out` (the current layout's record size) from `image` (the old layout's). Answers the
  // number of texts that were cut.
  int carry(const unsigned char* image, unsigned char* out) const;

  // The current record is left out of the new file: its autonumbered primary number is 0.
  // Files without such a number keep every record.
  bool skipped(const unsigned char* current) const;

 private:
  struct Move {
    uint32_t from_offset, from_size;
    uint32_t to_offset, to_size;
    storage::FieldType type;
    uint32_t capacity;  // bytes of text the narrowest field on the way holds; 0 for a plain copy
  };
  std::vector<Move> moves_;
  std::vector<unsigned char> empty_;  // the current layout's empty record
  int number_offset_ = -1;            // the autonumbered primary field (int32), -1 when none
  std::string problem_;
};

}  // namespace tarnuvo::import
