// The designer's item panel: the selected item's options shown, edited and put back as one
// change.
#include "platform/report/designer_window.h"
#include "platform/ui/field_binding.h"

namespace tarnuvo::report::designer {
namespace {

// Mirrors the one selected item in panel_ and writes edits back as a single model change.
// DeclarePanel binds each control to a panel_ field and records its id. ShowPanel copies the item
// into panel_ and redisplays every bound control. ApplyPanel reads the controls back into a copy
// of the item and passes it to set_item only when some option differs. kAligns is indexed by
// HAlign's numeric value in both directions, so its order must follow the enum.
constexpr const char* kAligns[] = {"Left", "Center", "Right"};

ui::Binding text_binding(std::string& text) {
  return {[&text] { return Value(text); },
          [&text](const Value& v) {
            text = v.text();
            while (!text.empty() && text.back() == ' ') text.pop_back();
            // Trailing spaces are stripped before the length check; a text longer than
            // kMaxTextBytes makes the binding answer false.
            return text.size() <= kMaxTextBytes;
          }};
}
ui::Binding number_binding(Dec& n) {
  return {[&n] { return Value(n); },
          [&n](const Value& v) {
            // Takes the value's number and always answers true.
            n = v.number();
            return true;
          }};
}

}  // namespace

void Designer::DeclarePanel() {
  w_.group("?ITEMGROUP", "Item", [&] {
    w_.prompt("?ITEMTEXT:Prompt", "&Text:");
    Input(w_.entry("?ITEMTEXT", "@s255"), text_binding(panel_.text));
    w_.prompt("?ITEMPICTURE:Prompt", "P&icture:");
    Input(w_.entry("?ITEMPICTURE", "@s32"), text_binding(panel_.picture));
    w_.prompt("?ITEMX:Prompt", "&X (mm):");
    Input(w_.entry("?ITEMX", "@n-9.2"), number_binding(panel_.x));
    w_.prompt("?ITEMY:Prompt", "&Y (mm):");
    Input(w_.entry("?ITEMY", "@n-9.2"), number_binding(panel_.y));
    w_.prompt("?ITEMW:Prompt", "&Width:");
    Input(w_.entry("?ITEMW", "@n-9.2"), number_binding(panel_.w));
    w_.prompt("?ITEMH:Prompt", "&Height:");
    Input(w_.entry("?ITEMH", "@n-9.2"), number_binding(panel_.h));
    w_.prompt("?ITEMFONT:Prompt", "&Font:");
    Input(w_.entry("?ITEMFONT", "@s40"), text_binding(panel_.font));
    w_.prompt("?ITEMSIZE:Prompt", "Si&ze:");
    Input(w_.entry("?ITEMSIZE", "@n5.1"), number_binding(panel_.size));
    Input(w_.check("?ITEMBOLD", "&Bold"), ui::flag_binding(panel_.bold));
    Input(w_.check("?ITEMITALIC", "Itali&c"), ui::flag_binding(panel_.italic));
    w_.prompt("?ITEMALIGN:Prompt", "&Align:");
    Input(w_.drop_list("?ITEMALIGN", {kAligns[0], kAligns[1], kAligns[2]}),
          text_binding(panel_.align));
    Input(w_.check("?ITEMWRAP", "&Wrap"), ui::flag_binding(panel_.wrap));
    Input(w_.check("?ITEMGROW", "&Grow"), ui::flag_binding(panel_.grow));
    w_.prompt("?ITEMHIDEIF:Prompt", "&Hide if:");
    Input(w_.entry("?ITEMHIDEIF", "@s255"), text_binding(panel_.hide_if));
  });
}

void Designer::Input(const ui::ControlRef& c, ui::Binding b) {
  c.bind(std::move(b));
  // The recorded ids let ShowPanel redisplay every panel control after panel_ changes.
  inputs_.push_back(c.id());
}

void Designer::ShowPanel() {
  const bool one = model_.selection().size() == 1;
  // With no item or several items selected, the whole group is disabled and panel_ is reset, so
  // the previous item's values do not linger.
  w_.at(w_.id_of("?ITEMGROUP")).disabled = !one;
  if (one) {
    const Item& it = Selected();
    // One text control stands for a field's name, an expression's expression, or any other item's
    // text.
    panel_.text = it.type == ItemType::Field  ? it.name
                  : it.type == ItemType::Expr ? it.expr
                                              : it.text;
    panel_.picture = it.picture;
    // Positions and sizes carry two decimals in the panel, and the font size carries one.
    panel_.x = Dec::from_double(it.x, 2);
    panel_.y = Dec::from_double(it.y, 2);
    panel_.w = Dec::from_double(it.w, 2);
    panel_.h = Dec::from_double(it.h, 2);
    panel_.font = it.font.family;
    panel_.size = Dec::from_double(it.font.size, 1);
    panel_.bold = it.font.bold;
    panel_.italic = it.font.italic;
    panel_.wrap = it.wrap;
    panel_.grow = it.grow;
    panel_.align = kAligns[static_cast<int>(it.align)];
    panel_.hide_if = it.hide_if;
  } else {
    panel_ = Panel();
  }
  for (int id : inputs_) w_.display(id);
}

const Item& Designer::Selected() const {
  // Precondition: the selection is not empty; both callers first check that exactly one item is
  // selected.
  const ItemRef r = model_.selection().front();
  return model_.layout().bands[r.band].items[r.item];
}

void Designer::ApplyPanel() {
  // Nothing is applied unless exactly one item is selected and w_.update() answers true.
  if (model_.selection().size() != 1 || !w_.update()) return;
  Item it = Selected();
  if (it.type == ItemType::Field) {
    it.name = panel_.text;
  } else if (it.type == ItemType::Expr) {
    it.expr = panel_.text;
  } else if (it.type != ItemType::Image) {
    it.text = panel_.text;  // an image's file comes only through Insert|Image
  }
  it.picture = panel_.picture;
  it.x = panel_.x.to_double();
  it.y = panel_.y.to_double();
  it.w = panel_.w.to_double();
  it.h = panel_.h.to_double();
  // An empty font name takes the layout's family, so the item never keeps an empty family.
  it.font.family = panel_.font.empty() ? model_.layout().font.family : panel_.font;
  it.font.size = panel_.size.to_double();
  it.font.bold = panel_.bold != 0;
  it.font.italic = panel_.italic != 0;
  it.wrap = panel_.wrap != 0;
  it.grow = panel_.grow != 0;
  // An align text that matches none of kAligns leaves the item's alignment unchanged.
  for (int a = 0; a < 3; ++a)
    if (panel_.align == kAligns[a]) it.align = static_cast<HAlign>(a);
  it.hide_if = panel_.hide_if;
  const Item& now = Selected();
  if (it.name == now.name && it.expr == now.expr && it.text == now.text &&
      it.picture == now.picture && it.x == now.x && it.y == now.y && it.w == now.w &&
      it.h == now.h && it.font.family == now.font.family && it.font.size == now.font.size &&
      it.font.bold == now.font.bold && it.font.italic == now.font.italic && it.wrap == now.wrap &&
      it.grow == now.grow && it.align == now.align && it.hide_if == now.hide_if)
    return;  // nothing changed: no undo step
  // set_item's answer goes to Done so a refusal is reported, and then Refresh runs.
  Done(model_.set_item(model_.selection().front(), it));
  Refresh();
}

}  // namespace tarnuvo::report::designer
