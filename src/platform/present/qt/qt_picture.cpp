#include "platform/present/qt/qt_picture.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/image/image.h"
#include "platform/present/qt/qt_presenter_parts.h"

namespace tarnuvo::present::detail {

PictureBox::PictureBox(QWidget* parent, std::function<void()> on_click)
    : QWidget(parent), on_click_(std::move(on_click)) {
  if (on_click_) setCursor(Qt::PointingHandCursor);
}

void PictureBox::show_state(const ui::ControlState& c) {
  std::string source = c.image.empty() ? "file:" + c.icon : "data:" + c.image;
  if (source != source_) {
    source_ = std::move(source);
    pixmap_ = QPixmap();
    if (!c.image.empty()) {
      image::AllowPicturesUpTo(image::kMaxPicturePixels);
      pixmap_.loadFromData(reinterpret_cast<const uchar*>(c.image.data()),
                           static_cast<uint>(c.image.size()));
    } else if (!c.icon.empty()) {
      pixmap_ = picture(c.icon);
    }
    // A picture takes the room its window has; a text link only its own.
    setSizePolicy(pixmap_.isNull() ? QSizePolicy::Preferred : QSizePolicy::Expanding,
                  pixmap_.isNull() ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    updateGeometry();
  }
  fit_ = c.fit;
  text_ = qs(c.text);
  has_background_ = c.background != ui::kDefaultColor;
  if (has_background_) background_ = color_of(c.background);
  setToolTip(qs(c.tooltip));
  update();
}

QSize PictureBox::sizeHint() const {
  QSize s = pixmap_.isNull() ? QSize(0, 0) : pixmap_.size();
  if (!text_.isEmpty()) {
    QSize t = fontMetrics().size(0, text_) + QSize(4, 2);
    s = s.expandedTo(t);
  }
  if (s.isEmpty()) s = QSize(160, 120);
  return s;
}

QSize PictureBox::minimumSizeHint() const {
  if (!text_.isEmpty() && pixmap_.isNull()) return sizeHint();
  // A picture shown as it is keeps its size (up to a sensible bound); a scaled one may shrink.
  if (fit_ == ui::kFitNone && !pixmap_.isNull()) return pixmap_.size().boundedTo(QSize(800, 600));
  // A scaled picture keeps enough room to be seen.
  if (!pixmap_.isNull()) return pixmap_.size().boundedTo(QSize(160, 120));
  return QSize(32, 24);
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (has_background_) p.fillRect(rect(), background_);
  if (!pixmap_.isNull()) {
    // A scaled picture fills its area as far as its proportion allows; any picture is made
    // smaller rather than cut off.
    QSize size = pixmap_.size();
    if (fit_ != ui::kFitNone || size.width() > width() || size.height() > height()) {
      size = size.scaled(this->size(), Qt::KeepAspectRatio);
    }
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, pixmap_);
  }
  if (!text_.isEmpty()) {
    QFont f = font();
    if (on_click_) f.setUnderline(true);
    p.setFont(f);
    p.setPen(on_click_ ? palette().color(QPalette::Link) : palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
  if (on_click_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    on_click_();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

}  // namespace tarnuvo::present::detail
