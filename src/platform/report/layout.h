// Report layouts: our own JSON format, and the loader that reads one.
//
// A layout names its report type, the filter and order of the print view, the page and its
// margins (millimetres), a default font and its bands. Bands, in the order the engine prints
// them: title (first page), page header, group headers and footers (a group is an expression;
// its header prints when the value changes, its footer before the change with the previous
// record's values), detail (once per record), summary (after the last record) and page footer.
// Each band holds items placed in millimetres from the band's top left corner:
//
//   text   a fixed text                       {"type":"text","text":"Invoice"}
//   field  a bound name shown by a picture    {"type":"field","name":"IND:Item","picture":"@s169"}
//   expr   an expression shown by a picture   {"type":"expr","expr":"IND:Qnty*2"}
//   page   the page number text, "{n}" and "{m}" standing for this page and the page count
//   date   today's date by a picture ("@D17" unless given)
//   line   a line from (x, y) to (x + w, y + h)
//   box    a rectangle, optionally filled ("fill": "#rrggbb")
//   image  a picture file beside the layout  {"type":"image","file":"logo.png","w":30,"h":12}
//          (layouts written before "file" existed name it with "text", which is still read)
//
// A layout may name its saved printer ("printer": "Office laser"): a print with the saved
// set-up, or from the preview's Print, goes there without asking while that printer is offered.
//
// Item options: "font" {"family","size","bold","italic","underline"}, "align" (left, center,
// right), "valign" (top, center, bottom), "border" (any of the letters "ltrb", or true for all
// four), "wrap" (word wrap), "grow" (the item, and so its band, grows to fit its text) and
// "hide_if" (an expression; the item is left out when it is true).
//
// The loader treats every layout as untrusted input: the file size, the nesting, the counts of
// bands and items, the lengths of texts and every number are capped, and whatever falls outside
// refuses the layout with a reason; nothing in a layout can make the engine loop or read a file
// outside the layout's folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnuvo::report {

// Caps on what a layout may hold.
inline constexpr size_t kMaxLayoutBytes = 1 << 20;
inline constexpr int kMaxNesting = 12;
inline constexpr size_t kMaxBands = 64;
inline constexpr size_t kMaxItemsPerBand = 400;
inline constexpr size_t kMaxItems = 4000;
inline constexpr size_t kMaxTextBytes = 4096;

struct FontSpec {
  std::string family = "DejaVu Sans";
  double size = 9;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

enum class ItemType { Text, Field, Expr, Page, Date, Line, Box, Image };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct Item {
  ItemType type = ItemType::Text;
  double x = 0, y = 0, w = 0, h = 0;  // millimetres from the band's top left
  std::string text;                   // text, page ("Page {n} of {m}"), image: its file
  std::string name;                   // field: the bound name
  std::string expr;                   // expr
  std::string picture;                // field, expr, date
  std::string hide_if;
  FontSpec font;
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Top;
  bool border_left = false, border_top = false, border_right = false, border_bottom = false;
  bool wrap = false;
  bool grow = false;
  double pen = 0.2;  // line and border width, millimetres
  std::string fill;  // box fill colour "#rrggbb"; empty: none
};

enum class BandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

struct Band {
  BandKind kind = BandKind::Detail;
  double height = 0;  // millimetres
  std::string group;  // group headers and footers: the group's expression
  std::vector<Item> items;
};

struct Layout {
  std::string name;
  std::string type;     // the report type: "Quotations.rpt", "Invoice", "Project"
  std::string filter;   // the print view's filter ("=" first: an expression giving the filter)
  std::string order;    // comma-separated expressions, each optionally led by "+" or "-"
  std::string printer;  // the saved printer; empty when none
  double page_width = 210, page_height = 297;  // millimetres
  double margin_left = 15, margin_top = 15, margin_right = 15, margin_bottom = 15;
  bool landscape = false;
  FontSpec font;
  std::vector<Band> bands;
  std::string folder;  // the folder the layout was read from (for its images)
};

// Reads a layout from its JSON text; nullopt with the reason in `error` when it is refused.
std::optional<Layout> parse_layout(std::string_view json, std::string& error);

// Reads the layout file at `path`; nullopt with the reason in `error` when it is missing, a link
// or anything but a regular file, unreadable, too large or refused by parse_layout.
std::optional<Layout> load_layout(const std::string& path, std::string& error);

}  // namespace tarnuvo::report
