/*
 * Draws tree rows inside a QTableWidget through an item delegate. show_tree_cell stores a first
 * cell's level and row state in custom item roles, along with each cell's icon file. TreeDelegate
 * reads those roles to indent the cell, draw an expand box, widen the size hint and turn a left
 * press on the box into on_toggle(row). A cell without the level role is drawn and handled as the
 * default delegate does. install_tree_drawing must replace the table's delegate before any of this
 * takes effect.
 */
#include "platform/present/qt/qt_tree_rows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "platform/present/qt/qt_presenter_parts.h"

namespace tarnuvo::present::detail {
namespace {

// Roles past Qt::UserRole hold the level, the RowState as an int, and the icon file last shown,
// which lets show_tree_cell skip unchanged icons.
constexpr int kLevelRole = Qt::UserRole + 40;
constexpr int kStateRole = Qt::UserRole + 41;
constexpr int kIconFileRole = Qt::UserRole + 42;

// Indent of one level and the side of the expand box, from the table's font.
int indent_of(const QWidget* w) { return w->fontMetrics().averageCharWidth() * 2 + 4; }
// For example, an average character width of 7 gives an indent of 18 per level, and a font height
// of 16 gives a box of max(9, 9) = 9.
int box_side(const QWidget* w) { return std::max(9, w->fontMetrics().height() / 2 + 1); }

// Where the box of a tree cell lies, and the cell's room after it.
QRect box_rect(const QRect& cell, int level, const QWidget* w) {
  const int side = box_side(w);
  // The box starts 2 past the cell's left, plus one indent per level, and is centred vertically.
  // At level 2 with an indent of 18, it starts 38 into the cell.
  const int x = cell.left() + 2 + level * indent_of(w);
  return QRect(x, cell.center().y() - side / 2, side, side);
}

class TreeDelegate : public QStyledItemDelegate {
 public:
  TreeDelegate(QTableWidget* table, std::function<void(int)> on_toggle)
      : QStyledItemDelegate(table), table_(table), on_toggle_(std::move(on_toggle)) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QVariant level = index.data(kLevelRole);
    if (!level.isValid()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The selection and background across the whole cell, then the box, then the content.
    QStyleOptionViewItem whole = option;
    // The background is drawn first with the text and icon cleared, so the selection colour fills
    // the whole cell, indent included.
    initStyleOption(&whole, index);
    whole.text.clear();
    whole.icon = QIcon();
    QStyle* style = table_->style();
    style->drawControl(QStyle::CE_ItemViewItem, &whole, painter, table_);

    const QRect box = box_rect(option.rect, level.toInt(), table_);
    const auto state = static_cast<ui::RowState>(index.data(kStateRole).toInt());
    // A leaf gets no box, but its content still starts after the box's place, so it lines up with
    // sibling rows that have one.
    if (state != ui::RowState::Leaf) {
      painter->save();
      const QColor pen = option.state & QStyle::State_Selected
                             ? option.palette.color(QPalette::HighlightedText)
                             : option.palette.color(QPalette::Text);
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(box.adjusted(0, 0, -1, -1));
      const int mid_y = box.top() + box.height() / 2;
      const int mid_x = box.left() + box.width() / 2;
      // The bar across is always drawn; the upright bar is added only for Closed, giving a minus
      // for open rows and a plus for closed ones.
      painter->drawLine(box.left() + 2, mid_y, box.right() - 2, mid_y);
      if (state == ui::RowState::Closed)
        painter->drawLine(mid_x, box.top() + 2, mid_x, box.bottom() - 2);
      painter->restore();
    }
    QStyleOptionViewItem rest = option;
    // Content is drawn from 4 past the box. The focus flag is cleared so this second paint draws
    // no focus frame of its own.
    rest.rect.setLeft(box.right() + 4);
    rest.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, rest, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    const QVariant level = index.data(kLevelRole);
    // The hint grows by the indent, the box and 6 of spacing, so indented text is not cut off; for
    // example, level 2 with an indent of 18 and a box of 9 adds 51.
    if (level.isValid()) s.rwidth() += (level.toInt() * indent_of(table_)) + box_side(table_) + 6;
    return s;
  }

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    const QVariant level = index.data(kLevelRole);
    if (level.isValid() && event->type() == QEvent::MouseButtonPress &&
        static_cast<ui::RowState>(index.data(kStateRole).toInt()) != ui::RowState::Leaf) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The box is made 2 larger on each side for hitting. A left press inside it calls on_toggle
      // and is reported as handled; any other event goes to the base delegate.
      if (mouse->button() == Qt::LeftButton && box_rect(option.rect, level.toInt(), table_)
                                                   .adjusted(-2, -2, 2, 2)
                                                   .contains(mouse->position().toPoint())) {
        on_toggle_(index.row());
        return true;
      }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  }

 private:
  QTableWidget* table_;
  std::function<void(int)> on_toggle_;
};

}  // namespace

void install_tree_drawing(QTableWidget* table, std::function<void(int row)> on_toggle) {
  table->setItemDelegate(new TreeDelegate(table, std::move(on_toggle)));
}

void show_tree_cell(QTableWidgetItem* item, const ui::Row& row, size_t column,
                    const ui::Cell& cell) {
  // A tree row's first cell carries its level; every other cell draws as in any list.
  const bool tree = column == 0 && (row.level > 0 || row.state != ui::RowState::Leaf);
  const QVariant level = tree ? QVariant(row.level) : QVariant();
  // Data is set only when it differs, so an unchanged row causes no change notification and no
  // repaint.
  if (item->data(kLevelRole) != level) item->setData(kLevelRole, level);
  const QVariant state = tree ? QVariant(static_cast<int>(row.state)) : QVariant();
  if (item->data(kStateRole) != state) item->setData(kStateRole, state);
  const QString file = qs(cell.icon);
  // The icon is looked up again only when its file name changes; an empty name clears it.
  if (item->data(kIconFileRole).toString() != file) {
    item->setData(kIconFileRole, file);
    item->setIcon(file.isEmpty() ? QIcon() : icon(cell.icon));
  }
}

}  // namespace tarnuvo::present::detail
