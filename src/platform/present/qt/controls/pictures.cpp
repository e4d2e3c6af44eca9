// Pictures and click regions (qt_picture.h draws them).
#include "platform/present/qt/controls/control_kinds.h"
#include "platform/present/qt/qt_picture.h"

namespace tarnuvo::present::detail {

QWidget* make_image(Making& m) { return new PictureBox(m.parent); }

QWidget* make_region(Making& m) {
  // A region with a picture takes spare height as an image does; a bare click area does not.
  m.grows = !m.c.image.empty() || !m.c.icon.empty();
  return new PictureBox(m.parent, [host = m.host, window = m.window(), id = m.c.id] {
    host.act(window, id, ui::ActionKind::Press);
  });
}

void show_picture(View& v, const ui::ControlState& c) {
  if (QWidget* w = show_common(v, c)) static_cast<PictureBox*>(w)->show_state(c);
}

}  // namespace tarnuvo::present::detail
