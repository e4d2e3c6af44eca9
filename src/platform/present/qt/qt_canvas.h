// The desktop's canvas: the shapes of a canvas control (hundredths of a millimetre from its top
// left corner) painted at a zoom, in a scroll area when bigger than its box.
//
// The user's mouse becomes one action per gesture: a press and release without moving past the
// drag distance is a Click, a press moved further is a Drag sent once at the release (the
// feedback meanwhile, the moved outlines or a rubber band, is drawn here: no mouse move crosses
// the wire), a double click is a Double, a list row dropped on it is a Drop. Shift and Ctrl go in
// the action's key.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QPoint>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <vector>

#include "platform/ui/presenter.h"
#include "platform/ui/view_state.h"

class QMimeData;

namespace tarnuvo::present {

// A list row on its way to a canvas: which window, list control and visible row (1-based).
inline constexpr char kListRowMime[] = "application/x-tarnuvo-list-row";
QMimeData* list_row_data(ui::WindowId window, int list, int row);
// False when the data carries no list row.
bool read_list_row(const QMimeData* data, ui::WindowId& window, int& list, int& row);

// What the canvas paints on: its shapes at the zoom, the drag feedback, the handles.
class CanvasSurface : public QWidget {
 public:
  // `send`: an action of the user (kind, key, x, y, x2, y2, and a Drop's list and row set).
  CanvasSurface(QWidget* parent, ui::WindowId window, std::function<void(ui::UserAction)> send);

  void set_shapes(std::vector<ui::Shape> shapes);
  const std::vector<ui::Shape>& shapes() const { return shapes_; }
  // 1.0 is 100 %: a millimetre of the canvas is a millimetre at the screen's logical resolution.
  void set_zoom(double zoom);
  double zoom() const { return zoom_; }
  // Pixels per hundredth of a millimetre.
  double scale() const;
  QPointF to_pixels(int x, int y) const { return QPointF(x * scale(), y * scale()); }
  QPoint to_points(QPointF px) const;

  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  // What a press started: moving shapes, a band's lower edge, or a rubber band on empty space.
  enum class Gesture { None, Move, Edge, Rubber };
  QRectF rect_of(const ui::Shape& s) const;
  void paint_shape(QPainter& p, const ui::Shape& s, const QRect& exposed);
  void paint_grid(QPainter& p, const ui::Shape& s, const QRect& exposed);
  void paint_feedback(QPainter& p);
  void start_gesture(QPoint at);
  void send(ui::ActionKind kind, QPoint at, Qt::KeyboardModifiers modifiers, QPoint to = {});
  void fit();

  ui::WindowId window_;
  std::function<void(ui::UserAction)> send_;
  std::vector<ui::Shape> shapes_;
  QHash<QString, QPixmap> pictures_;  // the image shapes' files, read once
  double zoom_ = 1.0;
  int page_right_ = 0;  // pixels: the shapes' right edge, where the gutter of band names starts
  Gesture gesture_ = Gesture::None;
  std::vector<int> moving_;  // the ids of the shapes a Move drags along
  QPoint press_, now_;
  bool pressed_ = false;
  bool dragging_ = false;      // moved past the drag distance
  bool after_double_ = false;  // the release that ends a double click sends nothing
};

// The scroll area around a surface (the control's widget; it takes the focus and the keys).
class QtCanvas : public QScrollArea {
 public:
  QtCanvas(QWidget* parent, ui::WindowId window, std::function<void(ui::UserAction)> send);
  CanvasSurface* surface() const { return surface_; }

 private:
  CanvasSurface* surface_;
};

}  // namespace tarnuvo::present
