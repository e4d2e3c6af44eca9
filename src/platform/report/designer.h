// The report designer: the window "Report Designer - <file>" that RuntimeReport::EDITPAGE runs
// over the report's layout.
//
// The window holds the menus File, Edit and Help, a toolbar of the style's icons, the tree of the
// report dictionary's names (?FIELDS), the canvas of the layout (?CANVAS) and a panel of the
// selected item's options. Everything the user does goes to the DesignModel, which keeps the
// layout, the selection and the undo history; the canvas's shapes are drawn from the model after
// each change.
//
// The canvas's shapes are in hundredths of a millimetre from the top left corner of the page's
// printable area: one "band" shape per band, in layout order, across the printable width and as
// tall as the band shows (text: the band's kind as the layout file names it), then the items at
// their places on the canvas (band top + item y); a field shows its dictionary name, a text its
// caption.
//
// Keys on the canvas: arrows move the selection by the grid, Shift+arrows resize it, Delete
// removes it, Ctrl+Z/Y undo and redo, Ctrl+X/C/V cut, copy and paste. Closing with changes asks
// whether to save them (also when the program ends; Cancel keeps the designer open).
#pragma once

#include <string>
#include <vector>

#include "platform/core/picture.h"
#include "platform/report/design_model.h"
#include "platform/report/display_list.h"
#include "platform/ui/view_state.h"

namespace tarnuvo::report {

class RuntimeReport;

// How tall one line of a font prints, in millimetres: the canvas shows a grown item as tall as
// one printed line of it.
double designer_line_height(const FontSpec& f);

// The canvas's shapes of a design.
std::vector<ui::Shape> design_shapes(const DesignModel& model);

// What the field tree shows of a dictionary entry: its text, or its name when the text is empty.
std::string dictionary_row_text(const DictionaryEntry& e);

// What a name shows in the designer's preview: today for a date picture, a number for a numeric
// one, else the entry's text (or name).
Value sample_value(const DictionaryEntry& e);

// The pages of the designer's preview: the layout over three sample lines, each name of the
// dictionary bound to its sample_value.
Document sample_pages(const Layout& layout, const std::string& level_string);

// The window "Report Properties" over the design's name, type, filter and order. True when the
// user accepted the values (in `p`).
bool edit_report_properties(ReportProperties& p);

// Runs the designer over report.REPORT until the user closes it; answers whether the layout was
// saved at least once (REPORT then holds what was saved).
bool run_designer(RuntimeReport& report);

}  // namespace tarnuvo::report
