// The widget of image controls and regions: a picture (from its bytes or a file) on the
// control's background, as it is or scaled to the widget's width or height, with no scroll
// bars; a region may also carry a text, shown as a link. A region reports a click at once.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/ui/view_state.h"

namespace tarnuvo::present::detail {

class PictureBox : public QWidget {
 public:
  explicit PictureBox(QWidget* parent, std::function<void()> on_click = {});

  // Shows what the control's state says (image bytes or icon file, fit, background, text).
  void show_state(const ui::ControlState& c);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  const QPixmap& pixmap() const { return pixmap_; }
  uint8_t fit() const { return fit_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  std::function<void()> on_click_;
  QPixmap pixmap_;
  std::string source_;  // what pixmap_ was made from: bytes or file name
  uint8_t fit_ = ui::kFitNone;
  QString text_;
  QColor background_;
  bool has_background_ = false;
};

}  // namespace tarnuvo::present::detail
