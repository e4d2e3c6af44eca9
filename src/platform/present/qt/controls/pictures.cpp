// Pictures and click regions (qt_picture.h draws them).
#include <QGridLayout>
#include <QTableWidget>

#include "platform/present/qt/controls/control_kinds.h"
#include "platform/present/qt/qt_picture.h"

namespace tarnuvo::present::detail {
namespace {

constexpr int kPictureStretch = 1;

// A picture takes the window's spare height from the first time it has something to show (a
// viewer gets its picture after the window opened) and keeps it: an empty picture control takes
// none, and choosing a record without a picture moves nothing around it. The lists beside it
// keep their page of rows (a stretching row would ask only for its least) and the picture takes
// what is left.
void grow_once_shown(QWidget* w, const ui::ControlState& c) {
  if (c.image.empty() && c.icon.empty()) return;
  auto* grid =
      qobject_cast<QGridLayout*>(w->parentWidget() ? w->parentWidget()->layout() : nullptr);
  const int at = grid ? grid->indexOf(w) : -1;
  if (at < 0) return;
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(at, &row, &column, &rows, &columns);
  if (grid->rowStretch(row) != 0) return;
  grid->setRowStretch(row, kPictureStretch);
  for (int i = 0; i < grid->count(); ++i) {
    QWidget* box = grid->itemAt(i)->widget();  // a list: its table beside its scroll bar
    if (!box || !box->findChild<QTableWidget*>(QString(), Qt::FindDirectChildrenOnly)) continue;
    int list_row = 0, list_column = 0, list_rows = 0, list_columns = 0;
    grid->getItemPosition(i, &list_row, &list_column, &list_rows, &list_columns);
    grid->setRowStretch(list_row, 0);
  }
  // The empty row that took the spare height while nothing grew now takes none of it.
  for (int below = row + 1; below < grid->rowCount(); ++below) {
    bool empty = true;
    for (int col = 0; col < grid->columnCount() && empty; ++col)
      empty = grid->itemAtPosition(below, col) == nullptr;
    if (empty) grid->setRowStretch(below, 0);
  }
}

}  // namespace

QWidget* make_image(Making& m) { return new PictureBox(m.parent); }

QWidget* make_region(Making& m) {
  return new PictureBox(m.parent, [host = m.host, window = m.window(), id = m.c.id] {
    host.act(window, id, ui::ActionKind::Press);
  });
}

void show_picture(View& v, const ui::ControlState& c) {
  QWidget* w = show_common(v, c);
  if (!w) return;
  // With nothing to show (no picture, no text: a viewer's other control) it takes no room.
  if (c.image.empty() && c.icon.empty() && c.text.empty()) w->setVisible(false);
  static_cast<PictureBox*>(w)->show_state(c);
  grow_once_shown(w, c);
}

}  // namespace tarnuvo::present::detail
