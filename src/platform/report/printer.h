// The printer: the printers this machine offers, the printer dialog (asked through the
// presenter, so it shows wherever the user is) and printing produced pages on a printer.
//
// Printing draws every page through the same replay as the PDF writer, on a QPrinter. Tests and
// the scripted user add a printer that writes its jobs to a PDF file (there is no print server
// on a build machine); it is offered like any other printer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/report/display_list.h"

namespace tarnuvo::report {

// The printers offered, in order: the machine's, then any file printer added.
std::vector<std::string> printer_names();

// The printer a print proposes: `saved` (a layout's saved printer) when it is offered, else the
// one Print Setup chose last, else the machine's default, else the first offered; empty when
// there is none.
std::string current_printer(const std::string& saved = {});

// Adds a printer named `name` that writes each job, as PDF, to `path` (replacing the file).
void add_file_printer(const std::string& name, const std::string& path);
// Removes every file printer and forgets the chosen printer.
void reset_printers();

// The printer dialog titled `title`, with `propose` proposed when it is offered, else the current
// printer. Answers the printer chosen, nullopt when cancelled. With no printer at all it says so
// and answers nullopt.
std::optional<std::string> choose_printer(const std::string& title,
                                          const std::string& propose = {});

// "&Print Setup ...": the printer dialog; the printer chosen becomes the current one.
void Print_Setup();

enum class PrintResult { Printed, Cancelled, Failed };

// Whether a print asks for its printer: the printer dialog, or the proposed printer at once (the
// user has already said "print": the saved set-up, or Print pressed in the preview).
enum class PrinterQuestion { Ask, Proposed };

// Prints every page of `doc` on the printer the dialog titled "Print" chooses (Ask), or on the
// proposed printer (current_printer(saved)) without asking; on paper of the document's size and
// orientation. A failure is said to the user, naming the printer. A document without pages
// prints nothing and answers Cancelled without asking; so does Proposed with no printer at all,
// after saying so.
PrintResult print_document(const Document& doc, PrinterQuestion question = PrinterQuestion::Ask,
                           const std::string& saved = {});

}  // namespace tarnuvo::report
