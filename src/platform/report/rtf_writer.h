// RTF output: writes produced pages as an RTF document a word processor opens as ordinary,
// editable text.
//
// The texts of a page that share a line (tops within 2 mm) become one paragraph: a single text is
// placed by indents and aligned in its own width; several are placed by tab stops (right-aligned
// texts on right tabs, centred ones on centre tabs), so columns line up and the text flows; a
// line holding a text wrapped over several lines becomes a table row with a cell per text. Space
// between lines is kept as space before the paragraph. A filled box behind a line shades its
// paragraph (or cells); a horizontal line becomes a paragraph's bottom border over its width;
// vertical lines and unfilled boxes are left out. Pictures are embedded as PNG (\pngblip). Pages
// are separated by \page where the produced pages break; the running page header and footer
// become the word processor's header and footer, the page number and count as its PAGE and
// NUMPAGES fields (a first page with a title above the header keeps the header in its text and
// has an empty header of its own). Text outside ASCII is written as \uN with a one-character
// fallback, and "{", "}" and "\" are escaped.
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
