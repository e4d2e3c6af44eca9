/*
 * Paints a canvas control's shapes, stored in hundredths of a millimetre, as pixels scaled by the
 * screen's logical resolution and the zoom, and turns mouse gestures and dropped list rows into
 * user actions. show_canvas hands the control's shapes to set_shapes, which caches image files,
 * resizes the surface through fit and repaints. A press picks the gesture in start_gesture, moves
 * only set the pointer and the drag flag for paint_feedback, and the release sends one Click or
 * Drag through send, which converts pixels back to canvas units. The callback built in make_canvas
 * stamps the window and control id and passes the action to the host.
 */
#include "platform/present/qt/qt_canvas.h"

#include <QApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "platform/present/qt/controls/control_kinds.h"
#include "platform/present/qt/qt_presenter_parts.h"
#include "platform/ui/events.h"

namespace tarnuvo::present {
namespace {

constexpr int kHandle = 6;       // a selection handle's side, pixels
constexpr int kEdgeReach = 3;    // how near a band's lower edge a press takes the edge, pixels
constexpr int kMinGridStep = 4;  // grid dots closer than this (pixels) are not drawn
constexpr int kNameGutter = 96;  // right of the shapes: the bands' names, clear of the items
const QColor kGutter(0xee, 0xf0, 0xf3);
const QColor kSelection(0x1f, 0x4e, 0xa8);
const QColor kBandEdge(0xb8, 0xbe, 0xc8);
const QColor kBandName(0x70, 0x78, 0x88);
const QColor kItemOutline(0xc8, 0xcc, 0xd4);

// Kinds whose font is set up and whose text is drawn even when the text is empty; any other kind
// reaches its text only when it has some.
bool is_text(const std::string& kind) {
  return kind == "text" || kind == "field" || kind == "expr" || kind == "page" || kind == "date";
}

// Only Shift and Ctrl reach the action; Alt and Meta are dropped.
int modifier_keys(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? ui::key::Shift : 0) |
         (m & Qt::ControlModifier ? ui::key::Ctrl : 0);
}

// Right and Center are the only alignments told apart; every other alignment draws left.
Qt::Alignment text_align(ui::Align a) {
  return a == ui::Align::Right    ? Qt::AlignRight
         : a == ui::Align::Center ? Qt::AlignHCenter
                                  : Qt::AlignLeft;
}

}  // namespace

// Writes the window as 64-bit unsigned, then list and row as 32-bit signed, 16 bytes in all;
// read_list_row must read them in this order. The new QMimeData goes to the caller.
QMimeData* list_row_data(ui::WindowId window, int list, int row) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << static_cast<quint64>(window) << static_cast<qint32>(list) << static_cast<qint32>(row);
  auto* data = new QMimeData;
  data->setData(kListRowMime, bytes);
  return data;
}

bool read_list_row(const QMimeData* data, ui::WindowId& window, int& list, int& row) {
  if (!data || !data->hasFormat(kListRowMime)) return false;
  QDataStream in(data->data(kListRowMime));
  quint64 w = 0;
  qint32 l = 0, r = 0;
  in >> w >> l >> r;
  // Data shorter than the 16 bytes leaves the stream past its end, so this rejects it and leaves
  // the outputs untouched.
  if (in.status() != QDataStream::Ok) return false;
  window = static_cast<ui::WindowId>(w);
  list = l;
  row = r;
  return true;
}

// --- The surface --------------------------------------------------------------------------------

CanvasSurface::CanvasSurface(QWidget* parent, ui::WindowId window,
                             std::function<void(ui::UserAction)> send)
    : QWidget(parent), window_(window), send_(std::move(send)) {
  // paintEvent fills every exposed pixel white first, so Qt need not clear the background.
  setAcceptDrops(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);  // the scroll area around it takes the focus and the keys
  // With no shapes yet this gives a 97 by 1 pixel surface: one pixel of page plus the gutter.
  fit();
}

// 2540 hundredths of a millimetre make an inch; at 96 dots per inch and zoom 1 this is about
// 0.0378, so 1000 units (1 cm) is about 37.8 pixels.
double CanvasSurface::scale() const { return logicalDpiX() / 2540.0 * zoom_; }

// Rounds to the nearest unit: 37 pixels at 0.0378 per unit gives 979.
QPoint CanvasSurface::to_points(QPointF px) const {
  const double s = scale();
  return QPoint(static_cast<int>(std::lround(px.x() / s)),
                static_cast<int>(std::lround(px.y() / s)));
}

// Width and height may be negative (a line runs from its top left to its bottom right), so hit
// tests and culling normalize the result.
QRectF CanvasSurface::rect_of(const ui::Shape& s) const {
  const double k = scale();
  return QRectF(s.x * k, s.y * k, s.w * k, s.h * k);
}

void CanvasSurface::set_shapes(std::vector<ui::Shape> shapes) {
  // Equal shapes cost no repaint. Picture cache entries are never dropped, so each file is read at
  // most once over the surface's life.
  if (shapes == shapes_) return;
  shapes_ = std::move(shapes);
  for (const ui::Shape& s : shapes_) {
    if (s.kind != "image") continue;
    const QString file = detail::qs(s.text);
    if (!pictures_.contains(file)) pictures_.insert(file, detail::picture(s.text));
  }
  // A gesture goes on over shapes that changed under it (the answer to the click before it may
  // come in the middle): what it moves is kept by the shapes' ids.
  fit();
  update();
}

void CanvasSurface::set_zoom(double zoom) {
  // Out-of-range zooms are held to 10 % to 800 %: 10 becomes 8.
  zoom_ = std::clamp(zoom, 0.1, 8.0);
  fit();
  update();
}

// As big as the shapes at the zoom.
void CanvasSurface::fit() {
  int right = 0, bottom = 0;
  for (const ui::Shape& s : shapes_) {
    // A grid's width and height are its step, not an extent, so it does not size the page.
    if (s.kind == "grid") continue;
    // Both edges count because a width can be negative: x 1000 with w -400 still reaches 1000.
    right = std::max({right, s.x, s.x + s.w});
    bottom = std::max({bottom, s.y, s.y + s.h});
  }
  // For a right edge of 20000 units at scale 0.0378 this is ceil(756) + 1 = 757, so the surface is
  // 853 pixels wide.
  page_right_ = static_cast<int>(std::ceil(right * scale())) + 1;
  const QSize want(page_right_ + kNameGutter, static_cast<int>(std::ceil(bottom * scale())) + 1);
  if (want != size()) resize(want);
}

// --- Painting ------------------------------------------------------------------------------------

void CanvasSurface::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRect exposed = e->rect();
  p.fillRect(exposed, Qt::white);
  p.fillRect(QRect(page_right_, 0, kNameGutter, height()).intersected(exposed), kGutter);
  // Shapes paint in vector order, later ones on top; start_gesture walks the vector backwards to
  // hit the front one.
  for (const ui::Shape& s : shapes_) paint_shape(p, s, exposed);
  // Handles over everything, so an item in front does not hide another's.
  p.setPen(Qt::NoPen);
  p.setBrush(kSelection);
  for (const ui::Shape& s : shapes_) {
    if (!s.selected || s.kind == "band" || s.kind == "grid") continue;
    const QRectF r = rect_of(s).normalized();
    // Eight handles per selected item: four corners and four edge midpoints, the centre skipped.
    for (double x : {r.left(), r.center().x(), r.right()}) {
      for (double y : {r.top(), r.center().y(), r.bottom()}) {
        if (x == r.center().x() && y == r.center().y()) continue;
        p.drawRect(QRectF(x - kHandle / 2.0, y - kHandle / 2.0, kHandle, kHandle));
      }
    }
  }
  // Feedback shows only once the pointer has passed the drag distance.
  if (dragging_) paint_feedback(p);
}

void CanvasSurface::paint_shape(QPainter& p, const ui::Shape& s, const QRect& exposed) {
  if (s.kind == "grid") return paint_grid(p, s, exposed);
  const QRectF r = rect_of(s);
  const int reach = s.kind == "band" ? kNameGutter : kHandle;
  // Skips shapes clear of the exposed area; the margin covers handles, a band's name reaching into
  // the gutter and the 12 pixels below a band that its name box may take.
  if (!r.normalized().adjusted(-kHandle, -kHandle, reach, kHandle + 12).intersects(exposed)) return;
  const QColor ink = s.color == ui::kDefaultColor ? QColor(Qt::black) : detail::color_of(s.color);
  if (s.kind == "band") {
    // A strip across the canvas, its lower edge a line to drag (on into the gutter), its name
    // in the gutter beside it.
    if (s.background != ui::kDefaultColor) p.fillRect(r, detail::color_of(s.background));
    p.setPen(QPen(kBandEdge, 1));
    // The line runs on through the gutter, half a pixel up so it sits on the band's last pixel
    // row.
    p.drawLine(QPointF(r.left(), r.bottom() - 0.5), QPointF(width(), r.bottom() - 0.5));
    QFont small = font();
    small.setPointSizeF(7);
    p.setFont(small);
    p.setPen(kBandName);
    // At least 12 pixels high so a thin band still shows its name.
    p.drawText(QRectF(page_right_ + 4, r.top() + 1, kNameGutter - 6, std::max(r.height(), 12.0)),
               Qt::AlignLeft | Qt::AlignTop, detail::qs(s.text));
    return;
  }
  if (s.kind == "line") {
    p.setPen(QPen(ink, 1));
    p.drawLine(r.topLeft(), r.bottomRight());
    return;
  }
  if (s.background != ui::kDefaultColor) p.fillRect(r, detail::color_of(s.background));
  if (s.kind == "box") {
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    return;
  }
  if (s.kind == "image") {
    // set_shapes loaded every image name, so this finds an entry; a file that could not be read
    // gives a null pixmap and the dashed box with the file name.
    const QPixmap& picture = pictures_[detail::qs(s.text)];
    if (!picture.isNull()) {
      p.drawPixmap(r, picture, QRectF(picture.rect()));
    } else {
      p.setPen(QPen(kItemOutline, 1, Qt::DashLine));
      p.drawRect(r);
      p.setPen(kBandName);
      p.drawText(r, Qt::AlignCenter, detail::qs(s.text));
    }
    return;
  }
  // A text box: its outline faint, its text in its font, cut at the box.
  p.setPen(QPen(kItemOutline, 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
  if (!is_text(s.kind) && s.text.empty()) return;
  QFont f = font();
  if (!s.font.empty()) f.setFamily(detail::qs(s.font));
  // The point size follows the zoom: 10 points at zoom 2 draws at 20, and no size means 9.
  f.setPointSizeF((s.font_size > 0 ? s.font_size : 9) * zoom_);
  f.setBold(s.bold);
  f.setItalic(s.italic);
  p.setFont(f);
  p.setPen(ink);
  // save and restore keep the clip from cutting the shapes painted after this one.
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  p.drawText(r, text_align(s.align) | Qt::AlignTop | Qt::TextSingleLine, detail::qs(s.text));
  p.restore();
}

void CanvasSurface::paint_grid(QPainter& p, const ui::Shape& s, const QRect& exposed) {
  // A step of 500 units at 0.0378 is about 19 pixels; steps under 4 pixels draw no dots at all.
  const double dx = s.w * scale(), dy = s.h * scale();
  if (dx < kMinGridStep || dy < kMinGridStep) return;
  QPolygon dots;
  // Dots sit on multiples of the step from the surface's own corner, the first one at or after the
  // exposed edge.
  const int first_column = static_cast<int>(std::ceil(exposed.left() / dx));
  const int first_row = static_cast<int>(std::ceil(exposed.top() / dy));
  for (int row = first_row; row * dy <= exposed.bottom(); ++row) {
    for (int column = first_column; column * dx <= exposed.right(); ++column)
      dots << QPoint(static_cast<int>(column * dx), static_cast<int>(row * dy));
  }
  p.setPen(QPen(kBandEdge, 1));
  p.drawPoints(dots);
}

void CanvasSurface::paint_feedback(QPainter& p) {
  p.setPen(QPen(kSelection, 1, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  // Pixels moved since the press, added to each moving shape's outline.
  const QPoint moved = now_ - press_;
  if (gesture_ == Gesture::Move) {
    for (const ui::Shape& s : shapes_) {
      if (std::find(moving_.begin(), moving_.end(), s.id) == moving_.end()) continue;
      if (s.kind == "line") {
        const QRectF r = rect_of(s).translated(moved);
        p.drawLine(r.topLeft(), r.bottomRight());
      } else {
        p.drawRect(rect_of(s).translated(moved));
      }
    }
  } else if (gesture_ == Gesture::Edge) {
    p.drawLine(QPoint(0, now_.y()), QPoint(width(), now_.y()));
  } else if (gesture_ == Gesture::Rubber) {
    p.drawRect(QRect(press_, now_).normalized());
  }
}

// --- The mouse -----------------------------------------------------------------------------------

// What the press is on decides the feedback (the window decides what the drag does): the front
// item (with the other selected ones when it is selected), else a band's lower edge, else space.
void CanvasSurface::start_gesture(QPoint at) {
  // Empty space is the default, kept when no item or band edge is hit.
  gesture_ = Gesture::Rubber;
  moving_.clear();
  const QPointF point(at);
  for (size_t i = shapes_.size(); i-- > 0;) {
    const ui::Shape& s = shapes_[i];
    if (s.kind == "band" || s.kind == "grid") continue;
    // Two pixels of slack let a thin line or a zero-width item be hit.
    if (!rect_of(s).normalized().adjusted(-2, -2, 2, 2).contains(point)) continue;
    gesture_ = Gesture::Move;
    if (s.selected) {
      for (const ui::Shape& other : shapes_)
        if (other.selected && other.kind != "band") moving_.push_back(other.id);
    } else {
      moving_.push_back(s.id);
    }
    return;
  }
  // Band edges are tried only after no item was hit; the first band within reach wins.
  for (const ui::Shape& s : shapes_) {
    if (s.kind == "band" && std::abs(rect_of(s).bottom() - point.y()) <= kEdgeReach) {
      gesture_ = Gesture::Edge;
      return;
    }
  }
}

void CanvasSurface::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // Both points start at the press so the feedback offset starts at zero.
  press_ = now_ = e->position().toPoint();
  pressed_ = true;
  dragging_ = false;
  after_double_ = false;
  start_gesture(press_);
}

void CanvasSurface::mouseMoveEvent(QMouseEvent* e) {
  // After a double click, moves draw nothing until the release.
  if (!pressed_ || after_double_) return;
  now_ = e->position().toPoint();
  // Manhattan distance: with a drag distance of 10, a move of 6 right and 3 down (9) stays a
  // click.
  if (!dragging_ && (now_ - press_).manhattanLength() < QApplication::startDragDistance()) return;
  dragging_ = true;
  update();
}

void CanvasSurface::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(e);
  pressed_ = false;
  now_ = e->position().toPoint();
  const bool was_drag = dragging_;
  dragging_ = false;
  gesture_ = Gesture::None;
  // The release ending a double click resets the state above but sends nothing.
  if (after_double_) {
    after_double_ = false;
    return;
  }
  if (was_drag) {
    // A Drag carries press and release points; a Click carries only the press, even if the pointer
    // moved a little.
    send(ui::ActionKind::Drag, press_, e->modifiers(), now_);
    update();  // the feedback goes; the window's answer redraws the shapes
  } else {
    send(ui::ActionKind::Click, press_, e->modifiers());
  }
}

void CanvasSurface::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(e);
  // Qt delivers press, release, double click, release; setting pressed_ here lets that last
  // release through the check above, where after_double_ swallows it.
  pressed_ = true;
  after_double_ = true;
  dragging_ = false;
  send(ui::ActionKind::Double, e->position().toPoint(), e->modifiers());
}

void CanvasSurface::send(ui::ActionKind kind, QPoint at, Qt::KeyboardModifiers modifiers,
                         QPoint to) {
  ui::UserAction a;
  a.kind = kind;
  a.key = modifier_keys(modifiers);
  const QPoint p = to_points(at), q = to_points(to);
  a.x = p.x();
  a.y = p.y();
  if (kind == ui::ActionKind::Drag) {
    a.x2 = q.x();
    a.y2 = q.y();
  }
  // Without a callback the action is dropped.
  if (send_) send_(std::move(a));
}

// --- Rows dropped from a list of the same window ------------------------------------------------

void CanvasSurface::dragEnterEvent(QDragEnterEvent* e) {
  ui::WindowId window = 0;
  int list = 0, row = 0;
  // Only rows from this same window are accepted; other drags are left unaccepted, so no drop is
  // offered.
  if (read_list_row(e->mimeData(), window, list, row) && window == window_)
    e->acceptProposedAction();
}

void CanvasSurface::dragMoveEvent(QDragMoveEvent* e) {
  ui::WindowId window = 0;
  int list = 0, row = 0;
  if (read_list_row(e->mimeData(), window, list, row) && window == window_)
    e->acceptProposedAction();
}

void CanvasSurface::dropEvent(QDropEvent* e) {
  ui::WindowId window = 0;
  int list = 0, row = 0;
  if (!read_list_row(e->mimeData(), window, list, row) || window != window_) return;
  e->acceptProposedAction();
  ui::UserAction a;
  a.kind = ui::ActionKind::Drop;
  // A Drop carries the list id in key and the row in number.
  a.key = list;
  a.number = row;
  const QPoint at = to_points(e->position());
  a.x = at.x();
  a.y = at.y();
  if (send_) send_(std::move(a));
}

// --- The scroll area -----------------------------------------------------------------------------

QtCanvas::QtCanvas(QWidget* parent, ui::WindowId window, std::function<void(ui::UserAction)> send)
    : QScrollArea(parent), surface_(new CanvasSurface(this, window, std::move(send))) {
  setWidget(surface_);
  // The surface keeps the size fit gave it; the area scrolls when that is bigger than its box.
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The surface takes no focus, so the scroll area takes the keys.
  setFocusPolicy(Qt::StrongFocus);
}

// --- The control --------------------------------------------------------------------------------

namespace detail {

QWidget* make_canvas(Making& m) {
  return new QtCanvas(m.parent, m.window(),
                      [host = m.host, window = m.window(), id = m.c.id](ui::UserAction a) {
                        // The surface leaves window and control unset; they are filled in here
                        // before the host sees the action.
                        a.window = window;
                        a.control = id;
                        host.act(std::move(a));
                      });
}

void show_canvas(View& v, const ui::ControlState& c) {
  QWidget* w = show_common(v, c);
  if (!w) return;
  static_cast<QtCanvas*>(w)->surface()->set_shapes(c.shapes);
}

}  // namespace detail

}  // namespace tarnuvo::present
