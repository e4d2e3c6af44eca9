// The widget of image controls and regions: a picture (from its bytes or a file) on the
// control's background, as it is or scaled to the widget's width or height; a region may also
// carry a text, shown as a link. A region reports a click at once.
//
// A picture shown as it is with scrolling (kFitScroll, the print preview's zoom) keeps its size
// and gets scroll bars when bigger than the widget; one scaled to the widget's width with
// scrolling (kFitWidthScroll, the preview's "Fit width") gets an up-and-down bar when taller.
// The wheel scrolls either, and PgUp/PgDn typed anywhere in its window page through it before
// they reach the window (which turns the page once the picture is at its end).
#pragma once

#include <QAbstractScrollArea>
#include <QPixmap>
#include <functional>
#include <string>

#include "platform/ui/view_state.h"

namespace tarnuvo::present::detail {

// A window's body over its background picture (`file`, tiled); nothing when it has none.
void paper_window(QWidget* body, const std::string& file);

class PictureBox : public QAbstractScrollArea {
 public:
  explicit PictureBox(QWidget* parent, std::function<void()> on_click = {});

  // Shows what the control's state says (image bytes or icon file, fit, background, text).
  void show_state(const ui::ControlState& c);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  const QPixmap& pixmap() const { return pixmap_; }
  uint8_t fit() const { return fit_; }
  // Where the picture was last painted, in the viewport's coordinates (its size as shown).
  QRect painted() const { return painted_; }
  // One page of scrolling up (< 0) or down (> 0); false when the picture is already at that end
  // (or does not scroll), and the next picture shown then starts at its other end.
  bool page(int direction);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  bool scrolls() const {
    return (fit_ == ui::kFitScroll || fit_ == ui::kFitWidthScroll) && !pixmap_.isNull();
  }
  // The picture's size as a scrolled picture shows it in a room `width` wide.
  QSize scrolled_size(int width) const;
  void update_bars();

  std::function<void()> on_click_;
  QPixmap pixmap_;
  std::string source_;  // what pixmap_ was made from: bytes or file name
  uint8_t fit_ = ui::kFitNone;
  QString text_;
  QColor background_;
  bool has_background_ = false;
  QRect painted_;
  int next_starts_at_ = 0;  // -1: the next picture shows its end (paged back past the top)
};

}  // namespace tarnuvo::present::detail
