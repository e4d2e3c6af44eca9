// Pictures: a viewer that shows a picture from a file or from a record's BLOB in a region of a
// window, and the check-and-read that stores a chosen picture file in a BLOB.
//
// The viewer only describes the picture in the window's model (its bytes or its file name, the
// background and how it is scaled); each presenter draws it, so a picture reaches a thin client
// as bytes like every other change of the window. Everything here belongs to the window's
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/window.h"

namespace tarnuvo::image {

// A picture viewer on a region (or image control) of a window. Settings the desktop has no use
// for (stretch filter, draw mode, master alpha, mouse mode) are kept but change nothing.
class ImageViewer {
 public:
  // Attaches the viewer to control `control` of `window` (which must outlive the viewer).
  void Init(ui::Window& window, int control);
  void SetBkColor(int32_t colour);
  void SetAllowFocus(bool on);
  void SetScrollsVisible(bool on);  // the desktop never shows scroll bars on a picture
  void SetMouseMode(int mode);
  void SetStretchFilter(int filter);
  void SetDrawMode(int mode);
  void SetMasterAlpha(int alpha);
  // The picture of a file ("productos_pic.jpg", ".\productos_pic.jpg"): presenters look for it
  // in the data folder, then among the program's own pictures.
  void LoadFromFile(std::string_view file);
  // The picture whose bytes a BLOB holds (empty bytes: no picture).
  void LoadFromBlob(std::string_view bytes);
  void ZoomToFitWidth();
  void ZoomToFitHeight();

  bool attached() const { return window_ != nullptr; }

 private:
  ui::ControlState* state();

  ui::Window* window_ = nullptr;
  int control_ = 0;
  bool allow_focus_ = true;
  int mouse_mode_ = 0, stretch_filter_ = 0, draw_mode_ = 0, master_alpha_ = 255;
};

// Why a picture file was not stored.
enum class FileToBlobStatus : uint8_t {
  Ok = 0,
  NoFile,         // empty path, missing, or not a regular file (a folder, a device)
  TooLarge,       // more than kMaxPictureBytes
  NotAPicture,    // the bytes do not decode as a picture
  Unreadable,     // the file could not be read (permissions, a read error)
  TooManyPixels,  // more than kMaxPicturePixels
};
inline constexpr uintmax_t kMaxPictureBytes = uintmax_t{64} << 20;  // 64 MB
// 100 million pixels: every camera photo up to 10000 x 10000 (a 48-megapixel photo is 8000 x 6000).
inline constexpr uint64_t kMaxPicturePixels = 100'000'000;

// What CheckPicture found: Ok, NotAPicture or TooManyPixels, and the size when known.
struct PictureCheck {
  FileToBlobStatus status = FileToBlobStatus::NotAPicture;
  int width = 0, height = 0;
};
// Whether `bytes` decode as a picture of at most kMaxPicturePixels.
PictureCheck CheckPicture(std::string_view bytes);
// Lets the image decoder allocate pictures of `pixels` (its default refuses big photos). Called
// by CheckPicture and by presenters before they decode.
void AllowPicturesUpTo(uint64_t pixels);

// IMAGE:FILETOBLOB: reads the picture file at `path` (used whole, any length) into `bytes`, as
// they are on disk, when it is a regular file of at most kMaxPictureBytes that decodes as a
// picture of at most kMaxPicturePixels. On any other answer `bytes` is left unchanged; a read
// error answers Unreadable (nothing throws). `details` (optional) receives the picture's size.
FileToBlobStatus FileToBlob(const std::string& path, std::string& bytes,
                            PictureCheck* details = nullptr);

// A sentence for the user saying why the file was not stored ("" for Ok).
std::string FileToBlobMessage(FileToBlobStatus status, const std::string& path,
                              const PictureCheck& details = {});

}  // namespace tarnuvo::image
