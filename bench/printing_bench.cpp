// Printing, each side against a reference doing the same work in the same run (rounds alternate
// which side goes first; the figures are medians, with ours, the reference, the ratio and the aim):
//   - a 1,000-line invoice printed to PDF by Print_Invoice (detail file, layout, page
//     production, PDF) against a bare QPdfWriter loop drawing the same texts, lines and boxes at
//     the same places. The print runs as on a server (no output question, no preview, the
//     list's PDF written), so the benchmark needs no presenter;
//   - the print view selecting one invoice's 10 lines out of 100,000 through the layout's filter
//     and order, against reading those 10 lines by key.
// Own main(): a QGuiApplication must exist for fonts and QPdfWriter.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_items.h"
#include "dictionary/dictionary.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/report/pdf_output.h"
#include "platform/report/print_view.h"
#include "platform/report/runtime_report.h"
#include "platform/ui/browse_view.h"
#include "printing/print_procedures.h"
#include "printing/report_data.h"
#include "printing/shipped_layouts.h"

namespace tarnuvo::bench {
namespace {

constexpr int kRounds = 9;

void compare(benchmark::State& state, double aim, const std::function<void()>& ours,
             const std::function<void()>& reference) {
  compare_medians(state, kRounds, aim, ours, reference);
}

Scratch& scratch() {
  static Scratch s("tarnuvo-printing-bench");
  return s;
}

// The invoice lines file: `lines` lines of invoice 2 among `others` lines of other invoices
// (one invoice per 10 lines), added invoice after invoice.
std::string make_lines(const std::string& folder, int lines, int others) {
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/Invoices Details.isam";
  const storage::FileDef& def = *dictionary::find_label("Invoices_Detail")->file;
  const int half = others / 2;
  make_file(def, path, lines + others, [&](int i, unsigned char* r) {
    auto* line = reinterpret_cast<Invoices_Detail_Record*>(r);
    line->Invoice_Detail_Transaction_ID = i + 1;
    const bool ours = i >= half && i < half + lines;
    line->Invoice_Number = ours ? 2 : 1000 + (i < half ? i : i - lines) / 10;
    line->Item = "Steel bracket M" + std::to_string(3 + i % 20);
    line->Unit = "pcs";
    line->Qnty = 1 + i % 7;
    store_decimal(line->UnitPrice, Dec::scaled(199 + i % 5000, 2));
    store_decimal(line->SubTotal, Dec::scaled((199 + i % 5000) * (1 + i % 7), 2));
    std::memset(&line->Supplier, ' ', sizeof line->Supplier);
  });
  for (const printing::ShippedLayout& l : printing::kShippedLayouts)
    std::ofstream(folder + "/" + l.name) << l.text;
  return path;
}

Invoices_Record invoice_2() {
  Invoices_Record in;
  data::clear_record(*dictionary::find_label("Invoices")->file,
                     reinterpret_cast<unsigned char*>(&in));
  in.Invoice_Number = 2;
  in.Name = "Acme";
  in.Address = "1 Main St";
  store_decimal(in.SubTotal, Dec::scaled(12345678, 2));
  return in;
}

// The pages a print of invoice 2 produces, through the engine as the procedure drives it.
class Capture : public report::RuntimeReport {
 public:
  Capture(data::FileManager& fm, printing::Invoice_Report_Data_Block block)
      : fm_(fm), block_(block), view_(fm, bindings()) {
    printing::bind(bindings(), block_);
    ui::bind_record_fields(bindings(), fm.def(), fm.buffer());
  }

 protected:
  void OpenView() override { view_.open(ORDER, FILTER); }
  void FetchNext() override { FETCHERRORCODE = view_.next(); }

 private:
  data::FileManager& fm_;
  printing::Invoice_Report_Data_Block block_;
  report::PrintView view_;
};

void BM_InvoiceOf1000LinesToPdf(benchmark::State& state) {
  const std::string folder = scratch().file("thousand");
  make_lines(folder, smoke_run() ? 50 : 1000, 20);
  dictionary::Kill_Dictionary();
  dictionary::Init_Dictionary(folder);
  data::FileManager& fm = *dictionary::FileManager_of("Invoices_Detail");
  (void)fm.Open();  // the bench's data
  const printing::InvoiceHandOff handoff = printing::hand_off_invoice(invoice_2());

  Capture capture(fm, handoff.data);
  capture.LOADREPORT(folder + "/invoice.rpt");
  capture.PROCESSDATA();
  const report::Document doc = capture.PRINTPREVIEWQUEUE;
  const std::string reference_pdf = folder + "/reference.pdf";
  const std::filesystem::path our_pdf = std::filesystem::path(folder) / handoff.pdf_name;

  GLO.set_Mode("SERVER");  // the PDF straight away: no output question, no preview
  compare(
      state, 1.5,
      [&] {
        std::filesystem::remove(our_pdf);
        printing::Print_Invoice(handoff);
      },
      [&] {
        // The bare loop: one writer, the same texts, lines and boxes in the same places, page
        // after page.
        QPdfWriter writer(QString::fromStdString(reference_pdf));
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QSizeF(doc.width, doc.height), QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        const double k = 1200 / 25.4;
        auto px = [k](const QRectF& r) {
          return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
        };
        for (size_t i = 0; i < doc.pages.size(); ++i) {
          if (i > 0) writer.newPage();
          for (const report::DrawOp& op : doc.pages[i].ops) {
            if (op.kind == report::DrawOp::Text) {
              p.setFont(report::qfont(op.font));
              p.setPen(Qt::black);
              p.drawText(px(op.rect), report::text_flags(op.align, op.valign, op.wrap),
                         QString::fromStdString(op.text));
            } else if (op.kind == report::DrawOp::Line) {
              p.setPen(QPen(Qt::black, std::max(1.0, op.pen * k)));
              p.drawLine(op.rect.topLeft() * k, op.rect.bottomRight() * k);
            } else if (op.kind == report::DrawOp::Box) {
              p.setPen(op.pen > 0 ? QPen(Qt::black, op.pen * k) : QPen(Qt::NoPen));
              p.setBrush(op.fill.empty() ? QBrush(Qt::NoBrush)
                                         : QBrush(QColor(QString::fromStdString(op.fill))));
              p.drawRect(px(op.rect));
              p.setBrush(Qt::NoBrush);
            } else {
              p.drawImage(px(op.rect), op.image);
            }
          }
        }
      });
  GLO.set_Mode("");
  state.counters["pages"] = static_cast<double>(doc.pages.size());
  if (!std::filesystem::exists(our_pdf)) state.SkipWithError("the print wrote no PDF");
  fm.Close();
}
BENCHMARK(BM_InvoiceOf1000LinesToPdf)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TenLinesOutOf100000(benchmark::State& state) {
  const std::string folder = scratch().file("hundred-thousand");
  make_lines(folder, 10, sized(100000) - 10);
  dictionary::Kill_Dictionary();
  dictionary::Init_Dictionary(folder);
  data::FileManager& fm = *dictionary::FileManager_of("Invoices_Detail");
  (void)fm.Open();  // the bench's data
  printing::Invoice_Report_Data_Block block = printing::hand_off_invoice(invoice_2()).data;
  Bindings b;
  printing::bind(b, block);
  ui::bind_record_fields(b, fm.def(), fm.buffer());
  report::PrintView view(fm, b);
  const int key = fm.def().key_index("IND:Invoice_Number_Key");
  int read_ours = 0, read_reference = 0;

  compare(
      state, 2.0,
      [&] {
        view.open("+IND:Invoice_Detail_Transaction_ID", "IND:Invoice_Number = InvoiceNumber");
        read_ours = 0;
        while (view.next() == 0) ++read_ours;
      },
      [&] {
        data::clear_record(fm.def(), fm.buffer());
        IND.Invoice_Number = 2;
        fm.file().set_at(key);
        read_reference = 0;
        while (fm.file().next() == 0 && IND.Invoice_Number == 2) ++read_reference;
      });
  state.counters["lines"] = read_ours;
  if (read_ours != 10 || read_reference != 10 || !view.used_key_range())
    state.SkipWithError("the two sides did not read the same 10 lines by key");
  fm.Close();
}
BENCHMARK(BM_TenLinesOutOf100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnuvo::bench

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);
  tarnuvo::printing::Construct_Report_Globals();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tarnuvo::dictionary::Kill_Dictionary();
  return 0;
}
