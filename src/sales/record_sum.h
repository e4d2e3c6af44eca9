// The exact sum of a money field over the records of one document: the lines of a quotation or an
// invoice (their subtotals), the payments of an invoice (their amounts).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/file_manager.h"
#include "sales/document_rules.h"
#include "sales/document_totals.h"

namespace tarnuvo::sales {

namespace detail {

// The number field of a packed record image, read and written byte-wise (it may be misaligned).
template <class Record>
unsigned char* number_bytes(Record& r, int32_t Record::*number) {
  return reinterpret_cast<unsigned char*>(&(r.*number));
}

}  // namespace detail

// Every record of `fm` (opened) whose `number` field is `value`, read in the order of key
// `key_name` (a key on that field alone), with its `amount` field added up exactly and rounded
// once to 2 decimals. `count` (when given) receives the number of records. The manager's buffer
// and reading position are put back afterwards. nullopt when the key is missing, the records
// cannot be read or the sum does not fit decimal(11,2).
template <class Record, class Amount>
std::optional<Money> sum_over_key(data::FileManager& fm, std::string_view key_name,
                                  int32_t Record::*number, Amount Record::*amount, int32_t value,
                                  int* count = nullptr) {
  if (count != nullptr) *count = 0;
  const int key = key_of(fm, key_name);
  if (key < 0) return std::nullopt;
  data::FileManager::Snapshot saved(fm);
  storage::File& file = fm.file();
  const storage::Position position = file.position();
  std::memset(fm.buffer(), 0, sizeof(Record));
  std::memcpy(detail::number_bytes(*reinterpret_cast<Record*>(fm.buffer()), number), &value,
              sizeof value);
  DocumentSum sum;
  int n = 0;
  // Read in pages (one statement each), as a quick scan: the records follow each other in the key.
  constexpr int kPage = 256;
  std::vector<std::string> page;
  bool ok = file.set_at(key) == storage::kNoError;
  bool more = ok;
  while (more) {
    page.clear();
    const int rc = file.next_page(kPage, page);
    if (rc != storage::kNoError && rc != storage::kRecordNotAvailable) {
      ok = false;
      break;
    }
    for (const std::string& image : page) {
      Record r;
      std::memcpy(&r, image.data(), std::min(image.size(), sizeof r));
      int32_t of = 0;
      std::memcpy(&of, detail::number_bytes(r, number), sizeof of);
      if (of != value) {
        more = false;
        break;
      }
      sum.add(Money::load(r.*amount));
      ++n;
    }
    if (rc != storage::kNoError || static_cast<int>(page.size()) < kPage) more = false;
  }
  file.reset(position);
  if (count != nullptr) *count = n;
  if (!ok) return std::nullopt;
  return sum.result();
}

}  // namespace tarnuvo::sales
