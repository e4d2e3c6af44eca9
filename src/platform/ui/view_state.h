// The plain data of a window model: what a presenter needs to show a window and its controls.
//
// A window is a list of controls in declaration order; containers (sheet, tab, group, option,
// menu, toolbar) hold the controls declared inside them through `parent`. There are no pixel
// positions: a presenter lays controls out from their order and nesting. Every value here is
// copyable and comparable, so a runtime can send a whole window or only the controls that
// differ from what it sent last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnuvo::ui {

// Process-unique window number, from 1; 0 means no window.
using WindowId = uint32_t;

enum class ControlType : uint8_t {
  Sheet = 1,  // holds tabs; choice = the front tab (1-based among its tabs)
  Tab,
  Group,
  Option,  // holds radios; choice = the chosen radio (1-based among its radios), 0 none
  Radio,   // value = what the option's variable holds when this radio is chosen
  Prompt,
  Entry,  // text = the screen text, formatted by picture
  Text,   // multi-line; lines = the lines it shows
  Button,
  Check,      // checked
  Spin,       // an entry with low / high / step
  List,       // columns, rows (the visible page), choice = selected row, scroll = bar position
  DropList,   // items; text = the chosen item, choice = its number (1-based), 0 none
  DropCombo,  // items; text = what is typed or chosen
  Image,      // icon = the picture file
  Region,     // a click area
  String,     // a text shown as it is
  Progress,   // progress between low and high
  Menu,       // holds menu items and menus
  MenuItem,
  Toolbar,  // holds tool items
  ToolItem,
  RichText,  // read-only formatted text: text = its plain text, rich = the same as HTML
  Canvas,    // a drawing of shapes the user clicks, drags and drops list rows on
};

// Short lower-case names ("entry", "droplist") for messages and error texts.
const char* control_type_name(ControlType type);

enum class Align : uint8_t { Left, Center, Right };

// Colours are 00BBGGRR; kDefaultColor leaves the presenter's own, kWindowColor is the system's
// colour of window backgrounds.
inline constexpr int32_t kDefaultColor = -1;
inline constexpr int32_t kWindowColor = static_cast<int32_t>(0x80000005u);

struct Column {
  std::string header;
  int width = 0;  // in dialog units (a quarter of an average character); 0: the presenter's choice
  Align align = Align::Left;
  std::string picture;
  bool operator==(const Column&) const = default;
};

struct Cell {
  std::string text;
  int32_t color = kDefaultColor;
  int32_t background = kDefaultColor;
  std::string icon = {};
  bool operator==(const Cell&) const = default;
};

// A row of a tree list: a leaf, or a row whose rows below show (open) or are hidden (closed).
enum class RowState : uint8_t { Leaf, Open, Closed };

struct Row {
  std::vector<Cell> cells;
  int level = 0;  // a tree list's indent of the row's first cell (0: a plain list's row)
  RowState state = RowState::Leaf;
  bool operator==(const Row&) const = default;
};

// A shape a canvas draws. Coordinates are in hundredths of a millimetre from the canvas's top
// left corner; the presenter picks the zoom. Kinds: "band" (a strip across the canvas; text =
// its name, e.g. "title", "detail"), "text", "field", "line" (from x,y to x+w,y+h), "box",
// "image" (text = the picture file), "grid" (w,h = the spacing of its dots over the canvas).
struct Shape {
  int id = 0;  // the window's own number for it
  std::string kind;
  int x = 0, y = 0, w = 0, h = 0;
  std::string text = {};
  std::string font = {};  // family; empty: the presenter's own
  int font_size = 0;      // points; 0: the presenter's own
  bool bold = false;
  bool italic = false;
  Align align = Align::Left;
  bool selected = false;
  int32_t color = kDefaultColor;       // text and lines
  int32_t background = kDefaultColor;  // fill
  bool operator==(const Shape&) const = default;
};

inline constexpr uint8_t kFitNone = 0;         // the picture as it is
inline constexpr uint8_t kFitWidth = 1;        // scaled to the control's width
inline constexpr uint8_t kFitHeight = 2;       // scaled to the control's height
inline constexpr uint8_t kFitScroll = 3;       // as it is, scrolled in the control when bigger
inline constexpr uint8_t kFitWidthScroll = 4;  // scaled to the width, scrolled down when taller

struct ControlState {
  int id = 0;      // 1-based, in declaration order
  int parent = 0;  // the containing control; 0 = the window itself
  ControlType type = ControlType::String;
  std::string equate;  // "?OK", "?BROWSE:1", "?UNI:UNIT"

  std::string text;     // caption, screen text or chosen text (see ControlType)
  std::string value;    // a radio's value
  std::string picture;  // display picture of an entry, spin box or combo
  std::string tooltip;
  std::string icon;
  bool hidden = false;
  bool disabled = false;
  bool read_only = false;
  bool required = false;
  bool bold = false;
  bool flagged = false;  // the screen text could not be read back (a bad typed value)
  bool checked = false;
  int32_t color = kDefaultColor;
  int32_t background = kDefaultColor;

  int choice = 0;
  int64_t low = 0, high = 0, step = 1;  // spin box and progress bar range
  int64_t progress = 0;
  int lines = 0;

  std::vector<Column> columns;
  std::vector<Row> rows;
  int scroll = 0;                // 0..100: where the list's page lies in the whole
  int sort_column = 0;           // 1-based column a list is ordered by (a header click); 0 none
  bool sort_descending = false;  // that order is reversed
  std::vector<std::string> items;
  // A picture (an image control, or a region showing a picture viewer): the picture's bytes,
  // or when empty the picture file named by `icon`; and how it is scaled into the control.
  std::string image;
  uint8_t fit = 0;  // kFitNone, kFitWidth, kFitHeight, kFitScroll, kFitWidthScroll
  // A multi-line text's cursor: a byte offset into text; -1 (or past the end) is the end.
  int cursor = -1;
  // An option box's radios laid out this many to a row (a new row after each full one); 0: one
  // under another. A group's controls likewise, side by side.
  int across = 0;
  // A rich text's formatted content: HTML (paragraphs, tables, fonts, bold, italic, alignment,
  // background colours, rules).
  std::string rich;
  // A canvas's shapes, drawn in order (later ones over earlier ones).
  std::vector<Shape> shapes;

  bool operator==(const ControlState&) const = default;
};

struct WindowState {
  WindowId id = 0;
  int thread = 0;
  std::string procedure;
  std::string title;
  std::string icon;
  WindowId modal_over = 0;  // the window of the same thread it was opened over
  int focus = 0;            // control id
  std::vector<ControlState> controls;
  // The application frame: its menus and toolbar are the desktop's, the other windows open
  // inside it. Windows opened while no frame is open stand on their own.
  bool frame = false;
  std::string wallpaper;  // picture file behind the frame's windows
  bool maximized = false;
  std::vector<int> alerts;  // the keys the window registered (key codes), in increasing order
  bool operator==(const WindowState&) const = default;
};

}  // namespace tarnuvo::ui
