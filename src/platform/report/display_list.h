// The produced pages of a print: a display list per page that every output replays (the PDF
// writer, the print preview, the printer) or reads (the RTF writer, the document view).
// Coordinates are millimetres from the page's top left corner.
#pragma once

#include <QFont>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRectF>
#include <string>
#include <vector>

#include "platform/report/layout.h"

namespace tarnuvo::report {

struct DrawOp {
  enum Kind { Text, Line, Box, Image };
  // The part of the page it belongs to: the running page header and footer repeat on every page.
  enum Region { Body, PageHeader, PageFooter };
  Kind kind = Text;
  Region region = Body;
  QRectF rect;  // Line: from rect.topLeft() to rect.bottomRight()
  std::string text;
  std::string numbering;  // a page number text before numbering ("Page {n} of {m}"); else empty
  FontSpec font;
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Top;
  bool wrap = false;
  double pen = 0.2;
  std::string fill;
  QImage image;
};

struct Page {
  std::vector<DrawOp> ops;
};

// The Qt font of a font spec, and the Qt text flags of an alignment (with word wrap or not):
// the page production measures with them and every output draws with them.
QFont qfont(const FontSpec& f);
int text_flags(HAlign align, VAlign valign, bool wrap);

// Draws one page's display list with `painter`, at `k` device pixels per millimetre (fonts
// follow the device's own resolution). Every output draws its pages through this.
void replay_page(QPainter& painter, const Page& page, double k);

struct Document {
  double width = 210, height = 297;  // millimetres
  double margin_left = 0, margin_top = 0, margin_right = 0, margin_bottom = 0;
  double footer_height = 0;  // the page footer's band, above the bottom margin
  bool landscape = false;
  std::vector<Page> pages;
};

// Where replaying a whole document on a paged device stopped.
enum class ReplayResult { Done, CannotBegin, CannotTurnPage, CannotEnd };

// Draws every page of `doc` on `device` (a new page before each but the first) at `k` device
// pixels per millimetre: the PDF writer and the printer print through this.
ReplayResult replay_document(QPagedPaintDevice& device, const Document& doc, double k);

// `s` as XML or HTML text: "&", "<", ">" and '"' escaped, control characters but tab and line
// end dropped.
std::string markup_text(const std::string& s);

// Written outputs go to a temporary file beside their target first and are renamed over it only
// when whole. The temporary file is created under an unpredictable name that fits beside any
// target name the folder allows ("." + the target's name, cut to fit, + ".part-" + random),
// exclusively and never through a link, and stays locked while held, so that the start's
// clean-up leaves a live write's file alone. The destructor removes an unfinished one.
class PartFile {
 public:
  PartFile() = default;
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Creates the temporary file for `target`; on failure `error` says why (the system's reason).
  bool create(const std::string& target, std::string& error);
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // The bytes written so far (through fd() or a reopened descriptor of it).
  long long size() const;
  // Flushes the file to disk, makes sure its name still leads to this very file, and renames it
  // over the target. On failure the file is removed and `error` says why.
  bool commit(std::string& error);

 private:
  void discard();
  std::string target_, path_;
  int fd_ = -1;
};

// Whether `name` (a bare file name) is a temporary output file: ours, or an older version's
// "<name>.part-<pid>-<n>".
bool is_part_file_name(const std::string& name);

// Removes the temporary output files killed writes left in `folder` and its subfolders (two levels
// down): never through a link, never one a live write holds. Answers how many went.
int remove_part_litter(const std::string& folder);

}  // namespace tarnuvo::report
