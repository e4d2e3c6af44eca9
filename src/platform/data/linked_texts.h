// The text fields of the records that link to one parent: the contacts of a customer, its
// shipping addresses. Read through a key whose first component is the link, so the cost is
// one key position plus one read per linked record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/file_manager.h"

namespace tarnuvo::data {

// A text field of a record image: its offset and its size in bytes.
using TextAt = std::pair<size_t, size_t>;

// The fields at `texts` (each without its trailing blanks) of every record of `fm` whose int32
// link at `link_at` is `link`, in the order of key number `key`. One row per record. Nothing
// when `link` is 0 or `key` is negative. The manager's buffer is put back afterwards.
std::vector<std::vector<std::string>> linked_texts(FileManager& fm, int key, size_t link_at,
                                                   int32_t link,
                                                   std::initializer_list<TextAt> texts);

}  // namespace tarnuvo::data
