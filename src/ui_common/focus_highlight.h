// The focus highlight every window shares: the control that has the focus takes a background
// colour (and, when asked, bold text) of its own while it keeps the focus, and gets its own look
// back when the focus leaves it.
//
// It works on the window model, so every presenter shows it. The window manager's extension
// (window_behaviours.h) gives each window one object: Init as the last step of the window's
// initialisation, then every event to TakeEvent before anything else.
//
// Everything belongs to the window's thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace tarnuvo::ui_common {

// The settings Init takes; the defaults are those every window of the system passes.
struct FocusHighlightSettings {
  uint8_t change_color = 1;
  int32_t color = 0xC4FFFF;  // light yellow, 00BBGGRR
  uint8_t bold = 0;
  int16_t indicator_offset = 8;
  int32_t indicator_color = 0x808080;
  uint8_t show_indicator = 0;
  int32_t box_border_required = 0;
  int32_t box_fill_required = 0xFFFF;
  int16_t box_size = 2;
  int32_t box_border = 0;
  int32_t box_fill = 0xFFFF;
  uint8_t show_box = 0;
  int32_t color_required = 0xC4FFFF;
  std::string indicator_text = "\u00BB";  // »
};

class FocusHighlightClass {
 public:
  // Construct: an empty list of excluded types.
  FocusHighlightClass() = default;
  virtual ~FocusHighlightClass() = default;
  FocusHighlightClass(const FocusHighlightClass&) = delete;
  FocusHighlightClass& operator=(const FocusHighlightClass&) = delete;

  // Stores the settings for `window` (which must outlive this object or the next Init), keeps
  // EXCLUDEDROPLIST at 0 and appends the control types that are never highlighted: every type
  // that is not an input (buttons, prompts, strings, groups, sheets, tabs, options, radios,
  // images, regions, menus and their items, toolbars and their items, progress bars).
  virtual void Init(ui::Window& window, const FocusHighlightSettings& settings = {});
  // Selected (the focus came to a control): the previous control gets its own look back, then
  // the new one is highlighted. GainFocus and Sized (the window is back in front, or was
  // maximised or restored): the highlighted control is highlighted again.
  virtual void TakeEvent(const ui::Event& event);
  // Gives the highlighted control back its colour (and style when bold is on). Lists and
  // drop-down lists were never coloured and are left alone. SCFIELD keeps its value.
  virtual void Reset();
  // Highlights `control` when CanHighlight says so; otherwise SCFIELD becomes 0.
  virtual void Highlight(int control);
  // False for no control, a control excluded with ExcludeControl, one that does not show, and one
  // whose type is excluded.
  virtual bool CanHighlight(int control) const;
  // Reset, then Highlight of SCFIELD again: for when the window was redrawn by other means.
  void Refresh();

  void AddExcludedType(ui::ControlType type);
  // A control that is never highlighted, whatever its type.
  void ExcludeControl(int control, bool excluded = true);

  // --- Settings (Init) -----------------------------------------------------------------------
  uint8_t CHANGECOLOR = 0;
  int32_t BACKGROUNDCOLOR = 0;
  uint8_t USEBOLDTEXT = 0;
  uint8_t EXCLUDEDROPLIST = 0;
  int32_t BACKGROUNDCOLORREQUIRED = 0;
  // A box and an indicator are settings only: the window model has no drawing surface, and no
  // window of the system switches them on.
  uint8_t DISPLAYBOX = 0;
  int32_t BOXFILLCOLOR = 0;
  int32_t BOXBORDERCOLOR = 0;
  int16_t BOXSIZE = 0;
  int32_t BOXFILLCOLORREQUIRED = 0;
  int32_t BOXBORDERCOLORREQUIRED = 0;
  uint8_t DISPLAYINDICATOR = 0;
  int32_t INDICATORCOLOR = 0;
  std::string INDICATORCHARACTER;
  int16_t INDICATOROFFSET = 0;

  // --- State ---------------------------------------------------------------------------------
  int32_t SCFIELD = 0;                  // the control highlighted now, 0 none
  int32_t SCCOLOR = ui::kDefaultColor;  // its background before it was highlighted
  int32_t SCSTYLE = 0;                  // its bold flag before it was highlighted
  std::vector<ui::ControlType> EXCLUDEDCONTROLTYPE;

 private:
  // Types that take the focus but never change colour.
  static bool keeps_colour(ui::ControlType type);

  ui::Window* window_ = nullptr;
  std::set<int> excluded_controls_;
};

}  // namespace tarnuvo::ui_common
