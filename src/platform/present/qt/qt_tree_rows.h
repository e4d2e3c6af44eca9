// A list's tree drawing: a tree row's first cell indented by its level with an expand box before
// it, and every cell's icon. A click on a box is handed to `on_toggle` with the row (0-based).
#pragma once

#include <functional>

#include "platform/ui/view_state.h"

class QTableWidget;
class QTableWidgetItem;

namespace tarnuvo::present::detail {

// Installs the drawing on a list's table (once, when the table is made).
void install_tree_drawing(QTableWidget* table, std::function<void(int row)> on_toggle);

// Puts what the drawing needs of cell `column` of `row` on its item.
void show_tree_cell(QTableWidgetItem* item, const ui::Row& row, size_t column,
                    const ui::Cell& cell);

}  // namespace tarnuvo::present::detail
