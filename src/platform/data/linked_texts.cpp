/*
 * Collects the text fields of records sharing one link value by positioning a key from a buffer
 * holding only that link, then reading forward until the link changes; the snapshot puts the
 * manager's buffer back on every return.
 */
#include "platform/data/linked_texts.h"

#include <cstring>
#include <string_view>

#include "platform/core/fields.h"
#include "platform/data/record_text.h"

namespace tarnuvo::data {

std::vector<std::vector<std::string>> linked_texts(FileManager& fm, int key, size_t link_at,
                                                   int32_t link,
                                                   std::initializer_list<TextAt> texts) {
  std::vector<std::vector<std::string>> out;
  if (link == 0 || key < 0) return out;
  FileManager::Snapshot saved(fm);
  unsigned char* record = fm.buffer();
  clear_record(fm.def(), record);
  std::memcpy(record + link_at, &link, sizeof link);
  storage::File& file = fm.file();
  if (file.set_at(key) != storage::kNoError) return out;
  while (file.next() == storage::kNoError) {
    int32_t found = 0;
    std::memcpy(&found, record + link_at, sizeof found);
    // The key's first component is the link, so the first record with another link ends the run.
    if (found != link) break;
    std::vector<std::string>& row = out.emplace_back();
    for (auto [text_at, text_size] : texts) {
      const char* text = reinterpret_cast<const char*>(record + text_at);
      row.emplace_back(clip(std::string_view(text, strnlen(text, text_size))));
    }
  }
  return out;
}

}  // namespace tarnuvo::data
