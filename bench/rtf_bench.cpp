// The RTF output, each side against a reference doing the same work in the same run (rounds
// alternate which side goes first; the figures are medians). Both aims are set on our own
// figures; neither reference is another program doing our job, so no ratio here compares us
// with a peer:
//   - a 1,000-line invoice written as RTF against the same pages written as PDF by our own PDF
//     output (aim <= 1x: the RTF costs no more than the PDF we write anyway);
//   - the word processor (LibreOffice, headless) loading our RTF of that invoice against loading
//     an RTF of the same text that it saved itself (aim <= 2x): the flowing form must not be
//     slower to open than what the word processor writes. Each load converts to plain text, so
//     both sides carry the same start-up and export; the word processor's time is most of both.
// Own main(): a QGuiApplication must exist for fonts and QPdfWriter.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/drive/pdf_tools.h"
#include "bench_items.h"
#include "platform/report/pdf_output.h"
#include "platform/report/rtf_writer.h"

namespace tarnuvo::bench {
namespace {

Scratch& scratch() {
  static Scratch s("tarnuvo-rtf-bench");
  return s;
}

report::DrawOp text(report::DrawOp::Region region, double x, double y, double w, std::string t,
                    report::HAlign align = report::HAlign::Left, bool bold = false) {
  report::DrawOp op;
  op.region = region;
  op.rect = QRectF(x, y, w, 5);
  op.text = std::move(t);
  op.align = align;
  op.font.bold = bold;
  return op;
}

// The pages of a 1,000-line invoice as the shipped layout lays them out: on each A4 page the
// grey heading bar with its four column titles, 5.5 mm lines of quantity, item and two amounts,
// and the footer's rule, date and page number.
report::Document invoice_pages(int lines) {
  using R = report::DrawOp;
  report::Document doc;
  doc.margin_left = doc.margin_right = doc.margin_top = 15;
  doc.margin_bottom = 12;
  doc.footer_height = 7;
  const double bottom = doc.height - doc.margin_bottom - doc.footer_height;
  double y = bottom;
  int pages = 0;
  for (int i = 1; i <= lines; ++i) {
    if (y + 5.5 > bottom) {
      doc.pages.emplace_back();
      ++pages;
      report::Page& p = doc.pages.back();
      report::DrawOp bar;
      bar.kind = R::Box;
      bar.region = R::PageHeader;
      bar.rect = QRectF(15, 15, 180, 6.5);
      bar.fill = "#e8e8e8";
      bar.pen = 0;
      p.ops.push_back(bar);
      p.ops.push_back(text(R::PageHeader, 15, 16, 18, "Qnty", report::HAlign::Right, true));
      p.ops.push_back(text(R::PageHeader, 37, 16, 98, "Item", report::HAlign::Left, true));
      p.ops.push_back(text(R::PageHeader, 137, 16, 28, "Unit Price", report::HAlign::Right, true));
      p.ops.push_back(text(R::PageHeader, 167, 16, 28, "SubTotal", report::HAlign::Right, true));
      report::DrawOp rule;
      rule.kind = R::Line;
      rule.region = R::PageFooter;
      rule.rect = QRectF(QPointF(15, bottom), QPointF(195, bottom));
      p.ops.push_back(rule);
      p.ops.push_back(text(R::PageFooter, 15, bottom + 1.5, 60, "15/12/2026"));
      report::DrawOp number = text(R::PageFooter, 75, bottom + 1.5, 60, "", report::HAlign::Center);
      number.numbering = "Page {n} of {m}";
      p.ops.push_back(number);
      y = 23;
    }
    report::Page& p = doc.pages.back();
    p.ops.push_back(
        text(R::Body, 15, y + 0.5, 18, std::to_string(1 + i % 7), report::HAlign::Right));
    p.ops.push_back(text(R::Body, 37, y + 0.5, 98, "Steel bracket M" + std::to_string(3 + i % 20)));
    p.ops.push_back(text(R::Body, 137, y + 0.5, 28, "$1,234.56", report::HAlign::Right));
    p.ops.push_back(text(R::Body, 167, y + 0.5, 28, "$8,641.92", report::HAlign::Right));
    y += 5.5;
  }
  for (size_t n = 0; n < doc.pages.size(); ++n)
    for (report::DrawOp& op : doc.pages[n].ops)
      if (!op.numbering.empty())
        op.text = "Page " + std::to_string(n + 1) + " of " + std::to_string(pages);
  return doc;
}

void BM_InvoiceOf1000LinesToRtfAgainstPdf(benchmark::State& state) {
  const report::Document doc = invoice_pages(1000);
  const std::string rtf = scratch().file("invoice.rtf"), pdf = scratch().file("invoice.pdf");
  report::PdfTexts texts;
  texts.TITLE = texts.SUBJECT = "Invoice";
  texts.APPNAME = texts.PROGNAME = texts.AUTHOR = "Tarnuvo";
  std::string error;
  compare_medians(
      state, 9, 1.0, [&] { report::write_rtf(doc, rtf, error); },
      [&] { report::write_pdf(doc, pdf, texts, error); });
  state.counters["pages"] = static_cast<double>(doc.pages.size());
  if (!error.empty()) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_InvoiceOf1000LinesToRtfAgainstPdf)->Iterations(1)->Unit(benchmark::kMillisecond);

// The word processor converting `file` to `format` into `folder`, under a profile of its own.
bool office_convert(const std::string& file, const std::string& format, const std::string& folder) {
  drive::run_tool("soffice " +
                  drive::shell_quoted("-env:UserInstallation=file://" + scratch().file("profile")) +
                  " --headless --norestore --convert-to " + drive::shell_quoted(format) +
                  " --outdir " + drive::shell_quoted(folder) + " " + drive::shell_quoted(file) +
                  " >/dev/null 2>&1");
  const std::string ext = format.substr(0, format.find(':'));
  return std::filesystem::exists(folder + "/" + std::filesystem::path(file).stem().string() + "." +
                                 ext);
}

void BM_WordProcessorLoadsOurRtfAgainstItsOwn(benchmark::State& state) {
  namespace fs = std::filesystem;
  const report::Document doc = invoice_pages(1000);
  const std::string ours = scratch().file("ours/invoice.rtf");
  const std::string own_folder = scratch().file("own"), out = scratch().file("out");
  fs::create_directories(fs::path(ours).parent_path());
  std::string error;
  if (!report::write_rtf(doc, ours, error)) return state.SkipWithError(error.c_str());
  // Its own RTF of the same text: ours loaded and saved again by it (this also prepares the
  // profile, so neither side pays for that).
  if (!office_convert(ours, "rtf", own_folder))
    return state.SkipWithError("the word processor (soffice) did not convert the RTF");
  const std::string own = own_folder + "/invoice.rtf";
  compare_medians(
      state, 5, 2.0, [&] { office_convert(ours, "txt:Text (encoded):UTF8", out); },
      [&] { office_convert(own, "txt:Text (encoded):UTF8", out); });
  state.counters["pages"] = static_cast<double>(doc.pages.size());
}
BENCHMARK(BM_WordProcessorLoadsOurRtfAgainstItsOwn)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnuvo::bench

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
