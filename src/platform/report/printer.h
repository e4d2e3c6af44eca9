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

// The printer a print proposes: the one Print Setup chose last, else the machine's default,
// else the first offered; empty when there is none.
std::string current_printer();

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

// Asks for the printer (the printer dialog titled "Print") and prints every page of `doc` there,
// on paper of the document's size and orientation. A failure is said to the user, naming the
// printer. A document without pages prints nothing and answers Cancelled without asking.
// With `printer` named and offered (a layout's saved printer) it prints there without asking.
PrintResult print_document(const Document& doc, const std::string& printer = {});

}  // namespace tarnuvo::report
