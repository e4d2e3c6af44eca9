// List formats: how a list's columns look (width, alignment, header, picture) and how it is
// ordered, as a text, and where a procedure's formats are kept.
//
// A format text holds the columns one after another, each as
//   <width><align>[(<indent>)][modifiers][~<header>~[<header align>[(<indent>)]]][@<picture>@]
// e.g. "80L(2)|M~Unit~C(2)@s34@" or "36C(2)|M~Currency~@s7@". Alignments are L, R, C (and D,
// read as right). Modifiers are any of "|", "M", "_", "*", "Y", "F", "P" and are kept as they
// are. A header may not hold "~"; a picture may not hold "@" except its leading one.
//
// The store keeps per procedure the format text ("Format") and the header order ("Order"); the
// local store is the settings file Tarnuvo.INI, one section per procedure. Another store (the
// server's format file) implements FormatStore.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ini.h"
#include "platform/ui/view_state.h"

namespace tarnuvo::ui {

struct FormatColumn {
  int width = 0;
  Align align = Align::Left;
  int indent = -1;  // -1: none given
  std::string modifiers;
  bool has_header = false;
  std::string header;
  std::optional<Align> header_align;
  int header_indent = -1;
  std::string picture;  // without its "@" delimiters, e.g. "s34"; empty when none
  bool operator==(const FormatColumn&) const = default;
};

struct ListFormat {
  std::vector<FormatColumn> columns;
  // The header order: "" for the key order, "+UNI:Unit" or "-UNI:Unit".
  std::string order;
  bool operator==(const ListFormat&) const = default;
};

// Reads a format text; nullopt when it is malformed (nothing but columns may appear).
std::optional<std::vector<FormatColumn>> parse_format(std::string_view text);
// The text of the columns, as parse_format reads it back.
std::string format_text(const std::vector<FormatColumn>& columns);
// A column of a window's list from a format column ("@" added to the picture) and back.
Column to_column(const FormatColumn& column);
FormatColumn from_column(const Column& column);

// Where a procedure's list format is kept.
class FormatStore {
 public:
  virtual ~FormatStore() = default;
  // The saved format of `procedure`; nullopt when there is none (or it does not read).
  virtual std::optional<ListFormat> Load(std::string_view procedure) = 0;
  virtual bool Save(std::string_view procedure, const ListFormat& format) = 0;
  // Forgets the saved format.
  virtual bool Remove(std::string_view procedure) = 0;
  // A setting of the list told to the store ("SortOrder1" = 2 when the list's order changed).
  virtual void Note(std::string_view procedure, std::string_view key, int value) = 0;
};

// The settings file: section `procedure`, keys "Format", "Order" and the noted ones.
class IniFormatStore : public FormatStore {
 public:
  explicit IniFormatStore(std::filesystem::path path);
  std::optional<ListFormat> Load(std::string_view procedure) override;
  bool Save(std::string_view procedure, const ListFormat& format) override;
  bool Remove(std::string_view procedure) override;
  void Note(std::string_view procedure, std::string_view key, int value) override;

 private:
  IniFile ini_;
};

}  // namespace tarnuvo::ui
