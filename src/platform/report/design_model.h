// The report designer's model: one layout being edited, what is selected, what a point of the
// canvas hits, and every edit as a command that can be undone and redone. No window here: the
// designer window turns the user's clicks and keys into calls, and draws what the model holds.
//
// Canvas coordinates are millimetres from the top left corner of the page's printable area; the
// bands are stacked down the canvas in layout order, each as tall as its height or its items'
// bottoms, whichever is more (band_top, band_extent). An item's x and y stay relative to its
// band, as in the layout.
//
// Every command either applies whole or changes nothing and says why (error()): a command whose
// result the layout loader would refuse (the caps and ranges of layout.h) is refused, so a
// layout the designer saves always loads again. The undo history holds one entry per command;
// unsaved() is true while the history's position differs from the one last saved.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/report/layout.h"

namespace tarnuvo::report {

// One entry of the report dictionary (LEVELSTRING): records of five fields, each followed by
// "|": text, level, kind, name, picture. Kind 2 is a field that may be placed on a layout.
struct DictionaryEntry {
  std::string text;
  int level = 0;
  int kind = 0;
  std::string name;
  std::string picture;
};
std::vector<DictionaryEntry> parse_dictionary(const std::string& level_string);

struct ItemRef {
  size_t band = 0;
  size_t item = 0;
  bool operator==(const ItemRef&) const = default;
  auto operator<=>(const ItemRef&) const = default;
};

// What a canvas point hits, front item first, then a band's lower edge, then a band.
struct Hit {
  enum class Kind { Nothing, Item, BandEdge, Band } kind = Kind::Nothing;
  ItemRef ref;  // Item: the item; BandEdge, Band: ref.band
};

enum class AlignHow { Left, Right, Top, Bottom, Center, Middle };
enum class SizeHow { Width, Height, Both };
enum class Direction { Across, Down };
enum class SelectHow { Only, Add, Toggle };  // a plain click, with Shift, with Ctrl

// The report's own properties (Report Properties).
struct ReportProperties {
  std::string name, type, filter, order, printer;
  double page_width = 210, page_height = 297;
  double margin_left = 15, margin_top = 15, margin_right = 15, margin_bottom = 15;
  bool landscape = false;
  FontSpec font;
};

class DesignModel {
 public:
  // How tall one line of a font is, in millimetres (the window measures with the real font).
  using LineHeight = double (*)(const FontSpec&);

  explicit DesignModel(Layout layout = {});

  const Layout& layout() const { return layout_; }
  // Why the last command was refused; empty after one that applied.
  const std::string& error() const { return error_; }

  // --- Geometry ----------------------------------------------------------------------------
  double band_top(size_t band) const;
  double band_extent(size_t band) const;  // the band's height on the canvas
  double canvas_width() const;            // the printable width
  // The index of the `nth` band of `kind` counted from 0, or nullopt.
  std::optional<size_t> band_of_kind(BandKind kind, size_t nth = 0) const;
  // The band a canvas height falls in (the last one below the canvas's end).
  std::optional<size_t> band_at(double y) const;
  Hit hit(double x, double y) const;
  // How close to a band's lower edge a point hits the edge, millimetres.
  static constexpr double kEdgeReach = 0.8;

  // --- Selection -------------------------------------------------------------------------
  const std::vector<ItemRef>& selection() const { return selection_; }
  bool selected(ItemRef ref) const;
  void select(ItemRef ref, SelectHow how = SelectHow::Only);
  void select_all();
  void clear_selection() { selection_.clear(); }
  // Selects the items a canvas rectangle touches.
  void select_rect(double x1, double y1, double x2, double y2, SelectHow how = SelectHow::Only);

  // --- Gestures (what the canvas reports, in canvas millimetres) ----------------------------
  // A click selects what it hits (Shift adds, Ctrl toggles); on no item a plain click clears.
  void click(double x, double y, SelectHow how = SelectHow::Only);
  // A press at (x1, y1) released at (x2, y2): moves the selection when it started on an item
  // (selecting that item first when it was not), sets a band's height when it started on the
  // band's edge, else selects the items of the rectangle. False when a command was refused.
  bool drag(double x1, double y1, double x2, double y2);
  // A dictionary field dropped at a point: placed in the band there, selected.
  bool drop_field(const std::string& name, const std::string& picture, double x, double y);

  // --- Commands (each one undo step) -------------------------------------------------------
  bool insert_item(size_t band, Item item);  // placed at item.x, item.y (snapped), selected
  bool insert_field(size_t band, double x, double y, const std::string& name,
                    const std::string& picture);
  bool delete_selection();
  bool move_selection(double dx, double dy);
  bool resize_selection(double dw, double dh);
  bool set_band_height(size_t band, double height);
  bool align(AlignHow how);     // to the outermost edge (Left..Bottom) or the first selected
  bool same_size(SizeHow how);  // as the first selected
  bool spread(Direction d);     // equal gaps between the outermost items (three or more)
  bool bring_forward();         // to the front of its band
  bool send_back();             // to the back of its band
  bool set_item(ItemRef ref, const Item& item);  // any of the item's options
  bool set_properties(const ReportProperties& p);
  bool cut();
  bool copy();                                            // no undo step: the layout is unchanged
  bool paste(std::optional<size_t> band = std::nullopt);  // same places, same band by default
  bool clipboard_empty() const { return clipboard_.empty(); }

  ReportProperties properties() const;

  // --- History -----------------------------------------------------------------------------
  bool can_undo() const { return position_ > 0; }
  bool can_redo() const { return position_ < history_.size(); }
  bool undo();
  bool redo();
  bool unsaved() const { return position_ != saved_; }
  void mark_saved() { saved_ = position_; }
  // Starts a new history over another layout (Open), saved.
  void reset(Layout layout);

  // --- Grid ------------------------------------------------------------------------------
  double grid() const { return grid_; }
  void set_grid(double mm) { grid_ = mm > 0 ? mm : 0; }
  double snap(double v) const;
  void set_line_height(LineHeight f) { line_height_ = f; }

  // --- Checks ------------------------------------------------------------------------------
  // What would go wrong printing the layout: the filter (the expression after "=" too), each
  // order part, group, expression and hide-if that does not parse, and field names that are
  // not in the dictionary (when one is given). Each text names the place.
  std::vector<std::string> check(const std::string& level_string = {}) const;
  // A layout typed for documents but without a filter prints every document's lines.
  bool typed_without_filter() const;

  // Why a layout would not load again (the loader's caps and ranges); empty when it would.
  static std::string refusal(const Layout& layout);

 private:
  struct Step {
    Layout before, after;
    std::vector<ItemRef> selection_before, selection_after;
  };
  // Applies `next` as one command, or refuses it (error_) when it would not load again.
  bool commit(Layout next, std::vector<ItemRef> selection);
  bool refuse(std::string why);
  bool need_selection();
  Item* at(Layout& l, ItemRef r) const;
  const Item& item(ItemRef r) const { return layout_.bands[r.band].items[r.item]; }
  void drop_invalid_selection();

  Layout layout_;
  std::vector<ItemRef> selection_;
  std::vector<Step> history_;
  size_t position_ = 0;
  size_t saved_ = 0;
  std::vector<std::pair<size_t, Item>> clipboard_;  // band, item
  double grid_ = 0.5;
  LineHeight line_height_ = nullptr;
  std::string error_;
};

}  // namespace tarnuvo::report
