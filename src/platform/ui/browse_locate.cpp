// The step and entry locators of key orders, and finding a record by row id or key values.
#include <algorithm>
#include <limits>

#include "platform/core/casefold.h"
#include "platform/ui/browse_view_impl.h"

namespace tarnuvo::ui {

using namespace browse_internal;

int BrowseView::Impl::locate(std::string_view typed, bool step) {
  if (computed() || cur->locator_field < 0) return kNothing;
  std::string text(typed);
  if (step) {
    if (typed.empty()) return kNothing;
    char32_t cp = 0;
    size_t len = decode_utf8(typed, 0, cp);
    text = to_upper(typed.substr(0, len));
  }
  scratch.assign(record_size(), 0);
  data::clear_record(def, scratch.data());
  if (ranged) cur->spec.range.low(scratch.data());
  const storage::FieldDef& f = def.fields[static_cast<size_t>(cur->locator_field)];
  if (data::set_field_text(f, scratch.data(), text) != data::FieldTextError::None) return kNothing;
  bool has_entry = false;
  std::string k = storage::encode_key(cur->locator_def, 0, scratch.data(), has_entry);
  return fill_around(Gap::at(std::move(k), 0), std::max(sel, 0));
}

int BrowseView::Impl::go_to_row(int64_t id) {
  if (id <= 0) return kNothing;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id == id) {
      sel = static_cast<int>(i);
      return 0;
    }
  }
  if (!computed()) {
    // A row of the page whose id is not known yet may be it: those of its key value are asked.
    int code = file.reget(Position{key(), {}, id});
    if (code == storage::kRecordNotFound) return kNothing;
    if (code != storage::kNoError) return code;
    const std::string k = file.position().key_value;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].id != 0 || rows[i].key != k) continue;
      land(rows[i]);
      if (rows[i].id == id) {
        sel = static_cast<int>(i);
        return 0;
      }
    }
  }
  return place_record(id, std::max(sel, 0));
}

// The row id of the record added last among those whose key `k` holds the buffer's values.
int BrowseView::Impl::find_key(int k, int64_t& id) {
  if (k < 0 || static_cast<size_t>(k) >= def.keys.size()) return kNothing;
  bool has_entry = false;
  std::string v = storage::encode_key(def, k, buffer, has_entry);
  if (!has_entry) return kNothing;
  file.reset(Position{k, v, std::numeric_limits<int64_t>::max()});
  int code = file.previous();
  if (code == storage::kRecordNotAvailable) return kNothing;
  if (code != storage::kNoError) return code;
  if (file.position().key_value != v) return kNothing;
  id = file.position().row;
  return 0;
}

}  // namespace tarnuvo::ui
