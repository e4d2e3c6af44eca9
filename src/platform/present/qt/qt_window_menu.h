// The open windows at the end of the frame's Window menu: one item per MDI child, titled as the
// child, the one in front checked; choosing one brings it in front (the area's activation rules
// apply: a window under its thread's form brings that form).
#pragma once

class QMdiArea;
class QMenu;

namespace tarnuvo::present::detail {

// Lists the windows in `menu` each time it opens, after its own items.
void list_open_windows(QMenu* menu, QMdiArea* area);

}  // namespace tarnuvo::present::detail
