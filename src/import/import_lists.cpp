#include "import/import_lists.h"

#include "dictionary/globals.h"
#include "import/csv_reader.h"
#include "platform/core/casefold.h"
#include "platform/core/fields.h"

namespace tarnuvo::import {
namespace {

constexpr size_t kValueBytes = 100;
constexpr size_t kPictureBytes = 30;

std::string cut(std::string_view text, size_t bytes) {
  return std::string(text.substr(0, utf8_fit(text, bytes)));
}

// Both sides pass through clip and fold_case, so a header "Name" matches a target "name".
bool same_text(std::string_view a, std::string_view b) {
  return fold_case(clip(a)) == fold_case(clip(b));
}

}  // namespace

std::string display_picture(std::string_view picture) {
  // Only the second character decides: "@S1000" shows as "Alpha-num" and "@N30.9" as "Numeric",
  // while any other picture is shown as written.
  if (picture.size() >= 2 && (picture[1] == 'S' || picture[1] == 's')) return "Alpha-num";
  if (picture.size() >= 2 && (picture[1] == 'N' || picture[1] == 'n')) return "Numeric";
  return std::string(picture);
}

void set_picture(ImportColumn& column, std::string_view picture) {
  column.PICTURE = cut(clip(picture), kPictureBytes);
  column.DISPLAYPICTURE = display_picture(column.PICTURE);
}

std::vector<TargetRow> target_rows(const ImportKind& kind) {
  std::vector<TargetRow> rows;
  for (const Target& t : kind.targets) rows.push_back({t.name, "", ""});
  return rows;
}

std::vector<ImportColumn> build_columns() {
  std::vector<ImportColumn> columns;
  Rewind_Import_File(false);
  if (Next_Import_Line() == 0) return columns;
  while (Next_Import_Field() != kNoField) {
    ImportColumn c;
    c.FIELD = "Field_" + std::to_string(columns.size() + 1);
    c.VALUE = cut(Import_Field, kValueBytes);
    set_picture(c, kTextPicture);
    columns.push_back(std::move(c));
  }
  if (Next_Import_Line() != 0) {
    for (ImportColumn& c : columns) {
      const uint8_t kind = Next_Import_Field();
      if (kind == kPlainField) set_picture(c, kNumberPicture);
    }
  }
  Rewind_Import_File(true);
  Next_Import_Line();
  return columns;
}

void refresh_values(std::vector<ImportColumn>& columns) {
  for (ImportColumn& c : columns) {
    // A short line stops the loop, so the columns it does not reach keep the VALUE of the line
    // shown before.
    if (Next_Import_Field() == kNoField) break;
    c.VALUE = cut(Import_Field, kValueBytes);
  }
}

void assign(TargetRow& target, const ImportColumn& column) {
  target.EQUALS = "=";
  target.SOURCEFIELD = column.FIELD;
}

void unassign(TargetRow& target) {
  target.EQUALS.clear();
  target.SOURCEFIELD.clear();
}

int auto_assign(const std::vector<ImportColumn>& columns, std::vector<TargetRow>& targets) {
  int assigned = 0;
  for (TargetRow& t : targets) {
    // A target that already has a column keeps it, so the answer counts only new assignments.
    if (!t.SOURCEFIELD.empty()) continue;
    // For "CUS:Name", a column "Name" matches as well as one named "CUS:Name".
    const size_t colon = t.FIELD.find(':');
    for (const ImportColumn& c : columns) {
      if (same_text(c.VALUE, t.FIELD) ||
          (colon != std::string::npos && same_text(c.VALUE, t.FIELD.substr(colon + 1)))) {
        assign(t, c);
        ++assigned;
        // The first matching column wins, and the same column may go to several targets.
        break;
      }
    }
  }
  return assigned;
}

bool any_assigned(const std::vector<TargetRow>& targets) {
  for (const TargetRow& t : targets)
    if (!t.SOURCEFIELD.empty()) return true;
  return false;
}

int target_of(const std::vector<TargetRow>& targets, const ImportColumn& column) {
  for (size_t i = 0; i < targets.size(); ++i)
    if (targets[i].SOURCEFIELD == column.FIELD) return static_cast<int>(i);
  return -1;
}

int column_of(const std::vector<ImportColumn>& columns, const TargetRow& target) {
  // An unassigned target answers -1 at once, without comparing it to any column name.
  if (target.SOURCEFIELD.empty()) return -1;
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].FIELD == target.SOURCEFIELD) return static_cast<int>(i);
  return -1;
}

}  // namespace tarnuvo::import
