// PDF output: replays produced pages into a PDF file.
//
// The file is written under a temporary name in the target's folder and renamed over the target
// only when whole, so a failed print never leaves half a PDF under the real name. QPdfWriter puts
// only the title, the creator (the application) and its own producer text ("Qt" and its version,
// which it offers no way to change) into the document information; the other document texts go
// into the XMP metadata (dc:title, dc:description for the subject, dc:creator for the author,
// pdf:Keywords, xmp:CreatorTool for the application), whose pdf:Producer repeats Qt's text so
// the two never disagree. The program's name is the application's (both "Tarnuvo" or
// "Tarnuvo 2").
#pragma once

#include <string>

#include "platform/report/display_list.h"

namespace tarnuvo::report {

struct PdfTexts {
  std::string TITLE;
  std::string SUBJECT;
  std::string AUTHOR;
  std::string KEYWORDS;
  std::string APPNAME;
  std::string PROGNAME;
};

// Writes `doc` to `path`; false with the reason in `error` (the target's folder must exist).
bool write_pdf(const Document& doc, const std::string& path, const PdfTexts& texts,
               std::string& error);

// The producer both the document information and the XMP name: the PDF library's.
std::string pdf_producer();

// The XMP packet written with the texts (exposed for tests).
std::string pdf_xmp(const PdfTexts& texts);

}  // namespace tarnuvo::report
