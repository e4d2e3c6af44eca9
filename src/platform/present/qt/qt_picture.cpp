#include "platform/present/qt/qt_picture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>

#include "platform/image/image.h"
#include "platform/present/qt/qt_presenter_parts.h"

namespace tarnuvo::present::detail {
namespace {

// PgUp and PgDn in a window that shows a scrolled picture page through the picture first. Keys
// that a list or a text uses itself stay theirs.
class PictureKeys : public QObject {
 public:
  explicit PictureKeys(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() != Qt::Key_PageDown && k->key() != Qt::Key_PageUp) ||
        (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
      return false;
    }
    auto* focus = qobject_cast<QWidget*>(watched);
    if (!focus || qobject_cast<QAbstractItemView*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
        qobject_cast<QTextEdit*>(focus)) {
      return false;
    }
    QWidget* window = focus->window();
    for (QWidget* w = focus; w; w = w->parentWidget()) {
      if (qobject_cast<QMdiSubWindow*>(w)) {
        window = w;
        break;
      }
    }
    const int direction = k->key() == Qt::Key_PageDown ? 1 : -1;
    bool paged = false;
    // (No meta-object of its own: found among the scroll areas by its C++ type.)
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
      auto* box = dynamic_cast<PictureBox*>(area);
      if (box && box->isVisible() && box->fit() == ui::kFitScroll) {
        paged = box->page(direction) || paged;
      }
    }
    return paged;
  }
};

void watch_picture_keys() {
  static QPointer<PictureKeys> keys;
  if (!keys) keys = new PictureKeys(qApp);
}

}  // namespace

void paper_window(QWidget* body, const std::string& file) {
  if (file.empty()) return;
  const QPixmap tile = picture(file);
  if (tile.isNull()) return;
  QPalette palette = body->palette();
  palette.setBrush(QPalette::Window, QBrush(tile));
  body->setPalette(palette);
  body->setAutoFillBackground(true);
}

PictureBox::PictureBox(QWidget* parent, std::function<void()> on_click)
    : QAbstractScrollArea(parent), on_click_(std::move(on_click)) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);
  if (on_click_) viewport()->setCursor(Qt::PointingHandCursor);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  watch_picture_keys();
}

void PictureBox::show_state(const ui::ControlState& c) {
  std::string source = c.image.empty() ? "file:" + c.icon : "data:" + c.image;
  const bool fit_changed = c.fit != fit_;
  fit_ = c.fit;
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
    update_bars();
    // A new picture (the next page) shows from its top, or from its end when paged back to.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(next_starts_at_ < 0 ? verticalScrollBar()->maximum() : 0);
    next_starts_at_ = 0;
  } else if (fit_changed) {
    update_bars();
  }
  text_ = qs(c.text);
  has_background_ = c.background != ui::kDefaultColor;
  if (has_background_) background_ = color_of(c.background);
  setToolTip(qs(c.tooltip));
  viewport()->update();
}

QSize PictureBox::scrolled_size(int width) const {
  if (fit_ != ui::kFitWidthScroll || pixmap_.width() <= 0) return pixmap_.size();
  return QSize(width,
               static_cast<int>(static_cast<qint64>(pixmap_.height()) * width / pixmap_.width()));
}

void PictureBox::update_bars() {
  const Qt::ScrollBarPolicy policy = scrolls() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  if (fit_ == ui::kFitWidthScroll && scrolls()) {
    // The bar's need is judged at the whole width, so that showing it cannot take it away again.
    const QRect whole = contentsRect();
    const bool taller = scrolled_size(whole.width()).height() > whole.height();
    setVerticalScrollBarPolicy(taller ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  } else {
    setVerticalScrollBarPolicy(policy);
    setHorizontalScrollBarPolicy(policy);
  }
  const QSize room = viewport()->size();
  const QSize size = scrolls() ? scrolled_size(room.width()) : QSize(0, 0);
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  h->setRange(0, std::max(0, size.width() - room.width()));
  h->setPageStep(room.width());
  h->setSingleStep(20);
  v->setRange(0, std::max(0, size.height() - room.height()));
  v->setPageStep(room.height());
  v->setSingleStep(20);
}

bool PictureBox::page(int direction) {
  if (!scrolls()) return false;
  QScrollBar* v = verticalScrollBar();
  const int before = v->value();
  v->triggerAction(direction > 0 ? QAbstractSlider::SliderPageStepAdd
                                 : QAbstractSlider::SliderPageStepSub);
  if (v->value() != before) return true;
  next_starts_at_ = direction < 0 ? -1 : 0;
  return false;
}

QSize PictureBox::sizeHint() const {
  QSize s = pixmap_.isNull() ? QSize(0, 0) : pixmap_.size();
  if (scrolls()) s = s.boundedTo(QSize(800, 600));
  // A scaled picture asks for no more than its least: it takes what the window has left.
  if (!scrolls() && fit_ != ui::kFitNone) s = minimumSizeHint();
  if (!text_.isEmpty()) {
    QSize t = fontMetrics().size(0, text_) + QSize(4, 2);
    s = s.expandedTo(t);
  }
  if (s.isEmpty()) s = QSize(160, 120);
  return s;
}

QSize PictureBox::minimumSizeHint() const {
  if (!text_.isEmpty() && pixmap_.isNull()) return sizeHint();
  // A scrolled picture needs only room to be seen; the bars reach the rest.
  if (scrolls()) return QSize(160, 120);
  // A picture shown as it is keeps its size (up to a sensible bound); a scaled one may shrink.
  if (fit_ == ui::kFitNone && !pixmap_.isNull()) return pixmap_.size().boundedTo(QSize(800, 600));
  // A scaled picture keeps enough room to be seen.
  if (!pixmap_.isNull()) return pixmap_.size().boundedTo(QSize(160, 100));
  return QSize(32, 24);
}

void PictureBox::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  update_bars();
}

void PictureBox::scrollContentsBy(int, int) { viewport()->update(); }

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QRect room = viewport()->rect();
  if (has_background_) p.fillRect(room, background_);
  painted_ = QRect();
  if (!pixmap_.isNull()) {
    QSize size = scrolls() ? scrolled_size(room.width()) : pixmap_.size();
    QRect target;
    if (scrolls()) {
      // As it is: centred while it is smaller than the room, else where the bars have it.
      target = QRect(QPoint(0, 0), size);
      target.moveLeft(size.width() < room.width() ? (room.width() - size.width()) / 2
                                                  : -horizontalScrollBar()->value());
      target.moveTop(size.height() < room.height() ? (room.height() - size.height()) / 2
                                                   : -verticalScrollBar()->value());
    } else {
      // A scaled picture fills its area as far as its proportion allows; any other picture is
      // made smaller rather than cut off.
      if (fit_ != ui::kFitNone || size.width() > room.width() || size.height() > room.height()) {
        size = size.scaled(room.size(), Qt::KeepAspectRatio);
      }
      target = QRect(QPoint(0, 0), size);
      target.moveCenter(room.center());
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, pixmap_);
    painted_ = target;
  }
  if (!text_.isEmpty()) {
    QFont f = font();
    if (on_click_) f.setUnderline(true);
    p.setFont(f);
    p.setPen(on_click_ ? palette().color(QPalette::Link) : palette().color(QPalette::WindowText));
    p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, text_);
  }
}

bool PictureBox::event(QEvent* e) {
  // A click that reaches the box itself rather than its viewport (the area passes those on).
  if (e->type() == QEvent::MouseButtonRelease && on_click_) {
    mouseReleaseEvent(static_cast<QMouseEvent*>(e));
    return true;
  }
  return QAbstractScrollArea::event(e);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
  if (on_click_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    on_click_();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(e);
}

}  // namespace tarnuvo::present::detail
