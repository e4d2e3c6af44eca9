// The grid a container's controls are laid out in, and what every control's show shares.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <algorithm>

#include "platform/core/picture.h"
#include "platform/present/qt/controls/control_kinds.h"
#include "platform/present/qt/qt_metrics.h"

namespace tarnuvo::present::detail {

namespace {

// A window's own grid. Its height does not follow its width: otherwise the scroll area holding
// the window's body takes the height the body prefers at that width (a sheet's pages report a
// height for width) as its minimum, and a window a little shorter than it would like scrolls
// although every control fits.
class WindowGrid : public QGridLayout {
 public:
  using QGridLayout::QGridLayout;
  bool hasHeightForWidth() const override { return false; }
};

}  // namespace

Form::Form(QWidget* parent, int across, bool window, bool side_by_side)
    : grid_(window ? new WindowGrid(parent) : new QGridLayout(parent)),
      across_(across),
      side_by_side_(side_by_side && across > 0) {}

void Form::cell(QWidget* w, bool grows, bool wide) {
  const int row = cells_ / across_, column = cells_ % across_;
  grid_->addWidget(w, row, column);
  if (grows) grid_->setRowStretch(row, 1);
  if (grows && wide) grid_->setColumnStretch(column, 1);
  stretchy_ = stretchy_ || grows;
  row_ = row + 1;
  ++cells_;
}

void Form::next(const ui::ControlState& c) {
  // A button without a caption of its own (a calendar, a lookup, "...") right after an input is
  // that input's button: it sits beside it.
  own_button_ = c.type == ui::ControlType::Button && beside_ && (c.text.empty() || c.text == "...");
  if (c.type != ui::ControlType::Button || own_button_) buttons_ = nullptr;
  if (!own_button_) beside_ = nullptr;
}

void Form::prompt(QLabel* label) {
  if (pending_prompt_) ++row_;
  grid_->addWidget(label, row_, 0);
  pending_prompt_ = label;
}

void Form::button(QPushButton* button) {
  if (own_button_) {
    beside_->insertWidget(beside_->count() - 1, button);  // before the row's closing stretch
    return;
  }
  if (!buttons_) {
    buttons_ = new QHBoxLayout;
    buttons_->addStretch();
    grid_->addLayout(buttons_, row_++, 0, 1, 2);
  }
  buttons_->addWidget(button);
}

void Form::radio(QWidget* radio) {
  grid_->addWidget(radio, radios_ / across_, radios_ % across_);
  ++radios_;
  row_ = std::max(row_, (radios_ + across_ - 1) / across_);
}

void Form::list(QWidget* box) {
  if (side_by_side_) return cell(box, true, false);
  if (pending_prompt_) ++row_;
  grid_->setRowStretch(row_, 1);
  stretchy_ = true;
  grid_->addWidget(box, row_++, 0, 1, 2);
  pending_prompt_ = nullptr;
}

QMenuBar* Form::menu_bar(QWidget* parent) {
  if (!menu_bar_) {
    menu_bar_ = new QMenuBar(parent);
    grid_->setMenuBar(menu_bar_);
  }
  return menu_bar_;
}

QHBoxLayout* Form::beside_row(QWidget* w) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(w, 1);
  row->addStretch(0);
  return row;
}

void Form::place(QWidget* w, Place how, bool grows) {
  if (side_by_side_) return cell(w, grows, true);
  const bool paired = how == Place::Beside;
  if (paired && pending_prompt_) {
    pending_prompt_->setBuddy(w);
    // Beside a tall control the prompt stands at its first line.
    if (grows) grid_->setAlignment(pending_prompt_, Qt::AlignLeft | Qt::AlignTop);
    beside_ = beside_row(w);
    if (grows) grid_->setRowStretch(row_, 1);
    grid_->addLayout(beside_, row_++, 1);
  } else {
    if (pending_prompt_) ++row_;
    if (paired) {
      beside_ = beside_row(w);
      grid_->addLayout(beside_, row_, 0, 1, 2);
    } else {
      grid_->addWidget(w, row_, 0, 1, 2);
    }
    if (grows) grid_->setRowStretch(row_, 1);
    ++row_;
  }
  stretchy_ = stretchy_ || grows;
  pending_prompt_ = nullptr;
}

void Form::finish() {
  if (!stretchy_) grid_->setRowStretch(row_ + (pending_prompt_ ? 1 : 0), 1);
}

// --- Shared by the shows ---------------------------------------------------------------------

QWidget* show_common(View& v, const ui::ControlState& c, bool visibility) {
  QWidget* w = v.widgets[static_cast<size_t>(c.id - 1)];
  if (!w) return nullptr;
  w->setObjectName(qs(c.equate));
  w->setToolTip(qs(c.tooltip));
  w->setEnabled(!c.disabled);
  if (visibility) w->setVisible(!c.hidden);
  QPalette palette = w->parentWidget() ? w->parentWidget()->palette() : QPalette();
  if (c.color != ui::kDefaultColor) palette.setColor(QPalette::Text, color_of(c.color));
  if (c.color != ui::kDefaultColor) palette.setColor(QPalette::WindowText, color_of(c.color));
  if (c.background != ui::kDefaultColor) {
    palette.setColor(QPalette::Base, color_of(c.background));
    palette.setColor(QPalette::Button, color_of(c.background));
    palette.setColor(QPalette::Window, color_of(c.background));
  }
  w->setPalette(palette);
  w->setAutoFillBackground(c.background != ui::kDefaultColor);
  QFont font = w->font();
  font.setBold(c.bold);
  w->setFont(font);
  return w;
}

void mark_state(QWidget* w, const ui::ControlState& c) {
  QPalette palette = w->palette();
  if (c.flagged) {
    palette.setColor(QPalette::Base, QColor(0xff, 0xd8, 0xd8));
    palette.setColor(QPalette::Text, QColor(0x9c, 0x00, 0x06));
  } else if (c.required && c.background == ui::kDefaultColor) {
    palette.setColor(QPalette::Base, QColor(0xee, 0xf3, 0xff));
  } else {
    return;
  }
  w->setPalette(palette);
}

Qt::Alignment align_of(ui::Align a) {
  return a == ui::Align::Right    ? Qt::AlignRight
         : a == ui::Align::Center ? Qt::AlignHCenter
                                  : Qt::AlignLeft;
}

namespace {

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

}  // namespace

void limit_width(QWidget* w, const ui::ControlState& c, int extra) {
  int chars = picture_chars(c.picture);
  if (chars <= 0) return;
  const int average = detail::average_letter_width(w->fontMetrics());
  w->setMaximumWidth(std::max(8, chars + 2) * average + extra);
}

}  // namespace tarnuvo::present::detail
