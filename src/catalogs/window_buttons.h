// The buttons the catalogs' windows share, with their icons (or captions) and tooltips: a
// list's record buttons, its close button and fuzzy search group, and a form's OK and Cancel;
// and the pictures of the forms' money and percentage entries.
#pragma once

#include <string_view>

#include "platform/ui/list_browser.h"
#include "platform/ui/window.h"

namespace tarnuvo::catalogs {

// Entries as wide as their fields, so every stored value shows and reads back: a decimal(11,2)
// amount with sign, currency and grouping, and a decimal(7,2) percentage with sign, grouping and
// its sign.
inline constexpr const char* kMoneyEntryPicture = "@n$-16.2B";
inline constexpr const char* kPercentEntryPicture = "@N-11.2~%~";

// A button that shows `icon` and no text, with `tooltip` when one is given.
ui::ControlRef icon_button(ui::Window& w, std::string_view equate, std::string_view icon,
                           std::string_view tooltip = {});

// How a list's buttons show: icons with tooltips, or captions (the catalog lists).
enum class ButtonLook { Icons, Captions };

// Declares ?SELECT:2, ?VIEW:3, ?INSERT:4, ?CHANGE:4 and ?DELETE:4 in this order.
ui::ListButtons declare_record_buttons(ui::Window& w, ButtonLook look = ButtonLook::Icons);
// Declares ?SELECT:2 alone, for a list that only chooses.
int declare_select_button(ui::Window& w, ButtonLook look = ButtonLook::Icons);
int declare_close_button(ui::Window& w, ButtonLook look = ButtonLook::Icons);
// Declares ?FUZZYGROUP holding ?FUZZYQUERY, ?FUZZYGO and ?FUZZYCLEAR.
void declare_fuzzy_group(ui::Window& w, ButtonLook look = ButtonLook::Icons);

// A form's buttons.
struct FormButtons {
  int ok = 0;
  int cancel = 0;
};
// Declares ?OK and ?CANCEL in this order.
FormButtons declare_form_buttons(ui::Window& w, ButtonLook look = ButtonLook::Icons);

}  // namespace tarnuvo::catalogs
