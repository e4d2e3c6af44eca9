// The document view of a print ("DOC"): the produced pages as formatted, read-only text, page
// after page, in a maximised window the user reads, selects from, copies and closes. It writes
// nothing.
#pragma once

#include <string>

#include "platform/report/display_list.h"

namespace tarnuvo::report {

// The texts of the pages as lines: the texts of a page in reading order (top to bottom, then
// left to right; texts whose tops lie within a line's height share a line), each page led by
// "Page n of m".
std::string document_text(const Document& doc);

// The pages as formatted text (HTML): each line of a page as a row of cells placed and aligned
// as on the page (fonts, sizes, bold, italic and underline kept; a filled box behind a line as
// the row's background; a horizontal line as a rule), each page led by a mark "Page n of m".
std::string document_html(const Document& doc);

// Shows the window "Document Preview" over the calling thread's windows until the user closes
// it: the document as a read-only rich text (its plain text for presenters that show no
// formatting); its status line says the page count and orientation. Runs on a procedure thread.
void WORDPREVIEW(const Document& pages);

}  // namespace tarnuvo::report
