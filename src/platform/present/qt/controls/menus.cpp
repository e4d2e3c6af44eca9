// Menus, menu items, toolbars and their items: actions on a menu bar or toolbar. The frame
// window's menus and toolbar go onto the main window.
#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "platform/present/qt/controls/control_kinds.h"

namespace tarnuvo::present::detail {

void build_menu(Host host, View& v, int container, QMenu* menu) {
  const ui::WindowId window = v.state.id;
  for (const ui::ControlState& c : v.state.controls) {
    if (c.parent != container) continue;
    const int id = c.id;
    if (c.type == ui::ControlType::Menu) {
      QMenu* sub = menu->addMenu(QString());
      v.actions[id] = sub->menuAction();
      build_menu(host, v, id, sub);
    } else if (c.type == ui::ControlType::MenuItem) {
      QAction* action = menu->addAction(QString());
      QString equate = qs(c.equate).toUpper();
      QObject::connect(action, &QAction::triggered, menu, [host, window, id, equate] {
        host.act(window, id, ui::ActionKind::Press);
        host.arrange(equate.toStdString());
      });
      v.actions[id] = action;
    }
  }
}

QWidget* make_menu(Making& m) {
  QMenu* menu = nullptr;
  if (m.view.state.frame && m.c.parent == 0) {  // the frame's menus are the main window's
    menu = m.host.frame()->menuBar()->addMenu(QString());
    m.view.dress.push_back(menu);
  } else {
    menu = m.form.menu_bar(m.parent)->addMenu(QString());
  }
  m.view.actions[m.c.id] = menu->menuAction();
  build_menu(m.host, m.view, m.c.id, menu);
  return nullptr;
}

QWidget* make_toolbar(Making& m) {
  using T = ui::ControlType;
  const bool on_frame = m.view.state.frame && m.c.parent == 0;
  auto* bar = new QToolBar(on_frame ? static_cast<QWidget*>(m.host.frame()) : m.parent);
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);  // picture buttons; the tooltip names them
  // As large as its largest picture, within reason.
  QSize size(24, 24);
  for (const ui::ControlState& item : m.view.state.controls) {
    if (item.parent != m.c.id || item.type != T::ToolItem) continue;
    size = size.expandedTo(picture(item.icon).size().boundedTo(QSize(64, 64)));
  }
  bar->setIconSize(size);
  for (const ui::ControlState& item : m.view.state.controls) {
    if (item.parent != m.c.id || item.type != T::ToolItem) continue;
    QAction* action = bar->addAction(QString());
    QObject::connect(action, &QAction::triggered, bar,
                     [host = m.host, window = m.window(), item_id = item.id] {
                       host.act(window, item_id, ui::ActionKind::Press);
                     });
    m.view.actions[item.id] = action;
  }
  if (!on_frame) return bar;
  bar->setObjectName(qs(m.c.equate));
  bar->setMovable(false);
  m.view.dress.push_back(bar);
  m.slot() = bar;
  return nullptr;
}

void show_action(View& v, const ui::ControlState& c) {
  auto a = v.actions.find(c.id);
  if (a == v.actions.end()) return;
  QAction* action = a->second;
  const QString text = qs(c.text);
  action->setObjectName(qs(c.equate));
  action->setText(text);
  action->setToolTip(qs(c.tooltip));
  action->setVisible(!c.hidden);
  action->setEnabled(!c.disabled);
  action->setIcon(icon(c.icon));
  if (c.type == ui::ControlType::MenuItem) {
    // A menu item's tooltip is its line in the status bar; "-" or no text is a separator.
    action->setStatusTip(qs(c.tooltip));
    const bool separator = text.isEmpty() || text == "-";
    action->setSeparator(separator);
    if (separator) action->setText(QString());  // some styles would write the "-" beside it
    // "Text\tCtrl+B": the keys after the tab show beside the item. The frame's items take them
    // from anywhere in the program; another window's keys are its alert keys, which reach its
    // thread from its own controls only (here they act only while its menu is open).
    if (qsizetype tab = text.indexOf('\t'); tab >= 0) {
      action->setShortcut(QKeySequence(text.mid(tab + 1), QKeySequence::PortableText));
      action->setShortcutContext(v.state.frame ? Qt::ApplicationShortcut : Qt::WidgetShortcut);
    } else if (!action->shortcut().isEmpty()) {
      action->setShortcut(QKeySequence());
    }
  }
  if (c.type == ui::ControlType::ToolItem && text.isEmpty()) action->setText(qs(c.tooltip));
}

void show_toolbar(View& v, const ui::ControlState& c) {
  QWidget* w = show_common(v, c);
  if (!w) return;
  // Its icon is the bar's background picture, stretched over it.
  std::string file = find_resource(c.icon);
  w->setStyleSheet(file.empty() ? QString()
                                : QString("QToolBar { border-image: url(\"%1\") 0 0 0 0 "
                                          "stretch stretch; }")
                                      .arg(QString::fromStdString(file)));
}

}  // namespace tarnuvo::present::detail
