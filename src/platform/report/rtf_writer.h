// RTF output: writes produced pages as an RTF document.
//
// Each text of a page becomes a frame placed on the page (\pvpg\phpg with \posx, \posy and the
// frame's width), so the document keeps the page's layout; lines and boxes become drawing
// objects anchored to the page; images are left out. Pages are separated by \page. Text outside
// ASCII is written as \uN with a one-character fallback, and "{", "}" and "\" are escaped.
// Vertical alignment inside a frame is not kept: every frame starts at its top.
//
// The file is written under a temporary name in the target's folder and renamed over the target
// only when whole, so a failed write never leaves half a file under the real name.
#pragma once

#include <string>
#include <string_view>

#include "platform/report/display_list.h"

namespace tarnuvo::report {

// The RTF text of `doc`.
std::string rtf_document(const Document& doc);

// Writes `doc` to `path`; false with the reason, naming the file, in `error`.
bool write_rtf(const Document& doc, const std::string& path, std::string& error);

// The name an RTF file is written under: ".RTF" appended when the file's own name (the part
// after the last "/") has no ".".
std::string rtf_file_name(std::string_view name);

}  // namespace tarnuvo::report
