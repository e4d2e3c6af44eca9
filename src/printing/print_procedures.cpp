#include "printing/print_procedures.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "dictionary/globals.h"
#include "dictionary/thread_dictionary.h"
#include "platform/core/casefold.h"
#include "platform/core/ini.h"
#include "platform/data/file_manager.h"
#include "platform/report/document_view.h"
#include "platform/report/engine_globals.h"
#include "platform/report/pdf_output.h"
#include "platform/report/print_preview.h"
#include "platform/report/print_view.h"
#include "platform/report/printer.h"
#include "platform/report/rtf_writer.h"
#include "platform/report/runtime_report.h"
#include "platform/shell/shell.h"
#include "platform/ui/browse_view.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"
#include "printing/file_names.h"
#include "printing/output_choice.h"

namespace tarnuvo::printing {
namespace {

using report::FRB;

const DictionaryEntry kQuoteDetailEntries[] = {
    {"Quote Number", "QDET:Quote_Number", "@P###-###P"},
    {"Quote Detail Transaction ID", "QDET:Quote_Detail_Transaction_ID", "@n-14"},
    {"Product ID", "QDET:Product_ID", "@n-14"},
    {"Product Code", "QDET:Product_Code", "@s50"},
    {"Kit Product Code", "QDET:Kit_Product_Code", "@s50"},
    {"Item", "QDET:Item", "@s169"},
    {"Unit", "QDET:Unit", "@s34"},
    {"Qnty", "QDET:Qnty", "@n-14.2B"},
    {"Note", "QDET:Note", "@s255"},
    {"Description", "QDET:Description", "@s255"},
    {"Unit Price", "QDET:UnitPrice", "@n$-14.2B"},
    {"SubTotal", "QDET:SubTotal", "@n$-14.2B"},
    {"Currency", "QDET:Currency", "@s7"},
    {"Hide Price", "QDET:Hide_Price", "@n3"},
    {"IsKit", "QDET:IsKit", "@n3"},
    {"HideQnty", "QDET:HideQnty", "@n3"},
    {"ETA", "QDET:ETA", "@s119"},
};
const DictionaryEntry kInvoiceDetailEntries[] = {
    {"Invoice Number", "IND:Invoice_Number", "@P###-###P"},
    {"Product Code", "IND:Product_Code", "@s50"},
    {"Supplier", "IND:Supplier", "@s100"},
    {"Purchase Price", "IND:Purchase_Price", "@n$-14.2B"},
    {"Item", "IND:Item", "@s169"},
    {"Unit", "IND:Unit", "@s34"},
    {"Qnty", "IND:Qnty", "@n-14.2B"},
    {"Description", "IND:Description", "@s255"},
    {"Unit Price", "IND:UnitPrice", "@n$-14.2B"},
    {"SubTotal", "IND:SubTotal", "@n$-14.2B"},
};
const DictionaryEntry kStepEntries[] = {
    {"Project Number", "STEP:Project_Number", "@P###-###P"},
    {"Step ID", "STEP:Step_ID", "@P###-###P"},
    {"Date", "STEP:Date", "@D17"},
    {"Contact Type", "STEP:ContactType", "@s169"},
    {"Performed by", "STEP:PerformedBy", "@s169"},
    {"Forecast", "STEP:Forecast", "@s199"},
    {"Observations", "STEP:Observations", "@s255"},
};

const PrintConfig kConfigs[] = {
    {PrintKind::Quotations, "Print_Quotations", "Quote_Details", "Quotations.rpt",
     "'Quote Details'", "Quotation", "Tarnuvo", kQuoteDetailEntries, kQuotationDataEntries},
    {PrintKind::Invoice, "Print_Invoice", "Invoices_Detail", "Invoice", "'Invoices Details'",
     "Invoice", "Tarnuvo", kInvoiceDetailEntries, kInvoiceDataEntries},
    {PrintKind::Project, "Project", "Steps", "Project", "'Steps'", "Project", "Tarnuvo 2",
     kStepEntries, kProjectDataEntries},
};

void append_entries(std::string& out, std::span<const DictionaryEntry> entries) {
  for (const DictionaryEntry& e : entries)
    out += std::string(e.caption) + "|5|2|" + e.name + "|" + e.picture + "|";
}

// The engine's globals now, as a hand-off; the edit action is consumed.
EngineHandOff engine_now() {
  EngineHandOff e;
  {
    std::lock_guard<std::mutex> lock(FRB.mutex);
    e.REPORTFILENAME = FRB.REPORTFILENAME.str();
    e.REPORTSEARCHPATH = FRB.REPORTSEARCHPATH.str();
  }
  e.REPORTEDITACTION = FRB.REPORTEDITACTION.exchange(0);
  e.USESAVEDDEVMODE = FRB.USESAVEDDEVMODE.load();
  return e;
}

// Step 4 of a list's hand-off, under hand_off_lock().
EngineHandOff set_engine_for_list(std::string_view layout) {
  {
    std::lock_guard<std::mutex> lock(FRB.mutex);
    FRB.REPORTSEARCHPATH = ".\\";
    FRB.REPORTFILENAME = layout;
  }
  FRB.REPORTEDITACTION.store(0);
  FRB.USESAVEDDEVMODE.store(0);
  EngineHandOff e;
  e.REPORTSEARCHPATH = ".\\";
  e.REPORTFILENAME = std::string(layout);  // carried whole, never cut
  return e;
}

// The folder of a data file: where the layouts and the PDF folders lie.
std::string data_folder_of(data::FileManager& fm) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(fm.file().path(), ec).parent_path();
  return p.empty() ? std::filesystem::current_path(ec).string() : p.string();
}

void show(const std::string& text, std::string_view caption = "Print",
          data::Icon icon = data::Icon::Exclamation) {
  ui::message(text, caption, icon);
}

// One run of a print procedure over the block type B.
template <typename B>
class DocumentReport : public report::RuntimeReport {
 public:
  DocumentReport(const PrintConfig& config, const B& block, std::string pdf_name)
      : config_(config), block_(block), pdf_name_(std::move(pdf_name)) {
    cb_ = block_;
    pb_ = block_;
  }
  ~DocumentReport() override {
    if (opened_ != nullptr) opened_->Close();
  }

  // The print run; answers the response.
  int Print(const EngineHandOff& engine) {
    engine_ = engine;
    file_ = dictionary::FileManager_of(config_.detail_label);
    if (file_ == nullptr) {
      show(std::string("The file ") + config_.detail_label +
           " cannot be opened; nothing was printed.");
      return ui::RequestCancelled;
    }
    folder_ = data_folder_of(*file_);
    if (!ChooseTarget(engine)) return ui::RequestCancelled;
    REPORTTYPE = config_.report_type;
    SEARCHPATH = engine.REPORTSEARCHPATH;
    FILENAME = join_layout_path(SEARCHPATH, engine.REPORTFILENAME);
    if (file_->Open() != data::Level::Benign) {
      show(std::string("The file ") + config_.detail_label +
           " cannot be opened; nothing was printed.");
      return ui::RequestCancelled;
    }
    opened_ = file_;
    std::string why;
    const std::optional<std::string> path = resolve_layout_path(folder_, FILENAME, why);
    if (!path) {
      show(why);
      return ui::RequestCancelled;
    }
    Bind();
    if (!LOADREPORT(*path)) {
      show("The report layout " + std::string(clip(FILENAME)) +
           " cannot be loaded: " + load_error() + ".");
      return ui::RequestCancelled;
    }
    if (REPORTTYPE != config_.report_type) {
      ui::message(std::string(clip(FILENAME)) + " File contain report of type \"" +
                      std::string(clip(REPORTTYPE)) + "\". Required report type: \"" +
                      config_.report_type + "\"!",
                  "Different report type", data::Icon::Stop);
      return ui::RequestCancelled;
    }
    MAXPROCESSEDRECORDS = file_->file().records();
    PROCESSDATA();
    for (const std::string& note : notes()) show(note);
    return RESPONSE;
  }

  // The design run: one designer at a time. The layout named by the hand-off opens whatever its
  // type; without a name a new layout of the procedure's type. A layout that does not load is
  // said and no designer opens. The report manager that started it is told when it ends, with
  // the file saved under a new name.
  int Design(const EngineHandOff& engine) {
    struct Told {
      const EngineHandOff& engine;
      const std::string& saved;
      ~Told() {
        if (engine.manager_thread == 0) return;
        ui::Event e{ui::EventCode::GainFocus};
        e.number = kDesignEnded;
        e.text = saved.empty() ? std::string() : std::filesystem::path(saved).filename().string();
        ui::post_to_thread(engine.manager_thread, std::move(e));
      }
    } told{engine, DESIGNSAVEDAS};
    int32_t none = 0;
    if (!FRB.DESKTOPTHREAD.compare_exchange_strong(none, ui::thread_number()))
      return ui::RequestCancelled;
    // The guard is let go on every way out, an exception's too.
    struct Release {
      ~Release() { FRB.DESKTOPTHREAD.store(0); }
    } release;
    Bind();
    folder_ = data_folder();
    FILENAME = join_layout_path(engine.REPORTSEARCHPATH, engine.REPORTFILENAME);
    if (!clip(FILENAME).empty()) {
      std::string why;
      const std::optional<std::string> path = resolve_layout_path(folder_, FILENAME, why);
      if (!path) {
        show(why);
        return ui::RequestCancelled;
      }
      if (!LOADREPORT(*path)) {
        show("The report layout " + std::string(clip(FILENAME)) +
             " cannot be loaded: " + load_error() + ".");
        return ui::RequestCancelled;
      }
      DESIGNPATH = *path;
      DESIGNFOLDER = std::filesystem::path(*path).parent_path().string();
    } else {
      REPORTTYPE = config_.report_type;
      REPORTNAME = "New report";
      REPORT.type = REPORTTYPE;
      REPORT.name = REPORTNAME;
      std::string why;
      const auto folder =
          resolve_layout_path(folder_, join_layout_path(engine.REPORTSEARCHPATH, "new.rpt"), why);
      DESIGNFOLDER = folder ? std::filesystem::path(*folder).parent_path().string() : folder_;
      REPORT.folder = DESIGNFOLDER;
      // A new layout starts with the bands every report has.
      for (report::BandKind kind :
           {report::BandKind::Title, report::BandKind::PageHeader, report::BandKind::Detail,
            report::BandKind::Summary, report::BandKind::PageFooter})
        REPORT.bands.push_back({kind, kind == report::BandKind::Detail ? 6.0 : 10.0, {}, {}});
    }
    EDITPAGE();
    return RESPONSE;
  }

 protected:
  void OpenView() override {
    if (view_ == nullptr) return;
    if (!FILTER.empty() && FILTER[0] == '=') {
      const EvalResult r = tarnuvo::evaluate(std::string_view(FILTER).substr(1), bindings());
      if (r.ok()) {
        FILTER = r.value.text();
      } else {
        FilterFailed(r.error);
        FILTER = "0 = 1";
      }
    }
    if (view_->open(ORDER, FILTER) != 0) {
      show(std::string("The file ") + config_.detail_label + " cannot be read.");
      return;
    }
    if (!view_->filter_error().empty()) FilterFailed(view_->filter_error());
    // A part of the order that does not read is left out; the lines still print.
    if (!view_->order_error().empty())
      show("The report's order cannot be read (" + view_->order_error() +
           "); that part of it was left out.");
  }
  void FetchNext() override { FETCHERRORCODE = view_ == nullptr ? 1 : view_->next(); }
  void CloseView() override {
    if (view_ != nullptr) view_->close();
  }
  void SaveCurrent() override {
    previous_ = current_;
    current_.assign(reinterpret_cast<const char*>(file_->buffer()), file_->def().record_size);
    pb_ = cb_;
    cb_ = block_;
  }
  void RestoreCurrent() override {
    if (!current_.empty()) std::memcpy(file_->buffer(), current_.data(), current_.size());
    block_ = cb_;
  }
  void RestorePrevious() override {
    if (!previous_.empty()) std::memcpy(file_->buffer(), previous_.data(), previous_.size());
    block_ = pb_;
  }
  // Delivers the produced pages: the preview first (leaving it without printing ends the run),
  // then the printer, or the target's document step and the replay, and the written file
  // opened only once it is whole. False whenever nothing was output. The printer is asked for
  // at most once: not with the saved set-up, nor after Print in the preview (the proposed
  // printer then: the layout's saved one, Print Setup's, the machine's default).
  bool OutputReport() override {
    const report::Document& doc = PRINTPREVIEWQUEUE;
    if (!skip_preview_ && !report::Print_Preview(doc)) return false;
    if (target_ == Target::Printer) {
      const auto question = saved_setup_ || !skip_preview_ ? report::PrinterQuestion::Proposed
                                                           : report::PrinterQuestion::Ask;
      // The manager's saved printer for this layout, else the one the layout names.
      const std::string& saved = engine_.printer.empty() ? REPORT.printer : engine_.printer;
      return report::print_document(doc, question, saved) == report::PrintResult::Printed;
    }
    if (doc.pages.empty()) return false;
    if (target_ == Target::Doc) {
      // The document view writes nothing and opens nothing.
      report::WORDPREVIEW(doc);
      return true;
    }
    std::string written;
    if (!(target_ == Target::Rtf ? WriteRtf(doc, written) : WritePdf(doc, written))) return false;
    // Where the file went, in the frame's status line; in server mode the client says where its
    // download landed, and no folder of the server is shown.
    std::error_code ec;
    const std::filesystem::path where = std::filesystem::absolute(written, ec).lexically_normal();
    if (!GLO.server_mode())
      ui::show_status(std::string(target_ == Target::Rtf ? "The RTF file" : "The PDF") +
                      " was saved as " + (ec ? written : where.string()));
    if (open_file_ && !shell::open_file(written))
      show("The file " + written + " was written but could not be opened.");
    return true;
  }

 private:
  enum class Target { Printer, Rtf, Pdf, Doc };

  // Step 1 of the print run: where the pages go. Local mode asks the user (unless the saved
  // printer set-up is to be used); server mode always writes the list's PDF, without preview and
  // without opening it. False when the user cancelled.
  bool ChooseTarget(const EngineHandOff& engine) {
    if (GLO.server_mode()) {
      target_ = Target::Pdf;
      FRB.SKIPPREVIEW.store(1);
      skip_preview_ = true;
      open_file_ = false;
      return true;
    }
    OutputSelector selector;
    selector.QPLUGIN = standard_targets();
    IniFile settings(std::filesystem::path(folder_) / kSettingsFile);
    selector.INIMANAGER = &settings;
    selector.SECTION = config_.procedure;
    if (engine.USESAVEDDEVMODE != 1) {
      if (ChooseOutput(selector, true) != 1) return false;
    } else {
      selector.PRINTSELECTED = 1;
      saved_setup_ = true;
    }
    target_ = Target::Printer;
    if (selector.PRINTSELECTED == 0 && selector.PLUGINSELECTED >= 1 &&
        selector.PLUGINSELECTED <= static_cast<int>(selector.QPLUGIN.size())) {
      const std::string& name = selector.QPLUGIN[selector.PLUGINSELECTED - 1].name;
      target_ = name == "RTF" ? Target::Rtf : name == "PDF" ? Target::Pdf : Target::Doc;
    }
    // This run keeps the preview choice as it stands now, whatever later prints choose.
    skip_preview_ = FRB.SKIPPREVIEW.load() == 1;
    open_file_ = selector.OPENFILE == 1;
    return true;
  }

  // The RTF target's document step: the save dialog, ".RTF" added to a bare name, the file
  // written whole or not at all.
  bool WriteRtf(const report::Document& doc, std::string& written) {
    const auto chosen = ui::file_dialog("Save RTF File", "RTF|*.RTF|All|*.*", true);
    if (!chosen || clip(*chosen).empty()) return false;
    written = report::rtf_file_name(*chosen);
    std::string why;
    if (!report::write_rtf(doc, written, why)) {
      show(why, "Print", data::Icon::Stop);
      return false;
    }
    return true;
  }

  // The PDF target: the list's PDF name (under the data folder), or the save dialog when there is
  // none (a print not started from a list).
  bool WritePdf(const report::Document& doc, std::string& written) {
    std::string name = pdf_name_;
    if (!clip(name).empty() && std::filesystem::path(name).is_relative())
      name = (std::filesystem::path(folder_) / name).string();
    if (clip(name).empty() || engine_.ask_pdf_name) {
      // A print from the report manager proposes the last list's name.
      std::string proposed = std::string(clip(pdf_name_));
      std::replace(proposed.begin(), proposed.end(), '\\', '/');
      if (proposed.rfind("./", 0) == 0) proposed.erase(0, 2);
      auto chosen = ui::file_dialog("Save PDF File", "PDF|*.PDF|All|*.*", true, proposed);
      if (!chosen || clip(*chosen).empty()) return false;
      name = *chosen;
      if (std::filesystem::path(name).filename().string().find('.') == std::string::npos)
        name += ".PDF";
    }
    std::string why;
    if (!make_parent_folders(folder_, name, why)) {
      show(why, "Print", data::Icon::Stop);
      return false;
    }
    report::PdfTexts texts;
    texts.TITLE = texts.SUBJECT = config_.document_word;
    texts.APPNAME = texts.PROGNAME = texts.AUTHOR = config_.product_text;
    if (!report::write_pdf(doc, name, texts, why)) {
      show(why, "Print", data::Icon::Stop);
      return false;
    }
    written = name;
    return true;
  }

  void Bind() {
    bind(bindings(), block_);
    if (file_ != nullptr) {
      ui::bind_record_fields(bindings(), file_->def(), file_->buffer());
      view_ = std::make_unique<report::PrintView>(*file_, bindings());
    }
  }

  void FilterFailed(const std::string& error) {
    if (filter_message_shown_) return;
    filter_message_shown_ = true;
    ui::message(error + ":|" + FILTER, {}, data::Icon::Stop);
  }

  const PrintConfig& config_;
  B block_, cb_, pb_;
  std::string pdf_name_;
  data::FileManager* file_ = nullptr;
  data::FileManager* opened_ = nullptr;
  std::string folder_;  // the data folder: the detail file's
  std::unique_ptr<report::PrintView> view_;
  std::string current_, previous_;
  bool filter_message_shown_ = false;
  Target target_ = Target::Printer;
  EngineHandOff engine_;
  bool skip_preview_ = false;
  bool saved_setup_ = false;  // the saved printer set-up: print without asking
  bool open_file_ = false;
};

template <typename B>
void run(PrintKind kind, const B& block, const std::string& pdf_name, const EngineHandOff& engine) {
  const PrintConfig& config = print_config(kind);
  const bool design = engine.REPORTEDITACTION != 0;
  {
    std::lock_guard<std::mutex> lock(FRB.mutex);
    FRB.USERNAME = kReportUserName;
    FRB.COMPANYNAME = kReportCompanyName;
    FRB.LIBLANGUAGE = "Other";
  }
  int response = ui::RequestCancelled;
  {
    DocumentReport<B> report(config, block, pdf_name);
    report.LEVELSTRING = report_dictionary(kind);
    response = design ? report.Design(engine) : report.Print(engine);
  }
  ui::Response_Code = static_cast<uint8_t>(response);
}

// A copy of a block and its PDF name as the last hand-off left them, with the engine now.
template <typename H, typename B>
H last_hand_off(const B& block, const CStr<255>& pdf_name) {
  std::lock_guard<std::mutex> lock(hand_off_lock());
  H h;
  h.data = block;
  h.pdf_name = pdf_name.str();
  h.engine = engine_now();
  return h;
}

}  // namespace

const PrintConfig& print_config(PrintKind kind) { return kConfigs[static_cast<int>(kind)]; }

std::string data_folder() {
  if (data::FileManager* f = dictionary::FileManager_of("Quotations_Reports"))
    return data_folder_of(*f);
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

bool server_mode() {
  std::string mode = GLO.Mode();
  for (char& c : mode) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return mode == "SERVER";
}

std::string report_dictionary(PrintKind kind) {
  const PrintConfig& c = print_config(kind);
  std::string out = std::string("@ProcessedFiles|1|0|") + c.procedure + "||" + c.description +
                    "|2|-1|" + c.detail_label + "||";
  append_entries(out, c.detail_entries);
  out += "@Others|1|0| ||@Data|2|-1| ||";
  append_entries(out, c.data_entries);
  return out;
}

QuotationHandOff hand_off_quotation(const Quotes_Record& quote, std::string_view layout) {
  std::lock_guard<std::mutex> lock(hand_off_lock());
  QuotationHandOff h;
  h.pdf_name = quotation_pdf_name(quote.Quote_Number, quote.Name.view());
  Quotation_PDF_Name = h.pdf_name;
  fill(Quotation_Report_Data, quote);
  h.data = Quotation_Report_Data;
  h.engine = set_engine_for_list(layout);
  return h;
}

InvoiceHandOff hand_off_invoice(const Invoices_Record& invoice) {
  std::lock_guard<std::mutex> lock(hand_off_lock());
  InvoiceHandOff h;
  h.pdf_name = invoice_pdf_name(invoice.Invoice_Number, invoice.Name.view());
  Invoice_PDF_Name = h.pdf_name;
  fill(Invoice_Report_Data, invoice);
  h.data = Invoice_Report_Data;
  h.engine = set_engine_for_list("invoice.rpt");
  return h;
}

ProjectHandOff hand_off_project(const Projects_Record& project, const Project_Reports_Record& r) {
  std::lock_guard<std::mutex> lock(hand_off_lock());
  ProjectHandOff h;
  fill(Project_Report_Data, project);
  h.pdf_name = project_pdf_name(r.DESCRIPTION.view(), project.Project_Number, project.Name.view());
  Project_PDF_Name = h.pdf_name;
  h.data = Project_Report_Data;
  h.engine = set_engine_for_list(r.REPORT.view());
  return h;
}

void fill_quotation_report_data(const Quotes_Record& quote) {
  std::lock_guard<std::mutex> lock(hand_off_lock());
  fill(Quotation_Report_Data, quote);
}

QuotationHandOff last_quotation_hand_off() {
  return last_hand_off<QuotationHandOff>(Quotation_Report_Data, Quotation_PDF_Name);
}
InvoiceHandOff last_invoice_hand_off() {
  return last_hand_off<InvoiceHandOff>(Invoice_Report_Data, Invoice_PDF_Name);
}
ProjectHandOff last_project_hand_off() {
  return last_hand_off<ProjectHandOff>(Project_Report_Data, Project_PDF_Name);
}

void Print_Quotations(const QuotationHandOff& h) {
  run(PrintKind::Quotations, h.data, h.pdf_name, h.engine);
}
void Print_Invoice(const InvoiceHandOff& h) {
  run(PrintKind::Invoice, h.data, h.pdf_name, h.engine);
}
void Project(const ProjectHandOff& h) { run(PrintKind::Project, h.data, h.pdf_name, h.engine); }
void Print_Quotations() { Print_Quotations(last_quotation_hand_off()); }
void Print_Invoice() { Print_Invoice(last_invoice_hand_off()); }
void Project() { Project(last_project_hand_off()); }

}  // namespace tarnuvo::printing

namespace tarnuvo::printing {

void download_after_print(std::string_view ready_text, const std::string& pdf_name) {
  if (!GLO.server_mode()) return;
  ui::message(ready_text, {}, data::Icon::Information);
  ui::download_to_client(pdf_name);
}

}  // namespace tarnuvo::printing
