// The print preview: a window that shows the produced pages of a print one at a time as page
// images, with page navigation, zoom, Print and Close.
//
// Only the page shown is drawn (at the zoom chosen), so a long report opens at once. The page
// image goes to the window's model as PNG bytes of an image control, like any other picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/report/display_list.h"

namespace tarnuvo::report {

// The zoom steps the preview offers, in order; the first fits the page to the window.
const std::vector<std::string>& preview_zooms();
// The percentage of a zoom step (100 for "Fit width", which the presenter then scales); 0 for
// a text that is not a step.
int preview_zoom_percent(std::string_view zoom);

// Page `index` (0-based) of `doc` drawn at `percent` of its size on a 96 dpi screen, as PNG
// bytes; empty when the page does not exist.
std::string page_png(const Document& doc, size_t index, int percent);

// Shows the window "Print Preview" over the calling thread's windows and runs its loop. True
// only when the user pressed Print; Close, Esc and the close box answer false. Runs on a
// procedure thread.
bool Print_Preview(const Document& pages);

}  // namespace tarnuvo::report
