// The designer's tree of the report dictionary's names (?FIELDS): rows opened and closed, and
// what a row shows.
#include <algorithm>

#include "platform/report/designer_window.h"

namespace tarnuvo::report {
namespace designer {

// Keeps the dictionary field tree in step with entries_ and the per-entry open_ flags.
// ShownEntries walks the entries in order and hides every deeper entry below a closed row until it
// meets one at the same or a shallower level. ShowFields turns the shown entries into rows with
// compacted levels, an open, closed or leaf state, and an icon. Shown_index maps a 1-based visible
// row of the list's page back to an entry index; Toggle flips that entry and redraws.
std::vector<size_t> Designer::ShownEntries() const {
  std::vector<size_t> out;
  int closed_below = -1;  // the level of a closed row whose rows are hidden
  for (size_t i = 0; i < entries_.size(); ++i) {
    const int level = entries_[i].level;
    if (closed_below >= 0 && level > closed_below) continue;
    closed_below = -1;
    out.push_back(i);
    if (!open_[i] && HasRows(i)) closed_below = level;
  }
  return out;
}

bool Designer::HasRows(size_t i) const {
  // An entry has rows exactly when the next entry is deeper; the last entry never has any.
  return i + 1 < entries_.size() && entries_[i + 1].level > entries_[i].level;
}

const DictionaryEntry* Designer::Shown(int n) const {
  const size_t at = Shown_index(n);
  return at < entries_.size() ? &entries_[at] : nullptr;
}

size_t Designer::Shown_index(int n) const {
  const int choice = w_.at(fields_).choice;
  const int top =
      fields_list_->Selected() >= 0 && choice > 0 ? fields_list_->Selected() - (choice - 1) : 0;
  const std::vector<size_t> shown = ShownEntries();
  const int v = std::max(0, top) + n - 1;
  // Out-of-range rows give entries_.size(), which Shown and Toggle treat as no entry.
  return v >= 0 && v < static_cast<int>(shown.size()) ? shown[static_cast<size_t>(v)]
                                                      : entries_.size();
}

void Designer::Toggle(int n) {
  const size_t at = Shown_index(n);
  if (at >= entries_.size() || !HasRows(at)) return;
  open_[at] = !open_[at];
  ShowFields();
}

void Designer::ShowFields() {
  // Levels as tree levels: the dictionary's 1, 2 and 5 become 1, 2 and 3.
  std::vector<int> levels;
  for (const DictionaryEntry& e : entries_) levels.push_back(e.level);
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  std::vector<ui::Row> rows;
  for (size_t i : ShownEntries()) {
    const DictionaryEntry& e = entries_[i];
    ui::Row row;
    row.level =
        static_cast<int>(std::lower_bound(levels.begin(), levels.end(), e.level) - levels.begin()) +
        1;
    row.state = !HasRows(i) ? ui::RowState::Leaf
                : open_[i]  ? ui::RowState::Open
                            : ui::RowState::Closed;
    // Kind 2 entries show as fields; other entries show as roots at level 1 or below, and as
    // relations when deeper.
    const char* icon = e.kind == 2 ? "Field" : e.level <= 1 ? "Root" : "Relation";
    row.cells = {ui::Cell{.text = dictionary_row_text(e), .icon = Icon(icon)}};
    rows.push_back(std::move(row));
  }
  fields_list_->SetRows(std::move(rows));
}

std::string Designer::Icon(const char* name) const {
  if (ReportStyle* style = FRB.STYLECLASS.load()) {
    std::string file = style->icon(name);
    if (!file.empty()) return file;
  }
  return std::string("~b_") + name + ".ICO";
}

}  // namespace designer

std::string dictionary_row_text(const DictionaryEntry& e) {
  // A text of a single space counts as empty.
  return e.text.empty() || e.text == " " ? e.name : e.text;
}

}  // namespace tarnuvo::report
