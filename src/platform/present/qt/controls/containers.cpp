// Controls that hold others: group boxes, option boxes (their radios) and sheets of tabs.
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include "platform/present/qt/controls/control_kinds.h"

namespace tarnuvo::present::detail {

// Builds the group's own controls into the box before the box itself is placed.
QWidget* make_group(Making& m) {
  auto* box = new QGroupBox(m.parent);
  m.slot() = box;
  // A group whose controls stand side by side holds the window's working area: it takes the
  // spare room.
  if (m.c.across > 0) m.grows = true;
  m.host.build(m.view, m.c.id, box);
  return box;
}

// Makes one page per Tab child of this sheet, in declaration order, and fills each page with that
// tab's controls; captions come later from show_tab.
QWidget* make_sheet(Making& m) {
  auto* tabs = new QTabWidget(m.parent);
  tabs->setUsesScrollButtons(false);  // every tab's caption shows whole
  tabs->setElideMode(Qt::ElideNone);
  m.slot() = tabs;
  for (const ui::ControlState& t : m.view.state.controls) {
    if (t.parent != m.c.id || t.type != ui::ControlType::Tab) continue;
    auto* page = new QWidget;
    // Control ids start at 1, so tab id 3 fills slot 2.
    m.view.widgets[static_cast<size_t>(t.id - 1)] = page;
    m.host.build(m.view, t.id, page);
    tabs->addTab(page, QString());
  }
  QObject::connect(tabs, &QTabWidget::currentChanged, tabs,
                   [host = m.host, window = m.window(), tabs](int i) {
                     const View* v = host.view(window);
                     if (!v || i < 0) return;
                     // Finds which control owns the new page by scanning the view's slots: slot k
                     // belongs to control k + 1, so a page in slot 4 sends BringTab for control 5.
                     // The view is looked up again and skipped when the window has none; an index
                     // below 0 means no tab is current.
                     for (size_t k = 0; k < v->widgets.size(); ++k) {
                       if (v->widgets[k] == tabs->widget(i)) {
                         host.act(window, static_cast<int>(k + 1), ui::ActionKind::BringTab);
                       }
                     }
                   });
  return tabs;
}

QWidget* make_nothing(Making&) { return nullptr; }

void show_group(View& v, const ui::ControlState& c) {
  QWidget* w = show_common(v, c);
  if (!w) return;
  static_cast<QGroupBox*>(w)->setTitle(qs(c.text));
  // Only an option box checks its radios. Its Radio children are counted in declaration order from
  // 1, and only the one whose count equals `choice` is checked: choice 2 checks the second, and
  // choice 0 checks none.
  if (c.type != ui::ControlType::Option) return;
  int n = 0;
  for (const ui::ControlState& r : v.state.controls) {
    if (r.parent != c.id || r.type != ui::ControlType::Radio) continue;
    auto* radio = qobject_cast<QRadioButton*>(v.widgets[static_cast<size_t>(r.id - 1)]);
    QSignalBlocker block(radio);
    if (radio) radio->setChecked(++n == c.choice);
  }
}

void show_sheet(View& v, const ui::ControlState& c) {
  QWidget* w = show_common(v, c);
  if (!w) return;
  auto* tabs = static_cast<QTabWidget*>(w);
  // Blocking the sheet's signals keeps the change made here from firing currentChanged, which
  // would send a BringTab back to the runtime.
  QSignalBlocker block(tabs);
  int n = 0;
  for (const ui::ControlState& t : v.state.controls) {
    if (t.parent != c.id || t.type != ui::ControlType::Tab) continue;
    if (++n == c.choice) tabs->setCurrentWidget(v.widgets[static_cast<size_t>(t.id - 1)]);
  }
}

void show_tab(View& v, const ui::ControlState& c) {
  // Passes false so show_common leaves the page's visibility alone; the tab's hiding and enabling
  // go through the sheet's own tab instead.
  QWidget* w = show_common(v, c, false);  // a tab shows through its sheet
  if (!w) return;
  auto* tabs = qobject_cast<QTabWidget*>(v.widgets[static_cast<size_t>(c.parent - 1)]);
  if (!tabs) return;
  int i = tabs->indexOf(w);
  tabs->setTabText(i, qs(c.text));
  tabs->setTabVisible(i, !c.hidden);
  tabs->setTabEnabled(i, !c.disabled);
}

}  // namespace tarnuvo::present::detail
