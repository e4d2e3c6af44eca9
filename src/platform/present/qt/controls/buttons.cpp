// Buttons, check boxes and radio buttons: a click is the runtime's Press or Check.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "platform/present/qt/controls/control_kinds.h"

namespace tarnuvo::present::detail {

// Makes a push button whose click sends Press for this control, and has the form lay it out,
// beside the last input or in the row of buttons; returning nullptr tells the caller it is placed
// already.
QWidget* make_button(Making& m) {
  auto* button = new QPushButton(m.parent);
  const ui::WindowId window = m.window();
  QObject::connect(button, &QPushButton::clicked, button, [host = m.host, window, id = m.c.id] {
    host.act(window, id, ui::ActionKind::Press);
  });
  m.host.watch(button, window, m.c.id);
  // The make fills the view's slot itself, since nothing is returned for the caller to place.
  m.slot() = button;
  m.form.button(button);  // beside its input, or in the row of buttons
  return nullptr;
}

QWidget* make_check(Making& m) {
  auto* check = new QCheckBox(m.parent);
  QObject::connect(check, &QCheckBox::clicked, check,
                   [host = m.host, window = m.window(), id = m.c.id](bool on) {
                     // The check's new state goes to the runtime as 1 or 0; the argument before it
                     // stays empty.
                     host.act(window, id, ui::ActionKind::Check, {}, on ? 1 : 0);
                   });
  return check;
}

QWidget* make_radio(Making& m) {
  auto* radio = new QRadioButton(m.parent);
  QObject::connect(radio, &QRadioButton::clicked, radio,
                   [host = m.host, window = m.window(), id = m.c.id] {
                     host.act(window, id, ui::ActionKind::Press);
                   });
  // Outside a columned option box the radio is returned and placed like any widget; in columns the
  // form puts it into rows of `across`, so it is stored here and nullptr is returned.
  if (!m.form.in_columns()) return radio;
  m.slot() = radio;
  m.host.watch(radio, m.window(), m.c.id);
  m.form.radio(radio);
  return nullptr;
}

void show_button(View& v, const ui::ControlState& c) {
  QWidget* w = show_common(v, c);
  if (!w) return;
  auto* button = static_cast<QAbstractButton*>(w);
  // Blocks the button's signals while the model's text, icon and check are shown, so showing them
  // sends nothing back as if the user had acted.
  QSignalBlocker block(button);
  button->setText(qs(c.text));
  button->setIcon(icon(c.icon));
  if (c.type == ui::ControlType::Check) button->setChecked(c.checked);
}

}  // namespace tarnuvo::present::detail
