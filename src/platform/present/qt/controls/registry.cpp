// The table of control types: each type's make, show, place in the grid, and whether it grows
// and takes the focus. A new control type is one row here (see control_kinds.h).
#include <array>

#include "platform/present/qt/controls/control_kinds.h"

namespace tarnuvo::present::detail {
namespace {

using T = ui::ControlType;
using P = Place;

constexpr ControlKind kControlKinds[] = {
    // type        make                     show                     place      grows  focus
    {T::Prompt, make_prompt, show_label, P::Self, false, false},
    {T::String, make_string, show_label, P::Row, false, false},
    {T::Progress, make_progress, show_progress, P::Row, false, false},
    {T::RichText, make_rich_text_control, show_rich_text_control, P::Beside, true, true},
    {T::Entry, make_entry, show_entry, P::Beside, false, true},
    {T::Spin, make_spin, show_entry, P::Beside, false, true},
    {T::Text, make_text, show_text, P::Beside, true, true},
    {T::DropCombo, make_drop_combo, show_drop_combo, P::Beside, false, true},
    {T::DropList, make_drop_list, show_drop_list, P::Beside, false, true},
    {T::Button, make_button, show_button, P::Self, false, true},
    {T::Check, make_check, show_button, P::Row, false, true},
    {T::Radio, make_radio, show_button, P::Row, false, true},
    {T::Group, make_group, show_group, P::Row, false, false},
    {T::Option, make_group, show_group, P::Row, false, false},
    {T::Sheet, make_sheet, show_sheet, P::Row, true, false},
    {T::Tab, make_nothing, show_tab, P::Self, false, false},
    {T::List, make_list, show_list, P::Self, true, true},
    {T::Image, make_image, show_picture, P::Row, false, false},    // grows once shown
    {T::Region, make_region, show_picture, P::Row, false, false},  // likewise
    {T::Canvas, make_canvas, show_canvas, P::Row, true, true},
    {T::Menu, make_menu, show_action, P::Self, false, false},
    {T::MenuItem, make_nothing, show_action, P::Self, false, false},
    {T::Toolbar, make_toolbar, show_toolbar, P::Row, false, false},
    {T::ToolItem, make_nothing, show_action, P::Self, false, false},
};

// By the type's number, for a look-up without a search.
constexpr size_t kSlots = 64;
constexpr std::array<const ControlKind*, kSlots> index_kinds() {
  std::array<const ControlKind*, kSlots> out{};
  for (const ControlKind& k : kControlKinds) out[static_cast<size_t>(k.type)] = &k;
  return out;
}
constexpr std::array<const ControlKind*, kSlots> kByType = index_kinds();

}  // namespace

const ControlKind* kind_of(ui::ControlType type) {
  const auto n = static_cast<size_t>(type);
  return n < kSlots ? kByType[n] : nullptr;
}

bool takes_focus(ui::ControlType type) {
  const ControlKind* k = kind_of(type);
  return k && k->focus;
}

}  // namespace tarnuvo::present::detail
