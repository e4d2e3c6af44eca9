// Lists: a page of rows the runtime serves, shown in a table without scroll bars of its own; the
// bar beside it shows where the page lies in the whole (0..100). Keys, the wheel, clicks, header
// clicks and the right button go to the runtime, which serves the next page.
#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/picture.h"
#include "platform/present/qt/controls/control_kinds.h"
#include "platform/present/qt/qt_canvas.h"
#include "platform/present/qt/qt_keys.h"
#include "platform/present/qt/qt_metrics.h"
#include "platform/present/qt/qt_tree_rows.h"
#include "platform/ui/events.h"

namespace tarnuvo::present::detail {
namespace {

// The header's sort mark on the column the list is ordered by; none when it is in key order.
void show_sort(QTableWidget* table, const ui::ControlState& c) {
  QHeaderView* header = table->horizontalHeader();
  bool on = c.sort_column >= 1 && c.sort_column <= table->columnCount();
  header->setSortIndicatorShown(on);
  header->setSortIndicator(on ? c.sort_column - 1 : -1,
                           c.sort_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// A list's table. It asks for the height of its page of one-line rows and the width of its
// columns (the window opens that big when the frame has room), and makes do with a few rows when
// the window is short: the window's other controls show first. Neither changes when the rows
// grow to several lines, so the controls around the list never move; the list shows what fits.
// Its columns share the room it has so that their cells show whole where they can (fit()).
class ListTable : public QTableWidget {
 public:
  ListTable(QWidget* parent, int page_rows) : QTableWidget(parent), page_rows_(page_rows) {}
  QSize sizeHint() const override {
    int wide = wide_;
    if (wide == 0 && !declared_.empty()) {
      wide = 2 * frameWidth();
      for (int w : declared_) wide += w;
    }
    return QSize(wide > 0 ? wide : QTableWidget::sizeHint().width(), height_for(page_rows_));
  }
  QSize minimumSizeHint() const override {
    return QSize(QTableWidget::minimumSizeHint().width(), height_for(std::min(page_rows_, 3)));
  }
  // The columns' declared widths in pixels, and the least each header needs, as the columns
  // are made.
  void declare(std::vector<int> px, std::vector<int> least) {
    declared_ = std::move(px);
    least_ = std::move(least);
    sized_.assign(declared_.size(), false);
    fit();
  }
  // The user dragged column k to the size it has now: it keeps it.
  void sized_by_user(int k) {
    if (k < 0 || k >= static_cast<int>(declared_.size())) return;
    const auto i = static_cast<size_t>(k);
    declared_[i] = horizontalHeader()->sectionSize(k);
    least_[i] = std::min(least_[i], declared_[i]);
    sized_[i] = true;
  }
  // The page's cells changed. The first page the list gets before it shows sets the width it
  // asks for: its columns whole, when the frame has room (later pages change nothing around it).
  void cells_changed() {
    if (!asked_ && rowCount() > 0) {
      asked_ = true;
      int total = 2 * frameWidth();
      for (int k = 0; k < columnCount(); ++k) total += need(k);
      wide_ = total;
      updateGeometry();
    }
    fit();
  }

 protected:
  void showEvent(QShowEvent* e) override {
    asked_ = true;  // shown: the width it asks for stays
    QTableWidget::showEvent(e);
  }
  void resizeEvent(QResizeEvent* e) override {
    QTableWidget::resizeEvent(e);
    fit();
  }

 private:
  int height_for(int rows) const {
    const int line = fontMetrics().height() + 6;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int header = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
    return header + rows * line + 2 * frameWidth() + bar + 2;
  }
  // What column k needs to show its cells and header whole (within reason); a column the user
  // sized keeps its size.
  int content(int k) const {
    const auto i = static_cast<size_t>(k);
    if (sized_[i]) return declared_[i];
    const int most = 50 * detail::average_letter_width(fontMetrics());
    return std::max(least_[i], std::min(sizeHintForColumn(k), most));
  }
  int need(int k) const { return std::max(declared_[static_cast<size_t>(k)], content(k)); }
  // The columns' widths in the room the list has: each at its declared width or wider to show
  // its cells whole, when there is room for that; else those with room to spare give it to
  // those that cut their cells, down to their own cells' width; else the declared widths, with
  // what room is left going to the first columns that cut their cells.
  void fit() {
    const int n = columnCount();
    // One column only stretches: no width to set, and its cells need not be measured (that
    // measure lays out the text of every row, on every page the list turns).
    if (n <= 1 || static_cast<int>(declared_.size()) != n) return;
    const int room = viewport()->width();
    std::vector<int> widths(declared_), cells(declared_.size());
    int grown = 0, tight = 0, spare = room;
    for (int k = 0; k < n; ++k) {
      const auto i = static_cast<size_t>(k);
      cells[i] = content(k);
      grown += std::max(declared_[i], cells[i]);
      tight += cells[i];
      spare -= declared_[i];
    }
    for (size_t i = 0; i < widths.size(); ++i) {
      const int need = std::max(declared_[i], cells[i]);
      if (grown <= room) {
        widths[i] = need;
      } else if (tight <= room) {
        widths[i] = cells[i];
      } else {
        const int grow = std::clamp(need - declared_[i], 0, std::max(0, spare));
        widths[i] += grow;
        spare -= grow;
      }
    }
    if (grown > room && tight <= room) {
      // What is left goes back to the narrowed columns, left to right.
      spare = room - tight;
      for (int k = 0; k < n && spare > 0; ++k) {
        const auto i = static_cast<size_t>(k);
        const int back = std::min(spare, std::max(0, declared_[i] - widths[i]));
        widths[i] += back;
        spare -= back;
      }
    }
    // The last column stretches over what is left.
    for (int k = 0; k + 1 < n; ++k) {
      const int w = widths[static_cast<size_t>(k)];
      if (columnWidth(k) != w) setColumnWidth(k, w);
    }
  }
  int page_rows_;
  std::vector<int> declared_, least_;  // widths in pixels: declared, the header's
  std::vector<bool> sized_;
  bool asked_ = false;
  int wide_ = 0;
};

QTableWidget* make_table(QWidget* box, const ui::ControlState& c) {
  auto* table = new ListTable(box, c.lines > 0 ? c.lines : 10);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table->verticalHeader()->hide();
  // Rows as tall as their text, not the style's roomy default.
  int line = table->fontMetrics().height() + 6;
  table->verticalHeader()->setMinimumSectionSize(line);
  table->verticalHeader()->setDefaultSectionSize(line);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  return table;
}

// Clicks on rows and on the header, the right button.
void wire_clicks(Host host, ui::WindowId window, int id, QTableWidget* table) {
  QObject::connect(table, &QTableWidget::cellClicked, table, [host, window, id](int r, int) {
    host.act(window, id, ui::ActionKind::Pick, {}, r + 1);
  });
  install_tree_drawing(table, [host, window, id](int r) {
    host.act(window, id, ui::ActionKind::Toggle, {}, r + 1);
  });
  QObject::connect(table, &QTableWidget::cellDoubleClicked, table, [host, window, id](int r, int) {
    host.act(window, id, ui::ActionKind::Open, {}, r + 1);
  });
  QObject::connect(table->horizontalHeader(), &QHeaderView::sectionClicked, table,
                   [host, window, id, table](int column) {
                     host.act(window, id, ui::ActionKind::HeaderClick, {}, column + 1);
                     // Qt turned the sort mark already; it shows the runtime's order only.
                     if (const View* v = host.view(window)) {
                       show_sort(table, v->state.controls[static_cast<size_t>(id - 1)]);
                     }
                   });
  QObject::connect(table, &QTableWidget::customContextMenuRequested, table,
                   [host, window, id, table](const QPoint& at) {
                     int r = table->rowAt(at.y());
                     host.act(window, id, ui::ActionKind::RightClick, {}, r < 0 ? 0 : r + 1);
                   });
}

// A tree list's row dragged past the drag distance goes as a QDrag, for a canvas of the same
// window to take (the canvas sends the drop); a plain list's rows stay where they are.
void wire_row_drag(Host host, ui::WindowId window, int id, QTableWidget* table) {
  auto pressed = std::make_shared<QPoint>(-1, -1);
  new EventWatch(table->viewport(), [host, window, id, table, pressed](QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      *pressed = m->button() == Qt::LeftButton ? m->position().toPoint() : QPoint(-1, -1);
      return false;
    }
    if (e->type() != QEvent::MouseMove || pressed->x() < 0) return false;
    auto* m = static_cast<QMouseEvent*>(e);
    if (!(m->buttons() & Qt::LeftButton) ||
        (m->position().toPoint() - *pressed).manhattanLength() < QApplication::startDragDistance())
      return false;
    const int row = table->rowAt(pressed->y());
    *pressed = QPoint(-1, -1);
    const View* v = host.view(window);
    if (!v || row < 0) return false;
    const ui::ControlState& c = v->state.controls[static_cast<size_t>(id - 1)];
    const bool tree = std::any_of(c.rows.begin(), c.rows.end(), [](const ui::Row& r) {
      return r.level > 0 || r.state != ui::RowState::Leaf;
    });
    if (!tree) return false;
    auto* drag = new QDrag(table);
    drag->setMimeData(list_row_data(window, id, row + 1));
    drag->exec(Qt::CopyAction);
    return true;
  });
}

// Column sizing: what the user's drag on the header changed goes to the runtime (in dialog
// units), once, when the mouse is let go; sizes the presenter sets itself are not reported.
void wire_column_sizing(Host host, ui::WindowId window, int id, QTableWidget* table) {
  auto before = std::make_shared<std::vector<int>>();
  QHeaderView* header = table->horizontalHeader();
  new EventWatch(header->viewport(), [host, window, id, table, header, before](QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
      before->clear();
      for (int k = 0; k < header->count(); ++k) before->push_back(header->sectionSize(k));
    } else if (e->type() == QEvent::MouseButtonRelease && !before->empty()) {
      const int average = detail::average_letter_width(table->fontMetrics());
      const int last = header->count() - 1;
      for (int k = 0; k < header->count() && k < static_cast<int>(before->size()); ++k) {
        if (k == last && header->stretchLastSection()) continue;  // it follows the window
        int px = header->sectionSize(k);
        if (px == (*before)[static_cast<size_t>(k)]) continue;
        int units = std::max(1, (px - average) * 4 / average);
        static_cast<ListTable*>(table)->sized_by_user(k);
        host.act(window, id, ui::ActionKind::ColumnWidth, {}, k + 1, units);
      }
      before->clear();
    }
    return false;
  });
}

// A cell its column cuts shows its whole text as the pointer rests on it.
void wire_tooltips(QTableWidget* table) {
  new EventWatch(table->viewport(), [table](QEvent* e) {
    if (e->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(e);
    QTableWidgetItem* item = table->itemAt(help->pos());
    const QModelIndex index = item ? table->indexFromItem(item) : QModelIndex();
    const QRect cell = item ? table->visualItemRect(item) : QRect();
    if (!item || item->text().isEmpty() || table->sizeHintForIndex(index).width() <= cell.width()) {
      return false;  // the list's own tooltip, if any
    }
    QToolTip::showText(help->globalPos(), item->text(), table->viewport(), cell);
    return true;
  });
}

// The bar's steps are the list's scrolling keys; a drag to an end is Home or End.
int bar_key(QScrollBar* bar, int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      return ui::key::Up;
    case QAbstractSlider::SliderSingleStepAdd:
      return ui::key::Down;
    case QAbstractSlider::SliderPageStepSub:
      return ui::key::PgUp;
    case QAbstractSlider::SliderPageStepAdd:
      return ui::key::PgDn;
    case QAbstractSlider::SliderToMinimum:
      return ui::key::Home;
    case QAbstractSlider::SliderToMaximum:
      return ui::key::End;
    case QAbstractSlider::SliderMove:
      if (bar->sliderPosition() <= bar->minimum()) return ui::key::Home;
      if (bar->sliderPosition() >= bar->maximum()) return ui::key::End;
      return 0;
    default:
      return 0;
  }
}

// The bar, keys and the wheel move the runtime's page, not Qt's selection.
void wire_scrolling(Host host, ui::WindowId window, int id, QTableWidget* table, QScrollBar* bar) {
  QObject::connect(bar, &QScrollBar::actionTriggered, bar, [host, window, id, bar](int a) {
    if (int key = bar_key(bar, a)) host.act(window, id, ui::ActionKind::Key, {}, 0, key);
  });
  new EventWatch(table, [host, window, id](QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) return false;
    RuntimeKey key = runtime_key(k->key(), k->modifiers(), k->text().toStdString());
    if (key.code == 0) return false;
    host.act(window, id, ui::ActionKind::Key, key.text, 0, key.code);
    return true;
  });
  new EventWatch(table->viewport(), [host, window, id](QEvent* e) {
    if (e->type() != QEvent::Wheel) return false;
    int notches = static_cast<QWheelEvent*>(e)->angleDelta().y() / 120;
    if (notches != 0) host.act(window, id, ui::ActionKind::Wheel, {}, notches);
    return true;
  });
}

// The widest text a date or time column's picture shows (0 for other pictures): such a column
// is never narrower, whatever width it declares.
int picture_width(const QFontMetrics& fm, const std::string& text) {
  std::optional<Picture> picture = Picture::parse(text);
  if (!picture) return 0;
  std::vector<Value> samples;
  if (picture->kind() == Picture::Kind::Date) {
    for (int month = 1; month <= 12; ++month) samples.emplace_back(day_number(2028, month, 28));
  } else if (picture->kind() == Picture::Kind::Time) {
    samples.emplace_back(time_number(23, 58, 58, 88));
  }
  int widest = 0;
  for (const Value& v : samples) {
    widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(format(*picture, v))));
  }
  return widest;
}

// Headers, alignments and widths, when the columns change. Widths are in dialog units, a
// quarter of an average character; a column is never narrower than its header.
void show_columns(QTableWidget* table, const ui::ControlState& c) {
  if (table->columnCount() == static_cast<int>(c.columns.size())) return;
  table->setColumnCount(static_cast<int>(c.columns.size()));
  QStringList headers;
  for (const ui::Column& col : c.columns) headers << qs(col.header);
  table->setHorizontalHeaderLabels(headers);
  const QFontMetrics fm = table->fontMetrics();
  const int average = detail::average_letter_width(fm);
  // The header as its view draws it, with room for the order's arrow.
  QHeaderView* heads = table->horizontalHeader();
  const bool arrow = heads->isSortIndicatorShown();
  heads->setSortIndicatorShown(true);
  int total = 0;
  std::vector<int> declared, least;
  for (size_t k = 0; k < c.columns.size(); ++k) {
    QTableWidgetItem* head = table->horizontalHeaderItem(static_cast<int>(k));
    head->setTextAlignment(align_of(c.columns[k].align) | Qt::AlignVCenter);  // over its text
    head->setData(Qt::UserRole, qs(c.columns[k].picture));  // what the column shows
    int header = std::max(fm.horizontalAdvance(qs(c.columns[k].header)) + 2 * average,
                          heads->sectionSizeHint(static_cast<int>(k)));
    int px = c.columns[k].width > 0 ? c.columns[k].width * average / 4 + average : 12 * average;
    const int shown = std::max(header, picture_width(fm, c.columns[k].picture) + average);
    px = std::max(px, shown);
    table->setColumnWidth(static_cast<int>(k), px);
    declared.push_back(px);
    least.push_back(shown);
    total += px;
  }
  heads->setSortIndicatorShown(arrow);
  table->horizontalHeader()->setStretchLastSection(true);
  // A list whose columns have no header text shows no empty header bar.
  const bool titled = std::any_of(c.columns.begin(), c.columns.end(),
                                  [](const ui::Column& col) { return !col.header.empty(); });
  heads->setVisible(titled);
  static_cast<ListTable*>(table)->declare(std::move(declared), std::move(least));
  // The window opens wide enough for its columns (within reason).
  table->setMinimumWidth(std::min(total + 2 * table->frameWidth(), 100 * average));
}

// The page's cells. Items are kept and only what differs is set: a page turn redraws, nothing
// more.
void show_cells(QTableWidget* table, const ui::ControlState& c) {
  table->setRowCount(static_cast<int>(c.rows.size()));
  for (size_t r = 0; r < c.rows.size(); ++r) {
    for (size_t k = 0; k < c.rows[r].cells.size() && k < c.columns.size(); ++k) {
      const ui::Cell& cell = c.rows[r].cells[k];
      QTableWidgetItem* item = table->item(static_cast<int>(r), static_cast<int>(k));
      if (!item) {
        item = new QTableWidgetItem;
        table->setItem(static_cast<int>(r), static_cast<int>(k), item);
      }
      QString cell_text = qs(cell.text);
      cell_text.remove('\r');  // "\r\n" or "\n" breaks a cell into lines
      if (item->text() != cell_text) item->setText(cell_text);
      item->setTextAlignment(align_of(c.columns[k].align) | Qt::AlignVCenter);
      QBrush fore = cell.color == ui::kDefaultColor ? QBrush() : QBrush(color_of(cell.color));
      QBrush back =
          cell.background == ui::kDefaultColor ? QBrush() : QBrush(color_of(cell.background));
      if (item->foreground() != fore) item->setForeground(fore);
      if (item->background() != back) item->setBackground(back);
      show_tree_cell(item, c.rows[r], k, cell);
    }
  }
}

// Every row of the page as tall as its tallest cell's lines (the list keeps its size).
void show_row_heights(QTableWidget* table, const ui::ControlState& c) {
  int lines = 1;
  for (const ui::Row& row : c.rows) {
    for (const ui::Cell& cell : row.cells) {
      lines = std::max(lines,
                       1 + static_cast<int>(std::count(cell.text.begin(), cell.text.end(), '\n')));
    }
  }
  const int one = table->fontMetrics().height() + 6;
  const int height = one + (lines - 1) * table->fontMetrics().lineSpacing();
  if (table->verticalHeader()->defaultSectionSize() != height) {
    table->verticalHeader()->setDefaultSectionSize(height);
  }
  for (int r = 0; r < table->rowCount(); ++r) {
    if (table->rowHeight(r) != height) table->setRowHeight(r, height);
  }
}

}  // namespace

QWidget* make_list(Making& m) {
  const ui::WindowId window = m.window();
  const int id = m.c.id;
  auto* box = new QWidget(m.parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QTableWidget* table = make_table(box, m.c);
  auto* bar = new QScrollBar(Qt::Vertical, box);
  bar->setRange(0, 100);
  bar->setPageStep(10);
  row->addWidget(table, 1);
  row->addWidget(bar);
  m.slot() = table;
  m.view.bars[id] = bar;
  wire_clicks(m.host, window, id, table);
  wire_row_drag(m.host, window, id, table);
  wire_column_sizing(m.host, window, id, table);
  wire_tooltips(table);
  wire_scrolling(m.host, window, id, table, bar);
  m.host.watch_focus(table, window, id);
  m.form.list(box);
  return nullptr;
}

void show_list(View& v, const ui::ControlState& c) {
  QWidget* w = show_common(v, c);
  if (!w) return;
  auto* table = static_cast<QTableWidget*>(w);
  QSignalBlocker block(table);
  show_columns(table, c);
  show_sort(table, c);
  show_cells(table, c);
  show_row_heights(table, c);
  static_cast<ListTable*>(table)->cells_changed();
  if (c.choice >= 1) {
    table->selectRow(c.choice - 1);
    // Rows taller than the list has room for: the highlighted one still shows.
    if (QTableWidgetItem* item = table->item(c.choice - 1, 0)) table->scrollToItem(item);
  } else {
    table->clearSelection();
  }
  if (QScrollBar* bar = v.bars[c.id]) {
    QSignalBlocker block_bar(bar);
    bar->setValue(c.scroll);
    bar->setVisible(!c.hidden);
    bar->setEnabled(!c.disabled);
  }
}

}  // namespace tarnuvo::present::detail
