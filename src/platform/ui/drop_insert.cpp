/*
 * Keeps a combo control's items in step with one field of a catalog file and inserts new values
 * through a called procedure. Load scans the catalog by key under a buffer snapshot, keeps the
 * non-empty values and matches the control's text to a choice. TakeEvent passes an Accepted event
 * on the control to TakeLeave, which inserts only a non-empty text that is no item.
 */
#include "platform/ui/drop_insert.h"

#include <algorithm>

#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::ui {

using data::Level;

namespace {

// Only trailing spaces are dropped, so " a" and "a" differ.
std::string clip(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

DropInsertList::DropInsertList(WindowManagerClass& manager, int control, data::FileManager& catalog,
                               std::string field, int key, int number)
    : manager_(manager),
      control_(control),
      catalog_(catalog),
      field_(std::move(field)),
      key_(key),
      number_(number) {}

Level DropInsertList::Load() {
  std::vector<std::string> items;
  {
    data::FileManager::Snapshot keep(catalog_);
    storage::File& file = catalog_.file();
    // A failed key set returns Program with items_ and the control unchanged.
    if (file.set(key_) != 0) return Level::Program;
    while (file.next() == 0) {
      auto v = data::get_field_text(catalog_.def(), catalog_.buffer(), field_);
      if (v && !v->empty()) items.push_back(*v);
    }
  }
  items_ = std::move(items);
  Window& w = manager_.window();
  if (w.valid(control_)) {
    ControlState& c = w.at(control_);
    c.items = items_;
    auto it = std::find(items_.begin(), items_.end(), clip(c.text));
    // choice is 1-based and is 0 when the text is no item: with items "kg" and "m", the text "m  "
    // gives 2.
    c.choice = it == items_.end() ? 0 : static_cast<int>(it - items_.begin()) + 1;
  }
  return Level::Benign;
}

Level DropInsertList::TakeLeave() {
  Window& w = manager_.window();
  if (!w.valid(control_)) return Level::Benign;
  std::string typed = clip(w.at(control_).text);
  if (typed.empty() || std::find(items_.begin(), items_.end(), typed) != items_.end())
    return Level::Benign;

  data::clear_record(catalog_.def(), catalog_.buffer());
  data::set_field_text(catalog_.def(), catalog_.buffer(), field_, typed);
  uint8_t response = manager_.RunCalledProcedure(number_, InsertRecord);
  if (response == RequestCompleted) {
    // The form left the record it saved in the buffer: its value, as saved, is the choice.
    std::string saved =
        data::get_field_text(catalog_.def(), catalog_.buffer(), field_).value_or(typed);
    ControlState& c = w.at(control_);
    c.text = saved;
    Load();
    w.update(control_);
    w.display(control_);
    return Level::Benign;
  }
  ControlState& c = w.at(control_);
  // After a cancelled insert the typed text is discarded so that it cannot stand as a value.
  c.text.clear();
  c.choice = 0;
  w.update(control_);
  w.select(control_);
  return Level::Notify;
}

Level DropInsertList::TakeEvent(const Event& event) {
  if (event.code != EventCode::Accepted || event.control == 0 || event.control != control_)
    return Level::Benign;
  return TakeLeave();
}

void DropInsertList::Reset(bool) {}

}  // namespace tarnuvo::ui
