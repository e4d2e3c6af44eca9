/*
 * Converts a list format between its text, its FormatColumn records and a window's list Column,
 * and keeps a procedure's format in an INI file. parse_format walks the text left to right, one
 * column per pass. Each column is a width and an alignment, then an optional indent, modifiers, a
 * "~header~" with its own alignment, and an "@picture@". Any unexpected character rejects the
 * whole text. format_text writes the fields in the order parse_format reads them. IniFormatStore
 * keeps the text under "Format" and the header order under "Order" in the procedure's section.
 */
#include "platform/ui/list_format.h"

#include <cctype>

namespace tarnuvo::ui {

namespace {

// Letters are matched in either case; 'D' is read as right, so a "D" column is written back by
// format_text as "R".
std::optional<Align> align_of(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'L':
      return Align::Left;
    case 'R':
    case 'D':
      return Align::Right;
    case 'C':
      return Align::Center;
    default:
      return std::nullopt;
  }
}

char align_letter(Align a) { return a == Align::Left ? 'L' : a == Align::Right ? 'R' : 'C'; }

// Modifiers are matched in either case but kept in the column as typed.
bool is_modifier(char c) {
  static const std::string_view kModifiers = "|M_*YFP";
  return kModifiers.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) !=
         std::string_view::npos;
}

// Reads "(n)" at `i`; -1 when there is none. False when it is malformed.
bool read_indent(std::string_view t, size_t& i, int& out) {
  // A missing indent is not an error: out stays -1 and i does not move. Once a '(' is seen, only
  // "(digits)" is accepted.
  out = -1;
  if (i >= t.size() || t[i] != '(') return true;
  size_t j = i + 1;
  int n = 0;
  bool digits = false;
  while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) {
    n = n * 10 + (t[j] - '0');
    // Rejecting values above 9999 keeps n from overflowing.
    if (n > 9999) return false;
    digits = true;
    ++j;
  }
  if (!digits || j >= t.size() || t[j] != ')') return false;
  out = n;
  i = j + 1;
  return true;
}

}  // namespace

std::optional<std::vector<FormatColumn>> parse_format(std::string_view t) {
  std::vector<FormatColumn> out;
  size_t i = 0;
  // An empty text gives an empty column list, not nullopt.
  while (i < t.size()) {
    FormatColumn c;
    bool digits = false;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
      c.width = c.width * 10 + (t[i] - '0');
      if (c.width > 9999) return std::nullopt;
      digits = true;
      ++i;
    }
    // A width must be followed by an alignment letter, so "80" or "L" alone fails.
    if (!digits || i >= t.size()) return std::nullopt;
    auto a = align_of(t[i]);
    if (!a) return std::nullopt;
    c.align = *a;
    ++i;
    if (!read_indent(t, i, c.indent)) return std::nullopt;
    while (i < t.size() && is_modifier(t[i])) c.modifiers += t[i++];
    if (i < t.size() && t[i] == '~') {
      size_t end = t.find('~', i + 1);
      // An unterminated header fails the whole text.
      if (end == std::string_view::npos) return std::nullopt;
      c.has_header = true;
      c.header = std::string(t.substr(i + 1, end - i - 1));
      i = end + 1;
      // After the header, a digit starts the next column and '@' the picture, so any other
      // character must be the header's alignment: in "~Unit~C(2)@s34@", C is the header alignment
      // with indent 2, then the picture.
      if (i < t.size() && !std::isdigit(static_cast<unsigned char>(t[i])) && t[i] != '@') {
        auto ha = align_of(t[i]);
        if (!ha) return std::nullopt;
        c.header_align = *ha;
        ++i;
        if (!read_indent(t, i, c.header_indent)) return std::nullopt;
      }
    }
    if (i < t.size() && t[i] == '@') {
      // The picture ends at the next '@', so it cannot hold one.
      size_t end = t.find('@', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      c.picture = std::string(t.substr(i + 1, end - i - 1));
      i = end + 1;
    }
    // "80L(2)|M~Unit~C(2)@s34@" gives width 80, Left, indent 2, modifiers "|M", header "Unit",
    // Center with indent 2, and picture "s34".
    out.push_back(std::move(c));
  }
  return out;
}

std::string format_text(const std::vector<FormatColumn>& columns) {
  std::string s;
  for (const auto& c : columns) {
    s += std::to_string(c.width);
    s += align_letter(c.align);
    if (c.indent >= 0) s += "(" + std::to_string(c.indent) + ")";
    s += c.modifiers;
    if (c.has_header) {
      s += "~" + c.header + "~";
      // A header alignment is written only inside a header; without has_header it is dropped.
      if (c.header_align) {
        s += align_letter(*c.header_align);
        if (c.header_indent >= 0) s += "(" + std::to_string(c.header_indent) + ")";
      }
    }
    if (!c.picture.empty()) s += "@" + c.picture + "@";
  }
  return s;
}

// Indent, modifiers and header alignment are not carried over; the picture gets its leading "@"
// back ("s34" becomes "@s34").
Column to_column(const FormatColumn& c) {
  Column out;
  out.header = c.header;
  out.width = c.width;
  out.align = c.align;
  out.picture = c.picture.empty() ? std::string() : "@" + c.picture;
  return out;
}

// Each column gets the same fixed layout: indent 2, "|M", a centered header with indent 2.
FormatColumn from_column(const Column& c) {
  FormatColumn out;
  out.width = c.width;
  out.align = c.align;
  out.indent = 2;
  out.modifiers = "|M";
  out.has_header = true;
  // "~" delimits the header in a format text.
  for (char ch : c.header)
    if (ch != '~') out.header += ch;
  out.header_align = Align::Center;
  out.header_indent = 2;
  std::string_view p = c.picture;
  // The leading "@" is stripped and any other "@" dropped, since "@" ends a picture in the text.
  if (!p.empty() && p.front() == '@') p.remove_prefix(1);
  for (char ch : p)
    if (ch != '@') out.picture += ch;
  return out;
}

IniFormatStore::IniFormatStore(std::filesystem::path path) : ini_(std::move(path)) {}

// Nullopt both when there is no "Format" key and when it does not parse; "Order" is taken as
// stored.
std::optional<ListFormat> IniFormatStore::Load(std::string_view procedure) {
  if (!ini_.contains(procedure, "Format")) return std::nullopt;
  auto columns = parse_format(ini_.fetch(procedure, "Format"));
  if (!columns) return std::nullopt;
  ListFormat f;
  f.columns = std::move(*columns);
  f.order = ini_.fetch(procedure, "Order");
  return f;
}

bool IniFormatStore::Save(std::string_view procedure, const ListFormat& format) {
  // Because of &&, "Order" is written only after "Format" succeeded; a false result may leave the
  // new "Format" beside the old "Order".
  return ini_.update(procedure, "Format", format_text(format.columns)) == IniStatus::ok &&
         ini_.update(procedure, "Order", format.order) == IniStatus::ok;
}

bool IniFormatStore::Remove(std::string_view procedure) {
  // The "Order" removal is tried only if the "Format" removal succeeded.
  return ini_.remove(procedure, "Format") == IniStatus::ok &&
         ini_.remove(procedure, "Order") == IniStatus::ok;
}

void IniFormatStore::Note(std::string_view procedure, std::string_view key, int value) {
  // The result of update_int is ignored.
  ini_.update_int(procedure, key, value);
}

}  // namespace tarnuvo::ui
