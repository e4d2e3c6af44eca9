// The desktop's read-only rich text: a formatted document the user reads, selects and copies.
#pragma once

#include <QWidget>

#include "platform/ui/view_state.h"

namespace tarnuvo::present::detail {

// A read-only text browser: selectable by mouse and keyboard, copyable, links not followed.
QWidget* make_rich_text(QWidget* parent);

// Shows the control's formatted content (its HTML; its plain text when it has none), replaced
// only when it changed so the reader's place and selection stay.
void show_rich_text(QWidget* widget, const ui::ControlState& c);

}  // namespace tarnuvo::present::detail
