// The assignment of an import: the file's columns (IFQ) and the target fields (TFQ), and the rules
// the assignment window's buttons follow, as plain functions over the two lists. The rules that
// read lines work on the thread's import file (csv_reader.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/import_targets.h"

namespace tarnuvo::import {

inline constexpr const char* kTextPicture = "@S1000";
inline constexpr const char* kNumberPicture = "@N30.9";

// One column of the file (a row of IFQ).
struct ImportColumn {
  std::string FIELD;           // "Field_1", "Field_2", ...
  std::string DISPLAYPICTURE;  // "Alpha-num", "Numeric" or the picture itself
  std::string VALUE;           // the column's text in the line shown, at most 100 bytes
  std::string PICTURE;         // the display picture its text is deformatted through
};

// One target field (a row of TFQ).
struct TargetRow {
  std::string FIELD;        // the target's name
  std::string EQUALS;       // "=" while a column is assigned
  std::string SOURCEFIELD;  // the assigned column's FIELD, empty when none
};

// "Alpha-num" for a text picture, "Numeric" for a number picture, else the picture.
std::string display_picture(std::string_view picture);
// Sets a column's picture (cut to 30 bytes) and what the list shows for it.
void set_picture(ImportColumn& column, std::string_view picture);

// The targets of `kind`, none assigned.
std::vector<TargetRow> target_rows(const ImportKind& kind);

// Builds the columns from line 1 of the thread's import file (each "@S1000"); a column whose
// field in line 2 is plain (not quoted) becomes "@N30.9". Leaves the file on line 1. No line, or
// no field in line 1: no column.
std::vector<ImportColumn> build_columns();

// Puts the current line's fields into VALUE, column by column; a column the line does not reach
// keeps its value.
void refresh_values(std::vector<ImportColumn>& columns);

// Assign and Unassign of target `t` (0-based).
void assign(TargetRow& target, const ImportColumn& column);
void unassign(TargetRow& target);

// Auto: each target without a column takes the first column whose VALUE is the target's name, or
// the part of the name after its first colon, ignoring case. Answers how many it assigned.
int auto_assign(const std::vector<ImportColumn>& columns, std::vector<TargetRow>& targets);

// Whether any target has a column.
bool any_assigned(const std::vector<TargetRow>& targets);

// The first target fed by `column` (0-based), -1 when none; the column of `target`, -1 when none.
int target_of(const std::vector<TargetRow>& targets, const ImportColumn& column);
int column_of(const std::vector<ImportColumn>& columns, const TargetRow& target);

}  // namespace tarnuvo::import
