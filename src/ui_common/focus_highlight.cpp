/*
 * Gives the focused control of one window a highlight colour, and bold text when set, and restores
 * its own look when the focus moves. Init binds the window and settings and fills the excluded
 * types. TakeEvent then drives Reset and Highlight. Highlight saves the control's background and
 * bold flag in SCCOLOR and SCSTYLE before changing them, and Reset writes them back, so the two
 * must alternate on the control held in SCFIELD.
 */
#include "ui_common/focus_highlight.h"

#include <algorithm>

namespace tarnuvo::ui_common {

using ui::ControlType;

void FocusHighlightClass::Init(ui::Window& window, const FocusHighlightSettings& s) {
  window_ = &window;
  CHANGECOLOR = s.change_color;
  BACKGROUNDCOLOR = s.color;
  USEBOLDTEXT = s.bold;
  EXCLUDEDROPLIST = 0;
  BACKGROUNDCOLORREQUIRED = s.color_required;
  DISPLAYBOX = s.show_box;
  BOXFILLCOLOR = s.box_fill;
  BOXBORDERCOLOR = s.box_border;
  BOXSIZE = s.box_size;
  BOXFILLCOLORREQUIRED = s.box_fill_required;
  BOXBORDERCOLORREQUIRED = s.box_border_required;
  DISPLAYINDICATOR = s.show_indicator;
  INDICATORCOLOR = s.indicator_color;
  INDICATORCHARACTER = s.indicator_text;
  INDICATOROFFSET = s.indicator_offset;
  // Appended, not assigned: the list is never cleared here, so calling Init again adds these types
  // again.
  for (ControlType t :
       {ControlType::String, ControlType::Image, ControlType::Region, ControlType::Prompt,
        ControlType::Group, ControlType::Option, ControlType::Radio, ControlType::Sheet,
        ControlType::Tab, ControlType::Menu, ControlType::MenuItem, ControlType::Toolbar,
        ControlType::ToolItem, ControlType::Progress, ControlType::Button}) {
    AddExcludedType(t);
  }
}

void FocusHighlightClass::AddExcludedType(ControlType type) { EXCLUDEDCONTROLTYPE.push_back(type); }

// Per-control exclusion, checked in CanHighlight before the type list, so it overrides the type of
// the control.
void FocusHighlightClass::ExcludeControl(int control, bool excluded) {
  if (excluded) {
    excluded_controls_.insert(control);
  } else {
    excluded_controls_.erase(control);
  }
}

bool FocusHighlightClass::keeps_colour(ControlType type) {
  return type == ControlType::List || type == ControlType::DropList;
}

// Reset must come before Highlight: Highlight overwrites SCCOLOR and SCSTYLE, so if the order were
// reversed the previous control would keep the highlight colour.
void FocusHighlightClass::TakeEvent(const ui::Event& event) {
  if (event.code == ui::EventCode::Selected) {
    Reset();
    Highlight(event.control);
  } else if (event.code == ui::EventCode::GainFocus || event.code == ui::EventCode::Sized) {
    // The window came back to the front or changed size: the same control again.
    Refresh();
  }
}

// Resetting first means Highlight saves the control's own colour again, not the highlight colour
// it is showing now.
void FocusHighlightClass::Refresh() {
  Reset();
  Highlight(SCFIELD);
}

// Visibility is checked on every call, so a hidden control loses the highlight on the next
// Selected or Refresh.
bool FocusHighlightClass::CanHighlight(int control) const {
  if (!window_ || !window_->valid(control)) return false;
  if (excluded_controls_.count(control) != 0 || !window_->visible(control)) return false;
  const ControlType type = window_->at(control).type;
  return std::find(EXCLUDEDCONTROLTYPE.begin(), EXCLUDEDCONTROLTYPE.end(), type) ==
         EXCLUDEDCONTROLTYPE.end();
}

void FocusHighlightClass::Highlight(int control) {
  if (!CanHighlight(control)) {
    // Clearing SCFIELD stops the next Reset from restoring a control that was never changed.
    SCFIELD = 0;
    return;
  }
  ui::ControlState& c = window_->at(control);
  SCFIELD = control;
  // Saved before any change. For a list or drop-down list the values are saved but never written
  // back, because Reset returns early for those types.
  SCSTYLE = c.bold ? 1 : 0;
  SCCOLOR = c.background;
  // A drop-down combo is one control here: its colour is its entry part's.
  if (keeps_colour(c.type) || CHANGECOLOR != 1) return;
  if (USEBOLDTEXT == 1) c.bold = true;
  // Required controls take their own colour. With the default settings both colours are 0xC4FFFF,
  // so they look the same.
  c.background = c.required ? BACKGROUNDCOLORREQUIRED : BACKGROUNDCOLOR;
}

void FocusHighlightClass::Reset() {
  // If SCFIELD names a control the window no longer has, this does nothing, and the saved colour
  // is left unused.
  if (SCFIELD == 0 || !window_ || !window_->valid(SCFIELD)) return;
  ui::ControlState& c = window_->at(SCFIELD);
  if (keeps_colour(c.type)) return;
  if (CHANGECOLOR == 1) c.background = SCCOLOR;
  if (USEBOLDTEXT == 1) c.bold = SCSTYLE != 0;
}

}  // namespace tarnuvo::ui_common
