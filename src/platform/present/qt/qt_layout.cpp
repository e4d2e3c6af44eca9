// Windows as widgets: the layout made from a window's declaration, the model's state shown in
// each widget, and the user's actions on them sent back.
#include <algorithm>
#include <cstdlib>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QHeaderView>
#include <QMainWindow>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QAbstractItemView>
#include <QStyle>
#include <QToolBar>
#include <QWheelEvent>

#include "platform/present/qt/qt_keys.h"
#include "platform/present/qt/qt_picture.h"
#include "platform/present/qt/qt_metrics.h"
#include "platform/present/qt/qt_presenter_parts.h"
#include "platform/present/qt/qt_rich_text.h"
#include "platform/present/qt/qt_tree_rows.h"
#include "platform/core/picture.h"
#include "platform/ui/events.h"

namespace tarnuvo::present {
namespace {

using detail::color_of;
using detail::EventWatch;
using detail::qs;
using detail::takes_focus;

bool takes_text(ui::ControlType t) {
  using T = ui::ControlType;
  return t == T::Entry || t == T::Spin || t == T::Text || t == T::DropCombo;
}

Qt::Alignment align_of(ui::Align a) {
  return a == ui::Align::Right    ? Qt::AlignRight
         : a == ui::Align::Center ? Qt::AlignHCenter
                                  : Qt::AlignLeft;
}

// Entries the user must fill get a light tint; an entry whose text could not be read back is
// shown in red until it is corrected. A colour the window sets itself wins over the tint.
void mark_state(QPalette& palette, const ui::ControlState& c) {
  if (c.flagged) {
    palette.setColor(QPalette::Base, QColor(0xff, 0xd8, 0xd8));
    palette.setColor(QPalette::Text, QColor(0x9c, 0x00, 0x06));
  } else if (c.required && c.background == ui::kDefaultColor) {
    palette.setColor(QPalette::Base, QColor(0xee, 0xf3, 0xff));
  }
}

// The header's sort mark on the column the list is ordered by; none when it is in key order.
void show_sort(QTableWidget* table, const ui::ControlState& c) {
  QHeaderView* header = table->horizontalHeader();
  bool on = c.sort_column >= 1 && c.sort_column <= table->columnCount();
  header->setSortIndicatorShown(on);
  header->setSortIndicator(on ? c.sort_column - 1 : -1,
                           c.sort_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// The list's height for its page of rows, each `row` pixels high.
void fit_rows(QTableWidget* table, int row) {
  int rows = table->property("page_rows").toInt();
  int bar = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
  table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() + rows * row +
                          2 * table->frameWidth() + bar + 2);
}

// How many characters an input's picture shows ("@n$-14.2" 14, "@s34" 34, a date 10); 0 when
// the picture does not say.
int picture_chars(const std::string& text) {
  std::optional<Picture> p = Picture::parse(text);
  if (!p) return 0;
  switch (p->kind()) {
    case Picture::Kind::Date:
    case Picture::Kind::Time:
      return 10;
    default:
      return p->size();
  }
}

// An input no wider than its picture shows (and never very narrow): a quantity, a date or an
// amount does not stretch across the window.
void limit_width(QWidget* w, const ui::ControlState& c, int extra) {
  int chars = picture_chars(c.picture);
  if (chars <= 0) return;
  const int average = detail::average_letter_width(w->fontMetrics());
  w->setMaximumWidth(std::max(8, chars + 2) * average + extra);
}

}  // namespace

// --- Layout ----------------------------------------------------------------------------------

void QtPresenter::build(View& v, int container, QWidget* parent) {
  using T = ui::ControlType;
  auto* grid = new QGridLayout(parent);
  int row = 0;
  QLabel* pending_prompt = nullptr;  // a prompt waits for the control it names
  QMenuBar* menu_bar = nullptr;      // the window's own menus, above its controls
  QHBoxLayout* buttons = nullptr;    // consecutive buttons share a row
  QHBoxLayout* beside = nullptr;     // the row of the last input: its own button goes there
  bool stretchy = false;             // a row that takes the window's spare height
  ui::WindowId window = v.state.id;
  // An option box laid out in columns: its radios fill rows of `across` cells.
  int across = 0;
  int radios = 0;
  if (container > 0 && static_cast<size_t>(container) <= v.state.controls.size()) {
    const ui::ControlState& box = v.state.controls[static_cast<size_t>(container - 1)];
    if (box.type == T::Option) across = std::max(0, box.across);
  }

  for (const ui::ControlState& c : v.state.controls) {
    if (c.parent != container) continue;
    size_t index = static_cast<size_t>(c.id - 1);
    int id = c.id;
    // A button without a caption of its own (a calendar, a lookup, "...") right after an input
    // is that input's button: it sits beside it.
    const bool own_button = c.type == T::Button && beside && (c.text.empty() || c.text == "...");
    if (c.type != T::Button || own_button) buttons = nullptr;
    if (!own_button) beside = nullptr;
    QWidget* w = nullptr;
    bool paired = false;  // goes beside a waiting prompt
    switch (c.type) {
      case T::Prompt: {
        if (pending_prompt) ++row;
        auto* label = new QLabel(parent);
        grid->addWidget(label, row, 0);
        pending_prompt = label;
        v.widgets[index] = label;
        continue;
      }
      case T::DropCombo: {
        // What the user types is what the runtime gets, item or not (the runtime chooses the
        // item it names); only a choice from the open list is a choice. The combo's own
        // completion and its matching of typed text to an item on leaving are off: they would
        // send a choice in place of the text, or change it.
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        limit_width(combo, c, 36);
        QLineEdit* edit = combo->lineEdit();
        QObject::connect(edit, &QLineEdit::editingFinished, combo,
                         [this, window, id] { send_typed(window, id); });
        QObject::connect(combo, &QComboBox::activated, combo, [this, window, id, combo](int i) {
          QLineEdit* line = combo->lineEdit();
          if (!combo->view()->isVisible() && line->isModified()) {
            send_typed(window, id);  // the combo matched typed text on leaving: still typed
            return;
          }
          line->setModified(false);
          act(window, id, ui::ActionKind::Choose, combo->itemText(i).toStdString());
        });
        w = combo;
        paired = true;
        break;
      }
      case T::Entry: {
        auto* edit = new QLineEdit(parent);
        QObject::connect(edit, &QLineEdit::editingFinished, edit,
                         [this, window, id] { send_typed(window, id); });
        limit_width(edit, c, 12);
        w = edit;
        paired = true;
        break;
      }
      case T::Spin: {
        auto* spin = new detail::SpinBox(parent, [this, window, id](int steps) {
          send_typed(window, id);
          int key = steps > 0 ? ui::key::Up : ui::key::Down;
          for (int n = std::min(std::abs(steps), 10); n > 0; --n) {
            act(window, id, ui::ActionKind::Key, {}, 0, key);
          }
        });
        QObject::connect(spin, &QAbstractSpinBox::editingFinished, spin,
                         [this, window, id] { send_typed(window, id); });
        limit_width(spin, c, 36);
        // Its line edit may hold the focus itself.
        watch_focus(spin->edit(), window, id);
        watch_keys(spin->edit(), window, id);
        w = spin;
        paired = true;
        break;
      }
      case T::Text: {
        auto* edit = new QPlainTextEdit(parent);
        edit->setTabChangesFocus(true);  // Tab leaves it, as it leaves every other control
        new EventWatch(edit, [this, window, id](QEvent* e) {
          if (e->type() == QEvent::FocusOut) send_typed(window, id);
          return false;
        });
        w = edit;
        paired = true;
        break;
      }
      case T::RichText:
        w = detail::make_rich_text(parent);
        paired = true;
        break;
      case T::DropList: {
        auto* combo = new QComboBox(parent);
        QObject::connect(combo, &QComboBox::activated, combo, [this, window, id, combo](int i) {
          act(window, id, ui::ActionKind::Choose, combo->itemText(i).toStdString());
        });
        w = combo;
        paired = true;
        break;
      }
      case T::Button: {
        auto* button = new QPushButton(parent);
        QObject::connect(button, &QPushButton::clicked, button,
                         [this, window, id] { act(window, id, ui::ActionKind::Press); });
        watch_focus(button, window, id);
        watch_keys(button, window, id);
        v.widgets[index] = button;
        if (own_button) {
          beside->insertWidget(beside->count() - 1, button);  // before the row's closing stretch
          continue;
        }
        if (!buttons) {
          buttons = new QHBoxLayout;
          buttons->addStretch();
          grid->addLayout(buttons, row++, 0, 1, 2);
        }
        buttons->addWidget(button);
        v.widgets[index] = button;
        continue;
      }
      case T::Check: {
        auto* check = new QCheckBox(parent);
        QObject::connect(check, &QCheckBox::clicked, check, [this, window, id](bool on) {
          act(window, id, ui::ActionKind::Check, {}, on ? 1 : 0);
        });
        w = check;
        break;
      }
      case T::Radio: {
        auto* radio = new QRadioButton(parent);
        QObject::connect(radio, &QRadioButton::clicked, radio,
                         [this, window, id] { act(window, id, ui::ActionKind::Press); });
        if (across > 0) {
          v.widgets[index] = radio;
          watch_focus(radio, window, id);
          watch_keys(radio, window, id);
          grid->addWidget(radio, radios / across, radios % across);
          ++radios;
          row = std::max(row, (radios + across - 1) / across);
          continue;
        }
        w = radio;
        break;
      }
      case T::Group:
      case T::Option: {
        auto* box = new QGroupBox(parent);
        v.widgets[index] = box;
        build(v, id, box);
        w = box;
        break;
      }
      case T::Sheet: {
        auto* tabs = new QTabWidget(parent);
        tabs->setUsesScrollButtons(false);  // every tab's caption shows whole
        tabs->setElideMode(Qt::ElideNone);
        v.widgets[index] = tabs;
        for (const ui::ControlState& t : v.state.controls) {
          if (t.parent != id || t.type != T::Tab) continue;
          auto* page = new QWidget;
          v.widgets[static_cast<size_t>(t.id - 1)] = page;
          build(v, t.id, page);
          tabs->addTab(page, QString());
        }
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this, window, tabs](int i) {
          auto it = views_.find(window);
          if (it == views_.end() || i < 0) return;
          const View& vw = *it->second;
          for (size_t k = 0; k < vw.widgets.size(); ++k) {
            if (vw.widgets[k] == tabs->widget(i)) {
              act(window, static_cast<int>(k + 1), ui::ActionKind::BringTab);
            }
          }
        });
        w = tabs;
        break;
      }
      case T::List: {
        QWidget* box = make_list(v, id, parent);
        watch_focus(v.widgets[index], window, id);
        if (pending_prompt) ++row;
        grid->setRowStretch(row, 1);
        stretchy = true;
        grid->addWidget(box, row++, 0, 1, 2);
        pending_prompt = nullptr;
        continue;
      }
      case T::Progress:
        w = new QProgressBar(parent);
        break;
      case T::String:
        w = new QLabel(parent);
        break;
      case T::Image:
        w = new detail::PictureBox(parent);
        break;
      case T::Region:
        w = new detail::PictureBox(
            parent, [this, window, id] { act(window, id, ui::ActionKind::Press); });
        break;
      case T::Menu: {
        if (v.state.frame && container == 0) {  // the frame's menus are the main window's
          QMenu* menu = frame_->menuBar()->addMenu(QString());
          v.dress.push_back(menu);
          v.actions[id] = menu->menuAction();
          build_menu(v, id, menu);
          continue;
        }
        if (!menu_bar) {
          menu_bar = new QMenuBar(parent);
          grid->setMenuBar(menu_bar);
        }
        QMenu* menu = menu_bar->addMenu(QString());
        v.actions[id] = menu->menuAction();
        build_menu(v, id, menu);
        continue;
      }
      case T::Toolbar: {
        const bool on_frame = v.state.frame && container == 0;
        auto* bar = new QToolBar(on_frame ? static_cast<QWidget*>(frame_.get()) : parent);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);  // picture buttons; the tooltip names them
        // As large as its largest picture, within reason.
        QSize size(24, 24);
        for (const ui::ControlState& item : v.state.controls) {
          if (item.parent != id || item.type != T::ToolItem) continue;
          size = size.expandedTo(detail::picture(item.icon).size().boundedTo(QSize(64, 64)));
        }
        bar->setIconSize(size);
        for (const ui::ControlState& item : v.state.controls) {
          if (item.parent != id || item.type != T::ToolItem) continue;
          QAction* action = bar->addAction(QString());
          int item_id = item.id;
          QObject::connect(action, &QAction::triggered, bar, [this, window, item_id] {
            act(window, item_id, ui::ActionKind::Press);
          });
          v.actions[item_id] = action;
        }
        if (on_frame) {
          bar->setObjectName(qs(c.equate));
          bar->setMovable(false);
          v.dress.push_back(bar);
          v.widgets[index] = bar;
          continue;
        }
        w = bar;
        break;
      }
      case T::Tab:       // built with their sheet
      case T::MenuItem:  // built with their menu
      case T::ToolItem:  // built with their toolbar
        continue;
    }
    v.widgets[index] = w;
    if (takes_focus(c.type)) {
      watch_focus(w, window, id);
      watch_keys(w, window, id);
    }
    // Lists, texts and scaled pictures take the height the window has to spare.
    const bool grows = c.type == T::Text || c.type == T::RichText || c.type == T::Image ||
                       c.type == T::Sheet ||
                       (c.type == T::Region && (!c.image.empty() || !c.icon.empty()));
    if (paired && pending_prompt) {
      pending_prompt->setBuddy(w);
      // Beside a tall control the prompt stands at its first line.
      if (c.type == T::Text || c.type == T::RichText)
        grid->setAlignment(pending_prompt, Qt::AlignLeft | Qt::AlignTop);
      beside = new QHBoxLayout;
      beside->setContentsMargins(0, 0, 0, 0);
      beside->addWidget(w, 1);
      beside->addStretch(0);
      if (grows) grid->setRowStretch(row, 1);
      grid->addLayout(beside, row++, 1);
    } else {
      if (pending_prompt) ++row;
      if (paired) {
        beside = new QHBoxLayout;
        beside->setContentsMargins(0, 0, 0, 0);
        beside->addWidget(w, 1);
        beside->addStretch(0);
        grid->addLayout(beside, row, 0, 1, 2);
      } else {
        grid->addWidget(w, row, 0, 1, 2);
      }
      if (grows) grid->setRowStretch(row, 1);
      ++row;
    }
    stretchy = stretchy || grows;
    pending_prompt = nullptr;
  }
  if (!stretchy) grid->setRowStretch(row + (pending_prompt ? 1 : 0), 1);
}

void QtPresenter::build_menu(View& v, int container, QMenu* menu) {
  ui::WindowId window = v.state.id;
  for (const ui::ControlState& c : v.state.controls) {
    if (c.parent != container) continue;
    int id = c.id;
    if (c.type == ui::ControlType::Menu) {
      QMenu* sub = menu->addMenu(QString());
      v.actions[id] = sub->menuAction();
      build_menu(v, id, sub);
    } else if (c.type == ui::ControlType::MenuItem) {
      QAction* action = menu->addAction(QString());
      QString equate = qs(c.equate).toUpper();
      QObject::connect(action, &QAction::triggered, menu, [this, window, id, equate] {
        act(window, id, ui::ActionKind::Press);
        arrange(equate.toStdString());
      });
      v.actions[id] = action;
    }
  }
}

QAction* QtPresenter::action(ui::WindowId window, std::string_view equate) const {
  auto it = views_.find(window);
  if (it == views_.end()) return nullptr;
  for (const auto& [id, a] : it->second->actions) {
    if (it->second->state.controls[static_cast<size_t>(id - 1)].equate == equate) return a;
  }
  return nullptr;
}

// Focus the user gives a control (a click, Tab) is told to the runtime, which then owns it.
void QtPresenter::watch_focus(QWidget* w, ui::WindowId window, int id) {
  w->setFocusPolicy(Qt::StrongFocus);
  new EventWatch(w, [this, window, id](QEvent* e) {
    if (e->type() != QEvent::FocusIn) return false;
    Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
    if (why == Qt::OtherFocusReason || why == Qt::ActiveWindowFocusReason) return false;
    auto it = views_.find(window);
    if (it != views_.end() && it->second->state.focus != id) {
      it->second->state.focus = id;  // the user moved it; the runtime follows
      act(window, id, ui::ActionKind::Focus);
    }
    return false;
  });
}

void QtPresenter::watch_keys(QWidget* w, ui::WindowId window, int id) {
  new EventWatch(w, [this, window, id](QEvent* e) {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    RuntimeKey key = runtime_key(k->key(), k->modifiers(), k->text().toStdString());
    auto it = views_.find(window);
    if (key.code == 0 || it == views_.end()) return false;
    const View& v = *it->second;
    const std::vector<int>& alerts = v.state.alerts;
    bool alerted = std::binary_search(alerts.begin(), alerts.end(), key.code);
    if (!alerted && key.code != ui::key::Enter && key.code != ui::key::Esc) return false;
    if (e->type() == QEvent::ShortcutOverride) {
      e->accept();  // ours, not a menu shortcut's
      return true;
    }
    send_typed(window, id);
    int number = 0;
    if (auto* text = qobject_cast<QPlainTextEdit*>(v.widgets[static_cast<size_t>(id - 1)])) {
      // Where the cursor stands, for Enter in a full text.
      number = detail::utf8_offset(text->toPlainText(), text->textCursor().position()) + 1;
    }
    act(window, id, ui::ActionKind::Key, key.text, number, key.code);
    return true;
  });
}

void QtPresenter::send_typed(ui::WindowId window, int id) {
  auto it = views_.find(window);
  if (it == views_.end() || id < 1 || id > static_cast<int>(it->second->widgets.size())) return;
  QWidget* w = it->second->widgets[static_cast<size_t>(id - 1)];
  QLineEdit* line = nullptr;
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    line = combo->lineEdit();
  } else if (auto* spin = dynamic_cast<detail::SpinBox*>(w)) {
    line = spin->edit();
  } else {
    line = qobject_cast<QLineEdit*>(w);
  }
  if (line) {
    if (!line->isModified()) return;
    line->setModified(false);
    act(window, id, ui::ActionKind::Type, line->text().toStdString());
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
    if (!text->document()->isModified()) return;
    text->document()->setModified(false);
    act(window, id, ui::ActionKind::Type, text->toPlainText().toStdString());
  }
}

// A list shows the page of rows the runtime serves, without scroll bars of its own; the bar
// beside it shows where the page lies in the whole (0..100). Keys, the wheel, clicks, header
// clicks and the right button go to the runtime, which serves the next page.
QWidget* QtPresenter::make_list(View& v, int id, QWidget* parent) {
  ui::WindowId window = v.state.id;
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* table = new QTableWidget(box);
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
  // Tall enough for the page of rows the runtime serves, the horizontal scroll bar included: a
  // row out of sight would be a row the keys select unseen.
  {
    const ui::ControlState& c = v.state.controls[static_cast<size_t>(id - 1)];
    table->setProperty("page_rows", c.lines > 0 ? c.lines : 10);
    fit_rows(table, line);
  }
  // It asks for the width of its columns; the window opens that wide when the frame has room.
  table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* bar = new QScrollBar(Qt::Vertical, box);
  bar->setRange(0, 100);
  bar->setPageStep(10);
  row->addWidget(table, 1);
  row->addWidget(bar);
  v.widgets[static_cast<size_t>(id - 1)] = table;
  v.bars[id] = bar;

  QObject::connect(table, &QTableWidget::cellClicked, table, [this, window, id](int r, int) {
    act(window, id, ui::ActionKind::Pick, {}, r + 1);
  });
  detail::install_tree_drawing(table, [this, window, id](int r) {
    act(window, id, ui::ActionKind::Toggle, {}, r + 1);
  });
  QObject::connect(table, &QTableWidget::cellDoubleClicked, table, [this, window, id](int r, int) {
    act(window, id, ui::ActionKind::Open, {}, r + 1);
  });
  QObject::connect(table->horizontalHeader(), &QHeaderView::sectionClicked, table,
                   [this, window, id, table](int column) {
                     act(window, id, ui::ActionKind::HeaderClick, {}, column + 1);
                     // Qt turned the sort mark already; it shows the runtime's order only.
                     auto it = views_.find(window);
                     if (it != views_.end()) {
                       show_sort(table, it->second->state.controls[static_cast<size_t>(id - 1)]);
                     }
                   });
  // Column sizing: what the user's drag on the header changed goes to the runtime (in dialog
  // units), once, when the mouse is let go; sizes the presenter sets itself are not reported.
  {
    auto before = std::make_shared<std::vector<int>>();
    QHeaderView* header = table->horizontalHeader();
    new detail::EventWatch(header->viewport(), [this, window, id, table, header,
                                                before](QEvent* e) {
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
          act(window, id, ui::ActionKind::ColumnWidth, {}, k + 1, units);
        }
        before->clear();
      }
      return false;
    });
  }
  QObject::connect(table, &QTableWidget::customContextMenuRequested, table,
                   [this, window, id, table](const QPoint& at) {
                     int r = table->rowAt(at.y());
                     act(window, id, ui::ActionKind::RightClick, {}, r < 0 ? 0 : r + 1);
                   });
  // The bar's steps are the list's scrolling keys; a drag to an end is Home or End.
  QObject::connect(bar, &QScrollBar::actionTriggered, bar, [this, window, id, bar](int a) {
    int key = 0;
    switch (a) {
      case QAbstractSlider::SliderSingleStepSub:
        key = ui::key::Up;
        break;
      case QAbstractSlider::SliderSingleStepAdd:
        key = ui::key::Down;
        break;
      case QAbstractSlider::SliderPageStepSub:
        key = ui::key::PgUp;
        break;
      case QAbstractSlider::SliderPageStepAdd:
        key = ui::key::PgDn;
        break;
      case QAbstractSlider::SliderToMinimum:
        key = ui::key::Home;
        break;
      case QAbstractSlider::SliderToMaximum:
        key = ui::key::End;
        break;
      case QAbstractSlider::SliderMove:
        if (bar->sliderPosition() <= bar->minimum()) key = ui::key::Home;
        if (bar->sliderPosition() >= bar->maximum()) key = ui::key::End;
        break;
      default:
        break;
    }
    if (key != 0) act(window, id, ui::ActionKind::Key, {}, 0, key);
  });
  // Keys and the wheel move the runtime's page, not Qt's selection.
  new EventWatch(table, [this, window, id](QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) return false;
    RuntimeKey key = runtime_key(k->key(), k->modifiers(), k->text().toStdString());
    if (key.code == 0) return false;
    act(window, id, ui::ActionKind::Key, key.text, 0, key.code);
    return true;
  });
  new EventWatch(table->viewport(), [this, window, id](QEvent* e) {
    if (e->type() != QEvent::Wheel) return false;
    int notches = static_cast<QWheelEvent*>(e)->angleDelta().y() / 120;
    if (notches != 0) act(window, id, ui::ActionKind::Wheel, {}, notches);
    return true;
  });
  return box;
}

void QtPresenter::show_control(View& v, const ui::ControlState& c) {
  using T = ui::ControlType;
  QString text = qs(c.text);
  if (auto a = v.actions.find(c.id); a != v.actions.end()) {
    QAction* action = a->second;
    action->setObjectName(qs(c.equate));
    action->setText(text);
    action->setToolTip(qs(c.tooltip));
    action->setVisible(!c.hidden);
    action->setEnabled(!c.disabled);
    action->setIcon(detail::icon(c.icon));
    if (c.type == T::MenuItem) {
      // A menu item's tooltip is its line in the status bar; "-" or no text is a separator.
      action->setStatusTip(qs(c.tooltip));
      const bool separator = text.isEmpty() || text == "-";
      action->setSeparator(separator);
      if (separator) action->setText(QString());  // some styles would write the "-" beside it
      // "Text\tCtrl+B": the keys after the tab choose the item from anywhere in the program.
      if (qsizetype tab = text.indexOf('\t'); tab >= 0) {
        action->setShortcut(QKeySequence(text.mid(tab + 1), QKeySequence::PortableText));
        action->setShortcutContext(Qt::ApplicationShortcut);
      } else if (!action->shortcut().isEmpty()) {
        action->setShortcut(QKeySequence());
      }
    }
    if (c.type == T::ToolItem && text.isEmpty()) action->setText(qs(c.tooltip));
    return;
  }
  QWidget* w = v.widgets[static_cast<size_t>(c.id - 1)];
  if (!w) return;
  w->setObjectName(qs(c.equate));
  w->setToolTip(qs(c.tooltip));
  w->setEnabled(!c.disabled);
  if (c.type == T::Tab) {
    auto* tabs = qobject_cast<QTabWidget*>(v.widgets[static_cast<size_t>(c.parent - 1)]);
    if (tabs) {
      int i = tabs->indexOf(w);
      tabs->setTabText(i, text);
      tabs->setTabVisible(i, !c.hidden);
      tabs->setTabEnabled(i, !c.disabled);
    }
  } else {
    w->setVisible(!c.hidden);
  }
  QPalette palette = w->parentWidget() ? w->parentWidget()->palette() : QPalette();
  if (c.color != ui::kDefaultColor) palette.setColor(QPalette::Text, color_of(c.color));
  if (c.color != ui::kDefaultColor) palette.setColor(QPalette::WindowText, color_of(c.color));
  if (c.background != ui::kDefaultColor) {
    palette.setColor(QPalette::Base, color_of(c.background));
    palette.setColor(QPalette::Button, color_of(c.background));
    palette.setColor(QPalette::Window, color_of(c.background));
  }
  if (takes_text(c.type)) mark_state(palette, c);
  w->setPalette(palette);
  w->setAutoFillBackground(c.background != ui::kDefaultColor);
  QFont font = w->font();
  font.setBold(c.bold);
  w->setFont(font);

  switch (c.type) {
    case T::Prompt:
    case T::String:
      static_cast<QLabel*>(w)->setText(text);
      break;
    case T::Image:
    case T::Region:
      static_cast<detail::PictureBox*>(w)->show_state(c);
      break;
    case T::DropCombo: {
      auto* combo = static_cast<QComboBox*>(w);
      QLineEdit* edit = combo->lineEdit();
      QSignalBlocker block(combo);
      QStringList items;
      for (const std::string& item : c.items) items << qs(item);
      QStringList shown_items;
      for (int i = 0; i < combo->count(); ++i) shown_items << combo->itemText(i);
      bool typing = edit->hasFocus() && edit->isModified();
      if (shown_items != items) {
        QString keep = edit->text();
        combo->clear();
        combo->addItems(items);
        edit->setText(keep);
      }
      edit->setReadOnly(c.read_only);
      if (edit->text() != text && !typing) {
        QSignalBlocker block_edit(edit);
        edit->setText(text);
        edit->setModified(false);
      }
      break;
    }
    case T::Entry:
    case T::Spin: {
      QLineEdit* edit = nullptr;
      if (auto* spin = dynamic_cast<detail::SpinBox*>(w)) {
        spin->setReadOnly(c.read_only);
        edit = spin->edit();
      } else {
        edit = static_cast<QLineEdit*>(w);
      }
      edit->setReadOnly(c.read_only);
      // What the user is typing stays until they leave the entry.
      if (edit->text() != text && !(edit->hasFocus() && edit->isModified())) {
        QSignalBlocker block(edit);
        edit->setText(text);
        edit->setModified(false);
      }
      break;
    }
    case T::Text: {
      auto* edit = static_cast<QPlainTextEdit*>(w);
      edit->setReadOnly(c.read_only);
      bool replaced = false;
      if (edit->toPlainText() != text && !(edit->hasFocus() && edit->document()->isModified())) {
        edit->setPlainText(text);
        edit->document()->setModified(false);
        replaced = true;
      }
      // The runtime moved the cursor (Enter, the cursor keys): it stands there on screen too.
      auto last = v.cursors.find(c.id);
      if (c.cursor >= 0 && (replaced || last == v.cursors.end() || last->second != c.cursor)) {
        int at = detail::qt_position(c.text, c.cursor);
        if (at >= 0 && at <= edit->document()->characterCount() - 1) {
          QTextCursor cursor = edit->textCursor();
          cursor.setPosition(at);
          edit->setTextCursor(cursor);
        }
      }
      v.cursors[c.id] = c.cursor;
      break;
    }
    case T::RichText:
      detail::show_rich_text(w, c);
      break;
    case T::DropList: {
      auto* combo = static_cast<QComboBox*>(w);
      QSignalBlocker block(combo);
      combo->clear();
      for (const std::string& item : c.items) combo->addItem(qs(item));
      combo->setCurrentIndex(c.choice - 1);
      break;
    }
    case T::Toolbar: {
      // Its icon is the bar's background picture, stretched over it.
      std::string file = find_resource(c.icon);
      w->setStyleSheet(file.empty() ? QString()
                                    : QString("QToolBar { border-image: url(\"%1\") 0 0 0 0 "
                                              "stretch stretch; }")
                                          .arg(QString::fromStdString(file)));
      break;
    }
    case T::Button:
    case T::Check:
    case T::Radio: {
      auto* button = static_cast<QAbstractButton*>(w);
      QSignalBlocker block(button);
      button->setText(text);
      button->setIcon(detail::icon(c.icon));
      if (c.type == T::Check) button->setChecked(c.checked);
      break;
    }
    case T::Option:
    case T::Group:
      static_cast<QGroupBox*>(w)->setTitle(text);
      if (c.type == T::Option) {
        int n = 0;
        for (const ui::ControlState& r : v.state.controls) {
          if (r.parent != c.id || r.type != T::Radio) continue;
          auto* radio = qobject_cast<QRadioButton*>(v.widgets[static_cast<size_t>(r.id - 1)]);
          QSignalBlocker block(radio);
          if (radio) radio->setChecked(++n == c.choice);
        }
      }
      break;
    case T::Sheet: {
      auto* tabs = static_cast<QTabWidget*>(w);
      QSignalBlocker block(tabs);
      int n = 0;
      for (const ui::ControlState& t : v.state.controls) {
        if (t.parent != c.id || t.type != T::Tab) continue;
        if (++n == c.choice) tabs->setCurrentWidget(v.widgets[static_cast<size_t>(t.id - 1)]);
      }
      break;
    }
    case T::List: {
      auto* table = static_cast<QTableWidget*>(w);
      QSignalBlocker block(table);
      if (table->columnCount() != static_cast<int>(c.columns.size())) {
        table->setColumnCount(static_cast<int>(c.columns.size()));
        QStringList headers;
        for (const ui::Column& col : c.columns) headers << qs(col.header);
        table->setHorizontalHeaderLabels(headers);
        for (size_t k = 0; k < c.columns.size(); ++k) {  // a header sits over its column's text
          QTableWidgetItem* head = table->horizontalHeaderItem(static_cast<int>(k));
          head->setTextAlignment(align_of(c.columns[k].align) | Qt::AlignVCenter);
          head->setData(Qt::UserRole, qs(c.columns[k].picture));  // what the column shows
        }
        // Widths are in dialog units, a quarter of an average character; a column is never
        // narrower than its header.
        const QFontMetrics fm = table->fontMetrics();
        const int average = detail::average_letter_width(fm);
        // The header as its view draws it, with room for the order's arrow.
        QHeaderView* heads = table->horizontalHeader();
        const bool arrow = heads->isSortIndicatorShown();
        heads->setSortIndicatorShown(true);
        int total = 0;
        for (size_t k = 0; k < c.columns.size(); ++k) {
          int header = std::max(fm.horizontalAdvance(qs(c.columns[k].header)) + 2 * average,
                                heads->sectionSizeHint(static_cast<int>(k)));
          int px = c.columns[k].width > 0 ? c.columns[k].width * average / 4 + average
                                          : 12 * average;
          px = std::max(px, header);
          table->setColumnWidth(static_cast<int>(k), px);
          total += px;
        }
        heads->setSortIndicatorShown(arrow);
        table->horizontalHeader()->setStretchLastSection(true);
        // The window opens wide enough for its columns (within reason).
        table->setMinimumWidth(std::min(total + 2 * table->frameWidth(), 100 * average));
      }
      show_sort(table, c);
      table->setRowCount(static_cast<int>(c.rows.size()));
      for (size_t r = 0; r < c.rows.size(); ++r) {
        for (size_t k = 0; k < c.rows[r].cells.size() && k < c.columns.size(); ++k) {
          const ui::Cell& cell = c.rows[r].cells[k];
          // Items are kept and only what differs is set: a page turn redraws, nothing more.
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
          detail::show_tree_cell(item, c.rows[r], k, cell);
        }
      }
      // Every row of the page as tall as its tallest cell's lines.
      {
        int lines = 1;
        for (const ui::Row& row : c.rows) {
          for (const ui::Cell& cell : row.cells) {
            lines = std::max(lines, 1 + static_cast<int>(std::count(cell.text.begin(),
                                                                    cell.text.end(), '\n')));
          }
        }
        const int one = table->fontMetrics().height() + 6;
        const int height = one + (lines - 1) * table->fontMetrics().lineSpacing();
        if (table->verticalHeader()->defaultSectionSize() != height) {
          table->verticalHeader()->setDefaultSectionSize(height);
          fit_rows(table, height);
        }
        for (int r = 0; r < table->rowCount(); ++r) {
          if (table->rowHeight(r) != height) table->setRowHeight(r, height);
        }
      }
      if (c.choice >= 1) {
        table->selectRow(c.choice - 1);
      } else {
        table->clearSelection();
      }
      if (QScrollBar* bar = v.bars[c.id]) {
        QSignalBlocker block_bar(bar);
        bar->setValue(c.scroll);
        bar->setVisible(!c.hidden);
        bar->setEnabled(!c.disabled);
      }
      break;
    }
    case T::Progress: {
      auto* bar = static_cast<QProgressBar*>(w);
      bar->setRange(static_cast<int>(c.low), static_cast<int>(c.high));
      bar->setValue(static_cast<int>(c.progress));
      break;
    }
    default:
      break;
  }
}

void QtPresenter::show_focus(View& v) {
  int f = v.state.focus;
  if (f < 1 || f > static_cast<int>(v.widgets.size())) return;
  QWidget* w = v.widgets[static_cast<size_t>(f - 1)];
  auto top = top_.find(v.state.thread);
  if (!w || top == top_.end() || top->second != v.state.id || w->hasFocus()) return;
  // Only in the child the user has in front: the focus would bring another child forward (a
  // thread working behind the user's window must not take it). A child keeps its focus for when
  // it comes forward.
  if (v.sub && mdi_->activeSubWindow() != v.sub) return;
  // While the user's actions are still on their way to the thread, the focus it names is older
  // than the user's own move (a click on OK that has not reached it): taking the focus then
  // would cancel the press under the user's mouse. It shows once the thread has caught up.
  if (auto t = threads_.find(v.state.thread);
      t != threads_.end() && !t->second.ended && t->second.consumed < t->second.sent &&
      refused_.count(t->second.sent) == 0) {
    return;
  }
  w->setFocus(Qt::OtherFocusReason);
}

}  // namespace tarnuvo::present
