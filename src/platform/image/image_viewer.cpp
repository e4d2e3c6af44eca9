/*
 * Describes a picture in the window's control state rather than drawing it. LoadFromFile and
 * LoadFromBlob each clear the other source, so a control carries either a file name or bytes, with
 * the background and fit stored beside them. Init must run first; until it attaches a valid
 * control, every call that writes control state does nothing.
 */
#include "platform/image/image.h"

namespace tarnuvo::image {

void ImageViewer::Init(ui::Window& window, int control) {
  window_ = &window;
  // An invalid control id becomes 0, which state() treats as no control.
  control_ = window.valid(control) ? control : 0;
  if (ui::ControlState* c = state()) c->background = 0xFFFFFF;
}

ui::ControlState* ImageViewer::state() {
  if (window_ == nullptr || control_ == 0) return nullptr;
  return &window_->at(control_);
}

void ImageViewer::SetBkColor(int32_t colour) {
  if (ui::ControlState* c = state()) c->background = colour;
}

void ImageViewer::SetAllowFocus(bool on) { allow_focus_ = on; }
void ImageViewer::SetScrollsVisible(bool) {}
void ImageViewer::SetMouseMode(int mode) { mouse_mode_ = mode; }
void ImageViewer::SetStretchFilter(int filter) { stretch_filter_ = filter; }
void ImageViewer::SetDrawMode(int mode) { draw_mode_ = mode; }
void ImageViewer::SetMasterAlpha(int alpha) { master_alpha_ = alpha; }

void ImageViewer::LoadFromFile(std::string_view file) {
  if (ui::ControlState* c = state()) {
    c->image.clear();
    c->icon = std::string(file);
  }
}

void ImageViewer::LoadFromBlob(std::string_view bytes) {
  if (ui::ControlState* c = state()) {
    c->icon.clear();
    c->image = std::string(bytes);
  }
}

void ImageViewer::ZoomToFitWidth() {
  if (ui::ControlState* c = state()) c->fit = ui::kFitWidth;
}

void ImageViewer::ZoomToFitHeight() {
  if (ui::ControlState* c = state()) c->fit = ui::kFitHeight;
}

}  // namespace tarnuvo::image
