#include "platform/report/printer.h"

namespace tarnuvo::report {

std::vector<std::string> printer_names() { return {}; }
std::string current_printer() { return {}; }
void add_file_printer(const std::string&, const std::string&) {}
void reset_printers() {}
std::optional<std::string> choose_printer(const std::string&) { return std::nullopt; }
void Print_Setup() {}
PrintResult print_document(const Document&) { return PrintResult::Cancelled; }

}  // namespace tarnuvo::report
