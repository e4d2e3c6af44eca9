/*
 * Declares the buttons that the catalog windows share on a ui::Window. Each button is either an
 * icon button with a tooltip or a button with a caption, depending on ButtonLook. The record,
 * select, close and form declarers all go through the anonymous-namespace helper. The fuzzy group
 * instead declares its entry and buttons inside a group. Each declarer creates its buttons in the
 * order its code lists them.
 */
#include "catalogs/window_buttons.h"

namespace tarnuvo::catalogs {

ui::ControlRef icon_button(ui::Window& w, std::string_view equate, std::string_view icon,
                           std::string_view tooltip) {
  ui::ControlRef b = w.button(equate, "");
  b.icon(icon);
  // An empty tooltip leaves the button without one, which is how the fuzzy group's Go and Clear
  // icons end up with no tooltip.
  if (!tooltip.empty()) b.tooltip(tooltip);
  return b;
}

namespace {

// One button: its icon, or its caption, and its tooltip.
int look_button(ui::Window& w, ButtonLook look, std::string_view equate, std::string_view icon,
                std::string_view caption, std::string_view tooltip) {
  if (look == ButtonLook::Icons) return icon_button(w, equate, icon, tooltip);
  // In caption mode the tooltip is set even when it is empty, and the ControlRef is returned as
  // the int the callers store.
  return w.button(equate, caption).tooltip(tooltip);
}

}  // namespace

ui::ListButtons declare_record_buttons(ui::Window& w, ButtonLook look) {
  ui::ListButtons b;
  // Select is declared first, so the record buttons follow it in the order the header gives.
  b.select = declare_select_button(w, look);
  b.view = look_button(w, look, "?VIEW:3", "vb.png", "&View", "View Record");
  b.insert = look_button(w, look, "?INSERT:4", "ab.png", "&Insert", "Insert a Record");
  b.change = look_button(w, look, "?CHANGE:4", "cb.png", "&Change", "Change the Record");
  b.remove = look_button(w, look, "?DELETE:4", "db.png", "&Delete", "Delete the Record");
  return b;
}

int declare_select_button(ui::Window& w, ButtonLook look) {
  return look_button(w, look, "?SELECT:2", "sb.png", "&Select", "Select the Record");
}

int declare_close_button(ui::Window& w, ButtonLook look) {
  return look_button(w, look, "?CLOSE", "xb.png", "Close", "Close Window");
}

void declare_fuzzy_group(ui::Window& w, ButtonLook look) {
  // The group receives a lambda that captures the window by reference; the lambda declares the
  // query entry and the two buttons.
  w.group("?FUZZYGROUP", "", [&w, look] {
    w.entry("?FUZZYQUERY", "@S255");
    if (look == ButtonLook::Icons) {
      icon_button(w, "?FUZZYGO", "searchb.png");
      icon_button(w, "?FUZZYCLEAR", "cancelsb.png");
    } else {
      w.button("?FUZZYGO", "Go");
      w.button("?FUZZYCLEAR", "Clear");
    }
  });
}

FormButtons declare_form_buttons(ui::Window& w, ButtonLook look) {
  FormButtons b;
  b.ok = look_button(w, look, "?OK", "ob.png", "&OK", "Accept data and close the window");
  b.cancel = look_button(w, look, "?CANCEL", "canb.png", "&Cancel", "Cancel operation");
  return b;
}

}  // namespace tarnuvo::catalogs
