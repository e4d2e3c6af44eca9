#include "platform/report/printer.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "platform/ui/dialogs.h"

namespace tarnuvo::report {
namespace {

struct FilePrinter {
  std::string name;
  std::string path;
};

// The printers added and the one Print Setup chose, shared by every thread.
struct Printers {
  std::mutex mutex;
  std::vector<FilePrinter> files;
  std::string chosen;
};

Printers& printers() {
  static Printers p;
  return p;
}

// The file a file printer named `name` writes; nullopt for a machine's printer.
std::optional<std::string> file_of(const std::string& name) {
  Printers& p = printers();
  std::lock_guard lock(p.mutex);
  for (const FilePrinter& f : p.files)
    if (f.name == name) return f.path;
  return std::nullopt;
}

// Qt's print support loads its plugin on first use and is not said to be thread-safe: every
// thread asks it under this lock.
std::mutex& print_support() {
  static std::mutex m;
  return m;
}

// The machine's printers need Qt's print support, which needs a GUI application.
std::vector<std::string> machine_printers() {
  std::vector<std::string> out;
  if (QGuiApplication::instance() == nullptr) return out;
  std::lock_guard lock(print_support());
  for (const QString& n : QPrinterInfo::availablePrinterNames()) {
    // The printer dialog's request separates names with "|".
    if (!n.contains('|')) out.push_back(n.toStdString());
  }
  return out;
}

// The printer proposed among `names`: the saved one, Print Setup's choice, the machine's
// default, the first.
std::string proposed(const std::vector<std::string>& names, const std::string& saved = {}) {
  if (names.empty()) return {};
  auto offered = [&names](const std::string& n) {
    return !n.empty() && std::find(names.begin(), names.end(), n) != names.end();
  };
  if (offered(saved)) return saved;
  {
    Printers& p = printers();
    std::lock_guard lock(p.mutex);
    if (offered(p.chosen)) return p.chosen;
  }
  if (QGuiApplication::instance() != nullptr) {
    std::lock_guard lock(print_support());
    const std::string machine_default = QPrinterInfo::defaultPrinterName().toStdString();
    if (offered(machine_default)) return machine_default;
  }
  return names.front();
}

// Paper, orientation and no margins of `doc` on `printer`; the page is drawn from the sheet's
// corner. A real printer may refuse margins below its own; then its own are kept.
void set_page(QPrinter& printer, const Document& doc) {
  const bool landscape = doc.landscape || doc.width > doc.height;
  const QPageSize size(QSizeF(std::min(doc.width, doc.height), std::max(doc.width, doc.height)),
                       QPageSize::Millimeter);
  const QPageLayout::Orientation orientation =
      landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
  printer.setFullPage(true);
  if (!printer.setPageLayout(
          QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter))) {
    printer.setPageSize(size);
    printer.setPageOrientation(orientation);
  }
}

// Draws every page of `doc` on `printer`; false with the reason in `error`.
// `cannot_open` says why when the printer cannot be opened.
bool draw_pages(QPrinter& printer, const Document& doc, const std::string& cannot_open,
                std::string& error) {
  switch (replay_document(printer, doc, printer.resolution() / 25.4)) {
    case ReplayResult::Done:
      return true;
    case ReplayResult::CannotBegin:
      error = cannot_open;
      break;
    case ReplayResult::CannotTurnPage:
      error = "a new page could not be started";
      break;
    case ReplayResult::CannotEnd:
      error = "the job could not be finished";
      break;
  }
  return false;
}

// A file printer writes a temporary file beside its target and renames it over the target only
// when whole, so a failed job never leaves half a PDF under the target's name.
bool print_to_file(const Document& doc, const std::string& path, std::string& error) {
  PartFile part;
  std::string why;
  if (!part.create(path, why)) {
    error = "the file " + path + " could not be created (" + why + ")";
    return false;
  }
  bool ok = false;
  {
    std::unique_lock support(print_support());
    QPrinter printer(QPrinterInfo(), QPrinter::HighResolution);  // no machine printer: PDF
    support.unlock();
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The printer writes by name: the temporary file's own descriptor, never the name in the
    // folder (which anyone who may write there could replace).
    printer.setOutputFileName(QString::fromStdString("/proc/self/fd/" + std::to_string(part.fd())));
    printer.setCreator("Tarnuvo");
    set_page(printer, doc);
    ok = draw_pages(printer, doc, "the file " + path + " could not be created", error);
  }
  if (ok && part.size() <= 0) {
    error = "nothing was written to " + path;
    return false;
  }
  if (!ok) return false;
  if (part.commit(why)) return true;
  error = "the file " + path + " could not be written (" + why + ")";
  return false;
}

bool print_on_machine_printer(const Document& doc, const std::string& name, std::string& error) {
  std::unique_lock support(print_support());
  QPrinter printer(QPrinterInfo::printerInfo(QString::fromStdString(name)),
                   QPrinter::HighResolution);
  support.unlock();
  if (!printer.isValid() || printer.outputFormat() != QPrinter::NativeFormat ||
      printer.printerName() != QString::fromStdString(name)) {
    error = "the printer is not available";
    return false;
  }
  printer.setCreator("Tarnuvo");
  set_page(printer, doc);
  return draw_pages(printer, doc, "the printer could not be opened", error);
}

}  // namespace

std::vector<std::string> printer_names() {
  std::vector<std::string> names = machine_printers();
  Printers& p = printers();
  std::lock_guard lock(p.mutex);
  for (const FilePrinter& f : p.files)
    if (std::find(names.begin(), names.end(), f.name) == names.end()) names.push_back(f.name);
  return names;
}

std::string current_printer(const std::string& saved) { return proposed(printer_names(), saved); }

void add_file_printer(const std::string& name, const std::string& path) {
  Printers& p = printers();
  std::lock_guard lock(p.mutex);
  for (FilePrinter& f : p.files) {
    if (f.name == name) {
      f.path = path;
      return;
    }
  }
  p.files.push_back({name, path});
}

void reset_printers() {
  Printers& p = printers();
  std::lock_guard lock(p.mutex);
  p.files.clear();
  p.chosen.clear();
}

std::optional<std::string> choose_printer(const std::string& title, const std::string& propose) {
  const std::vector<std::string> names = printer_names();
  if (names.empty()) {
    ui::message("No printer is installed.", title, data::Icon::Exclamation);
    return std::nullopt;
  }
  const bool offered = std::find(names.begin(), names.end(), propose) != names.end();
  const std::string current = offered ? propose : proposed(names);
  const auto at = std::find(names.begin(), names.end(), current);
  return ui::printer_dialog(title, names,
                            at == names.end() ? 0 : static_cast<int>(at - names.begin()));
}

void Print_Setup() {
  std::optional<std::string> chosen = choose_printer("Print Setup");
  if (!chosen) return;
  Printers& p = printers();
  std::lock_guard lock(p.mutex);
  p.chosen = *chosen;
}

PrintResult print_document(const Document& doc, PrinterQuestion question,
                           const std::string& saved) {
  if (doc.pages.empty()) return PrintResult::Cancelled;
  std::optional<std::string> name;
  if (question == PrinterQuestion::Ask) {
    name = choose_printer("Print", saved);
  } else if (std::string at_once = current_printer(saved); !at_once.empty()) {
    name = std::move(at_once);
  } else {
    ui::message("No printer is installed.", "Print", data::Icon::Exclamation);
  }
  if (!name) return PrintResult::Cancelled;
  std::string error;
  const std::optional<std::string> file = file_of(*name);
  bool ok = false;
  if (QGuiApplication::instance() == nullptr) {
    error = "printing needs the desktop";  // QPrinter draws with the GUI application's fonts
  } else {
    ok = file ? print_to_file(doc, *file, error) : print_on_machine_printer(doc, *name, error);
  }
  if (ok) return PrintResult::Printed;
  ui::message("The document could not be printed on " + *name + ": " + error + ".", "Print",
              data::Icon::Stop);
  return PrintResult::Failed;
}

}  // namespace tarnuvo::report
