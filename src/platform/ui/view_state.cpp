/*
 * Maps each control type to the readable name used in messages and error texts; the switch covers
 * every enumerator, and anything else falls through to the generic name.
 */
#include "platform/ui/view_state.h"

namespace tarnuvo::ui {

// Names of more than one word keep their spaces and hyphens, e.g. Check gives "check box" and
// DropList gives "drop-down list", so callers can put the result straight into a sentence.
const char* control_type_name(ControlType type) {
  switch (type) {
    case ControlType::Sheet:
      return "sheet";
    case ControlType::Tab:
      return "tab";
    case ControlType::Group:
      return "group";
    case ControlType::Option:
      return "option";
    case ControlType::Radio:
      return "radio";
    case ControlType::Prompt:
      return "prompt";
    case ControlType::Entry:
      return "entry";
    case ControlType::Text:
      return "text";
    case ControlType::Button:
      return "button";
    case ControlType::Check:
      return "check box";
    case ControlType::Spin:
      return "spin box";
    case ControlType::List:
      return "list";
    case ControlType::DropList:
      return "drop-down list";
    case ControlType::DropCombo:
      return "drop-down combo";
    case ControlType::Image:
      return "image";
    case ControlType::Region:
      return "region";
    case ControlType::String:
      return "string";
    case ControlType::Progress:
      return "progress bar";
    case ControlType::Menu:
      return "menu";
    case ControlType::MenuItem:
      return "menu item";
    case ControlType::Toolbar:
      return "toolbar";
    case ControlType::ToolItem:
      return "tool item";
    case ControlType::RichText:
      return "rich text";
    case ControlType::Canvas:
      return "canvas";
  }
  // Reached only by a value with no case above, such as 0 or a number cast from outside 1..24,
  // which the enumeration never names.
  return "control";
}

}  // namespace tarnuvo::ui
