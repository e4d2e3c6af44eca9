// Texts the user reads: prompts, strings, progress bars and the read-only rich text.
#include <QLabel>
#include <QProgressBar>

#include "platform/present/qt/controls/control_kinds.h"
#include "platform/present/qt/qt_rich_text.h"

namespace tarnuvo::present::detail {

QWidget* make_prompt(Making& m) {
  auto* label = new QLabel(m.parent);
  m.slot() = label;
  m.form.prompt(label);  // it waits for the control it names
  return nullptr;
}

QWidget* make_string(Making& m) { return new QLabel(m.parent); }

QWidget* make_progress(Making& m) { return new QProgressBar(m.parent); }

QWidget* make_rich_text_control(Making& m) { return make_rich_text(m.parent); }

void show_label(View& v, const ui::ControlState& c) {
  if (QWidget* w = show_common(v, c)) static_cast<QLabel*>(w)->setText(qs(c.text));
}

void show_progress(View& v, const ui::ControlState& c) {
  QWidget* w = show_common(v, c);
  if (!w) return;
  auto* bar = static_cast<QProgressBar*>(w);
  bar->setRange(static_cast<int>(c.low), static_cast<int>(c.high));
  bar->setValue(static_cast<int>(c.progress));
}

void show_rich_text_control(View& v, const ui::ControlState& c) {
  if (QWidget* w = show_common(v, c)) show_rich_text(w, c);
}

}  // namespace tarnuvo::present::detail
