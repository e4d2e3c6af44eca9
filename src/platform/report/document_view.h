// The document view of a print ("DOC"): the produced pages as running text, page after page,
// in a window the user reads and closes. It writes nothing.
#pragma once

#include <string>

#include "platform/report/display_list.h"

namespace tarnuvo::report {

// The texts of the pages as lines: the texts of a page in reading order (top to bottom, then
// left to right; texts whose tops lie within a line's height share a line), each page led by
// "Page n of m".
std::string document_text(const Document& doc);

// Shows the window "Document Preview" over the calling thread's windows until the user closes
// it; its status line says the page count and orientation. Runs on a procedure thread.
void WORDPREVIEW(const Document& pages);

}  // namespace tarnuvo::report
